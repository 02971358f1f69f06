// The checked image loading at its limits: the largest image and the largest
// file it reads, an image that does not fit in memory, and files that would
// block a load (a FIFO, a device, a file swapped for a FIFO while it loads).
#include "bmp_builder.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "imagefile/imagefile.h"

namespace {

using namespace bmp_builder;

// The largest image by pixel count: 8000 x 8000 is 64,000,000 pixels.
TEST(ImageFile, AnImageOfSixtyFourMillionPixelsLoads)
{
    Bytes bytes = write_bmp(rle8);
    restream({0, 1})(bytes);
    put32(bytes, 18, 8000);
    put32(bytes, 22, 8000);
    TempDir dir;
    Picture b(load_checked_bmp(dir.file("large.bmp", bytes).c_str()));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->w, 8000);
    EXPECT_EQ(b->h, 8000);
    // The stream ends at once: every pixel keeps index 0.
    EXPECT_EQ(rgb_at(b.get(), 7999, 0), through_palette(palette_entry(0)));
}

// The read limit follows the bound: a file up to the size of the largest
// image's pixels (and its headers) is read, one byte more is not. Here the
// stream of a small image ends early and the rest is a sparse tail.
TEST(ImageFile, FilesAreReadUpToTheLimitOfTheLargestImage)
{
    Bytes bytes = write_bmp(rle8);
    restream({0, 1})(bytes);
    TempDir dir;
    for (off_t size : {(off_t)BMP_MAX_FILE, (off_t)BMP_MAX_FILE + 1}) {
        std::string path = dir.file("tail.bmp", bytes);
        ASSERT_EQ(truncate(path.c_str(), size), 0);
        Picture b(load_checked_bmp(path.c_str()));
        EXPECT_EQ(b != nullptr, size == BMP_MAX_FILE) << size << " bytes";
    }
}

// Runs body in a child process and fails if it has not ended within the
// time: a load that blocks would otherwise hang the whole test run. The
// child's exit status is the result.
int in_child_within(double seconds, const std::function<int()> &body)
{
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    if (pid < 0)
        return -1;
    int status = 0;
    for (int i = 0; i < (int)(seconds * 100); i++) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "still running after " << seconds << " s: a load blocked";
    return -1;
}

// AddressSanitizer reserves terabytes of address space for itself and ends
// the process when an allocation fails: an address-space limit cannot be
// tested under it.
#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ASAN 1
#endif
#endif

// The address space this process uses now, in bytes; 0 if unknown.
long long address_space_in_use()
{
    FILE *f = fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    long long kb = 0;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "VmSize: %lld kB", &kb) == 1)
            break;
    fclose(f);
    return kb * 1024;
}

// With 128 MB of address space to spare, neither a 256 MB file nor the
// 256 MB bitmap of a small file of 64,000,000 pixels fits: both are refused
// with their reason, and nothing throws or aborts.
TEST(ImageFile, AnImageThatDoesNotFitInMemoryIsRefusedWithItsReason)
{
#ifdef UNDER_ASAN
    GTEST_SKIP() << "no address-space limit under AddressSanitizer";
#endif
    TempDir dir;
    Bytes stream_only = write_bmp(rle8);
    restream({0, 1})(stream_only);
    std::string big = dir.file("big.bmp", stream_only);
    ASSERT_EQ(truncate(big.c_str(), BMP_MAX_FILE), 0);
    Bytes wide = stream_only;
    put32(wide, 18, 8000);
    put32(wide, 22, 8000);
    std::string large = dir.file("large.bmp", wide);

    int result = in_child_within(60, [&] {
        long long in_use = address_space_in_use();
        if (in_use == 0)
            return 10;
        struct rlimit lim;
        lim.rlim_cur = lim.rlim_max = (rlim_t)(in_use + (128ll << 20));
        if (setrlimit(RLIMIT_AS, &lim) != 0)
            return 11;
        ImageReport why = {IMAGE_LOADED, 0};
        if (load_checked_bmp(big.c_str(), &why) || why.fault != IMAGE_NO_MEMORY)
            return 1;
        if (load_checked_bmp(large.c_str(), &why) || why.fault != IMAGE_NO_BITMAP)
            return 2;
        return 0;
    });
    EXPECT_EQ(result, 0) << "1: the 256 MB file, 2: the 256 MB bitmap was not refused for want "
                            "of memory; 134: aborted; 10, 11: no limit could be set";
}

TEST(ImageFile, AFifoOrADeviceIsRefusedWithoutBlocking)
{
    TempDir dir;
    std::string fifo = dir.path() + "/fifo.bmp";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_EQ(in_child_within(10, [&] {
                  // No writer ever opens the FIFO: opening it to read would wait.
                  if (load_checked_bmp(fifo.c_str()) != nullptr)
                      return 1;
                  return load_checked_bmp("/dev/zero") == nullptr ? 0 : 2;
              }),
              0);
}

// The name is flipped between a regular image and a FIFO by renaming links
// over it, as fast as it goes, while the image is loaded again and again:
// every load ends, with the image or with nothing.
TEST(ImageFile, AFileSwappedForAFifoWhileLoadingNeverBlocks)
{
    TempDir dir;
    std::string regular = dir.path() + "/regular", fifo = dir.path() + "/fifo",
                spare = dir.path() + "/spare", name = dir.path() + "/image.bmp";
    dir.file("regular", write_bmp(plain));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(link(regular.c_str(), name.c_str()), 0);

    fflush(nullptr);
    pid_t flipper = fork();
    ASSERT_GE(flipper, 0);
    if (flipper == 0) {
        for (long i = 0; i < 100000000; i++) {
            const char *from = i % 2 ? regular.c_str() : fifo.c_str();
            unlink(spare.c_str());
            if (link(from, spare.c_str()) != 0 || rename(spare.c_str(), name.c_str()) != 0)
                _exit(1);
        }
        _exit(0);
    }
    int result = in_child_within(30, [&] {
        int loaded = 0, refused = 0;
        for (int i = 0; i < 20000 && (loaded < 50 || refused < 50); i++) {
            BITMAP *b = load_checked_bmp(name.c_str());
            if (!b) {
                refused++;
                continue;
            }
            if (b->w != plain.width || b->h != plain.height)
                return 3;
            destroy_bitmap(b);
            loaded++;
        }
        // Both kinds of file must have been met for the test to mean anything.
        return loaded >= 50 && refused >= 50 ? 0 : 4;
    });
    kill(flipper, SIGKILL);
    waitpid(flipper, nullptr, 0);
    EXPECT_EQ(result, 0) << "3: a wrong bitmap loaded; 4: the flips were not both seen";
}

} // namespace

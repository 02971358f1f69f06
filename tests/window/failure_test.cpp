// Start-up failures of the real game: a missing or broken image gives that
// image's message box, the file's full path and the reason on standard error,
// and status 1, also when memory runs out; no X display gives a message on
// standard error and status 1. None of them may crash.
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

#include "image_writer.h"
#include "window_harness.h"

namespace fs = std::filesystem;

namespace {

struct Image {
    const char *file;
    const char *message;
};
const Image IMAGES[] = {
    {"wall.bmp", "Cannot load wall image!"},
    {"player.bmp", "Cannot load player image!"},
    {"cross.bmp", "Cannot load cross image!"},
    {"grass.bmp", "Cannot load grass image!"},
};

const char MISSING[] =
    "no such file (the game reads its images from the folder it is started in)";
const char MALFORMED[] =
    "not a BMP image that the game can load (malformed, or a form it does not take)";

class Failures : public GameWindow {
protected:
    // Runs the game to its end and checks for exactly one message box with
    // `message`, exit status 1 and, on standard error, the message with the
    // file's full path and `reason`.
    void expect_fatal(const std::string &message, const std::string &what, const std::string &file,
                      const std::string &reason)
    {
        fs::remove(xmessage_log_);
        ExitResult r = run_to_exit({});
        ASSERT_TRUE(r.exited) << what << ": still running";
        EXPECT_FALSE(r.signalled) << what << ": killed by signal " << r.code;
        EXPECT_EQ(r.code, 1) << what;
        auto calls = xmessage_calls(xmessage_log_);
        ASSERT_EQ(calls.size(), 1u) << what << ": xmessage calls";
        ASSERT_FALSE(calls[0].empty());
        // The library puts its options first and ends the text with a newline.
        EXPECT_EQ(calls[0].back(), message + "\n") << what;
        for (size_t i = 0; i + 1 < calls[0].size(); i++)
            EXPECT_EQ(calls[0][i].find("Cannot"), std::string::npos) << calls[0][i];
        EXPECT_EQ(read_file(dir_ + "/game.err"),
                  message + " " + full_path(file) + ": " + reason + "\n")
            << what;
    }

    // Where the game looks for an image: its working folder, as the system
    // names it.
    std::string full_path(const std::string &file) const
    {
        return fs::canonical(run_dir_).string() + "/" + file;
    }
};

TEST_F(Failures, AMissingImageGivesExactlyItsMessageAndStatus1)
{
    for (const Image &img : IMAGES) {
        std::string path = run_dir_ + "/" + img.file, aside = dir_ + "/" + img.file;
        fs::rename(path, aside);
        expect_fatal(img.message, std::string(img.file) + " missing", img.file, MISSING);
        fs::rename(aside, path);
        if (HasFatalFailure())
            return;
    }
}

TEST_F(Failures, ABrokenImageGivesItsMessageAndStatus1NotACrash)
{
    struct Case {
        const char *what;
        const char *file;
        std::function<void(const std::string &path)> spoil;
        const char *reason;
    };
    const Case cases[] = {
        {"height of 2^31 - 1", "wall.bmp",
         [](const std::string &p) {
             std::string d = read_file(p);
             put32(d, 22, 0x7FFFFFFF);
             write_file(p, d);
         },
         MALFORMED},
        {"height of -2^31 + 1 (top-down)", "grass.bmp",
         [](const std::string &p) {
             std::string d = read_file(p);
             put32(d, 22, 0x80000001u);
             write_file(p, d);
         },
         MALFORMED},
        {"pixel data cut off", "player.bmp",
         [](const std::string &p) { write_file(p, read_file(p).substr(0, 54 + 100)); },
         MALFORMED},
        {"empty file", "cross.bmp", [](const std::string &p) { write_file(p, ""); },
         "an empty file"},
        {"a folder in its place", "grass.bmp",
         [](const std::string &p) {
             fs::remove(p);
             fs::create_directory(p);
         },
         "not a regular file"},
        // One byte more than the largest image's pixels (8000 x 8000 at 4 bytes)
        // and its headers; sparse, so it takes no room on the disk.
        {"a file of 256,004,097 bytes", "wall.bmp",
         [](const std::string &p) { fs::resize_file(p, 64000000ll * 4 + 4096 + 1); },
         "larger than the largest image the game takes"},
    };
    for (const Case &c : cases) {
        std::string path = run_dir_ + "/" + c.file, keep = dir_ + "/keep.bmp";
        fs::copy_file(path, keep, fs::copy_options::overwrite_existing);
        c.spoil(path);
        std::string message;
        for (const Image &img : IMAGES)
            if (std::string(img.file) == c.file)
                message = img.message;
        expect_fatal(message, std::string(c.file) + ": " + c.what, c.file, c.reason);
        fs::remove_all(path);
        fs::copy_file(keep, path);
        if (HasFatalFailure())
            return;
    }
}

// The most address space the process has had, in kB; 0 if unknown.
long long vm_peak_kb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    long long kb = 0;
    while (std::getline(status, line))
        if (sscanf(line.c_str(), "VmPeak: %lld kB", &kb) == 1)
            break;
    return kb;
}

// An accepted image of 256 MB (8000 x 8000 pixels in 8-bit runs that end at
// once, then a sparse tail up to the largest file the game reads) under an
// address-space limit, from what a normal start reaches up in steps of 64 MB:
// the game refuses it for want of memory, first for the file's bytes, then
// for the bitmap. Never an exception or an abort.
TEST_F(Failures, AnImageWithoutTheMemoryForItGivesItsMessageAndStatus1)
{
    launch();
    if (HasFatalFailure())
        return;
    long long peak_kb = vm_peak_kb(game_.pid);
    ASSERT_GT(peak_kb, 0);
    ASSERT_TRUE(escape_ends_with_status_0());

    std::string grass = run_dir_ + "/grass.bmp";
    write_largest_grass(grass);

    const std::string for_bytes = "not enough memory to read the file",
                      for_bitmap = "not enough memory for the image";
    std::set<std::string> seen;
    std::string limited = dir_ + "/bin/limited";
    bool ran = false;
    for (int step = 0; step <= 8 && !ran && seen.size() < 2; step++) {
        long long limit_kb = peak_kb + step * 65536ll;
        SCOPED_TRACE("address space limited to " + std::to_string(limit_kb) + " kB");
        write_file(limited, "#!/bin/sh\nulimit -v " + std::to_string(limit_kb) +
                                " || exit 99\nexec '" + TARVELLO_GAME + "'\n");
        fs::permissions(limited, fs::perms::owner_all);
        command_ = limited;
        fs::remove(xmessage_log_);
        ExitResult r = run_to_exit({}, 10.0);
        if (!r.exited) {
            // It fits: the game runs (and run_to_exit has stopped it).
            ran = true;
            EXPECT_GT(step, 0) << "no limit refused the image";
            continue;
        }
        ASSERT_FALSE(r.signalled) << "killed by signal " << r.code;
        ASSERT_EQ(r.code, 1);
        auto calls = xmessage_calls(xmessage_log_);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].back(), "Cannot load grass image!\n");
        std::string err = read_file(dir_ + "/game.err"),
                    start = "Cannot load grass image! " + full_path("grass.bmp") + ": ";
        std::string reason =
            err.compare(0, start.size(), start) == 0 ? err.substr(start.size()) : err;
        ASSERT_TRUE(reason == for_bytes + "\n" || reason == for_bitmap + "\n") << err;
        // The file's bytes are read first: a limit that fits them fits them
        // under every higher limit too.
        if (reason == for_bytes + "\n") {
            EXPECT_EQ(seen.count(for_bitmap + "\n"), 0u)
                << "refused for its bytes at a higher limit";
        }
        seen.insert(reason);
        std::cout << "address space limited to " << limit_kb << " kB: " << reason;
    }
    EXPECT_EQ(seen.size(), 2u) << "both the file's bytes and the bitmap must have been refused";
}

class NoDisplay : public GameWindow {
protected:
    NoDisplay() { want_display_ = false; }

    void expect_stderr_and_status_1(const std::vector<std::string> &env, const std::string &what)
    {
        ExitResult r = run_to_exit(env);
        ASSERT_TRUE(r.exited) << what << ": still running";
        EXPECT_FALSE(r.signalled) << what << ": killed by signal " << r.code;
        EXPECT_EQ(r.code, 1) << what;
        EXPECT_NE(read_file(dir_ + "/game.err"), "") << what << ": nothing on standard error";
    }
};

TEST_F(NoDisplay, NoDisplayOrOneThatDoesNotExistGivesAMessageOnStderrAndStatus1)
{
    expect_stderr_and_status_1({"DISPLAY"}, "DISPLAY unset");

    // A display number with neither a lock file nor a socket.
    int n = 200 + (int)(getpid() % 500);
    struct stat st;
    while (stat(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), &st) == 0 ||
           stat(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), &st) == 0)
        n++;
    expect_stderr_and_status_1({"DISPLAY=:" + std::to_string(n)}, "DISPLAY=:" + std::to_string(n));
}

}  // namespace

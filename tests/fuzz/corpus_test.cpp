// Replays the image corpora through the same path the fuzzer drives.
//
// seeds/: one valid file for every depth, compression and header kind the
// loader takes; each must load at its declared size, the right way up, with
// red at the top left and blue at the bottom right.
// regressions/: inputs that once found a fault. Each must go through without
// a crash or a sanitizer report; a file named refused-* must not load at all
// (each of those crashes or corrupts the heap inside the library's loader
// when it gets past the header check), and one named loads-* must load.
// corpus/: what the fuzzing has grown, merged by coverage; each must go
// through without a crash or a report.
//
// The test command also runs this program under valgrind, which sees the
// library's own reads and writes.
#include <allegro.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image_target.h"
#include "imagefile/imagefile.h"
#include "../support/test_options.h"

namespace {

std::vector<std::string> files_in(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<unsigned char> read_file(const std::string &path)
{
    std::vector<unsigned char> bytes;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        unsigned char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            bytes.insert(bytes.end(), buf, buf + n);
        fclose(f);
    }
    return bytes;
}

unsigned rd16(const unsigned char *p) { return p[0] | (p[1] << 8); }
unsigned rd32(const unsigned char *p) { return rd16(p) | (rd16(p + 2) << 16); }

struct Rgb {
    int r, g, b;
};
bool operator==(const Rgb &a, const Rgb &b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
std::ostream &operator<<(std::ostream &os, const Rgb &c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}
Rgb rgb_at(BITMAP *b, int x, int y)
{
    int c = getpixel(b, x, y);
    return {getr32(c), getg32(c), getb32(c)};
}

TEST(SeedCorpus, EveryFileLoadsAtItsSizeTheRightWayUpWithItsColours)
{
    std::vector<std::string> names = files_in(TARVELLO_FUZZ_SEEDS);
    ASSERT_GE(names.size(), 18u) << "seed corpus missing from " << TARVELLO_FUZZ_SEEDS;
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        std::vector<unsigned char> bytes = read_file(std::string(TARVELLO_FUZZ_SEEDS) + "/" + name);
        ASSERT_GE(bytes.size(), 26u);
        bool os2 = rd32(&bytes[14]) == 12;
        int w = os2 ? rd16(&bytes[18]) : (int)rd32(&bytes[18]);
        int h = os2 ? rd16(&bytes[20]) : (int)rd32(&bytes[22]);

        ASSERT_TRUE(bmp_header_ok(bytes.data(), bytes.size()));
        BITMAP *b = load_bmp_from_memory(bytes.data(), bytes.size());
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(bitmap_color_depth(b), 32);
        EXPECT_EQ(b->w, w);
        EXPECT_EQ(b->h, h);
        EXPECT_EQ(rgb_at(b, 0, 0), (Rgb{255, 0, 0}));
        EXPECT_EQ(rgb_at(b, w - 1, h - 1), (Rgb{0, 0, 255}));
        destroy_bitmap(b);
    }
}

TEST(RegressionCorpus, EveryFileGoesThroughSafely)
{
    std::vector<std::string> names = files_in(TARVELLO_FUZZ_REGRESSIONS);
    ASSERT_FALSE(names.empty()) << "regression corpus missing from " << TARVELLO_FUZZ_REGRESSIONS;
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        std::vector<unsigned char> bytes =
            read_file(std::string(TARVELLO_FUZZ_REGRESSIONS) + "/" + name);
        bool loaded = image_target_run(bytes.data(), bytes.size());
        if (name.rfind("refused-", 0) == 0) {
            EXPECT_FALSE(loaded);
        }
        if (name.rfind("loads-", 0) == 0) {
            EXPECT_TRUE(loaded);
        }
    }
}

TEST(GrownCorpus, EveryFileGoesThroughSafely)
{
    std::vector<std::string> names = files_in(TARVELLO_FUZZ_CORPUS);
    ASSERT_FALSE(names.empty()) << "grown corpus missing from " << TARVELLO_FUZZ_CORPUS;
    int loaded = 0;
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        std::vector<unsigned char> bytes = read_file(std::string(TARVELLO_FUZZ_CORPUS) + "/" + name);
        loaded += image_target_run(bytes.data(), bytes.size());
    }
    // Merged by coverage, it holds files that get through the check and
    // into every part of the loader, not refusals alone.
    EXPECT_GT(loaded, 0);
}

// An 8-bit file whose palette has two entries and whose pixels use others:
// the loader fills only the entries the file holds, so the rest must come
// out black rather than from whatever memory the palette lay in.
TEST(RegressionCorpus, PixelsPastAShortPaletteLoadBlack)
{
    std::vector<unsigned char> bytes =
        read_file(std::string(TARVELLO_FUZZ_REGRESSIONS) + "/palette-shorter-than-pixels.bmp");
    ASSERT_FALSE(bytes.empty());
    BITMAP *b = load_bmp_from_memory(bytes.data(), bytes.size());
    ASSERT_NE(b, nullptr);
    const Rgb red = {255, 0, 0}, blue = {0, 0, 255}, black = {0, 0, 0};
    // Top row indices 0, 1, 5, 200; bottom row 1, 0, 255, 2.
    const Rgb want[2][4] = {{red, blue, black, black}, {blue, red, black, black}};
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(rgb_at(b, x, y), want[y][x]) << "pixel (" << x << ", " << y << ")";
    destroy_bitmap(b);
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (refuse_unknown_arguments(argc, argv) || refuse_bad_settings())
        return 2;
    image_target_start();
    return RUN_ALL_TESTS();
}

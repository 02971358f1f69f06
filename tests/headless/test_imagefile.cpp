// The checked image loading: malformed BMP files are refused before the
// library's loader sees them, files that cannot be read are refused, and the
// BMPs the loader handles well still load with the right pixels.
#include "harness.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "imagefile/imagefile.h"

namespace {

typedef std::vector<unsigned char> Bytes;

void put16(Bytes &b, size_t at, uint32_t v)
{
    b[at] = v & 255;
    b[at + 1] = (v >> 8) & 255;
}
void put32(Bytes &b, size_t at, uint32_t v)
{
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// The picture every test file holds: a colour per pixel for the direct
// colour formats, an index per pixel for the palette ones.
Rgb colour_at(int x, int y) { return {(x * 40 + 8) & 0xFC, (y * 60 + 4) & 0xFC, ((x + y) * 20 + 100) & 0xFC}; }
int index_at(int x, int y, int entries) { return (x + 3 * y) % entries; }
Rgb palette_entry(int i) { return {(i * 16) & 0xFC, (i * 36 + 8) & 0xFC, (i * 8 + 40) & 0xFC}; }

struct Bmp {
    int info = 40;   // header size: 12 for OS/2, 40 for Windows
    int32_t width = 5, height = 3;
    int bpp = 24;
    uint32_t compression = 0;
    int entries = -1;              // palette entries; -1: all that the depth has
    uint32_t masks[3] = {0, 0, 0}; // red, green, blue, for bit fields
    Bytes rle;                     // the pixel data of a run-length file
    int gap = 0;                   // bytes of junk before the pixels
};

const uint32_t BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3;

int entries_of(const Bmp &s) { return s.entries >= 0 ? s.entries : (s.bpp <= 8 ? 1 << s.bpp : 0); }

// Writes the header fields as given, the palette and the pixels, bottom row
// first.
Bytes write_bmp(const Bmp &s)
{
    int entries = entries_of(s);
    int entry_size = s.info == 12 ? 3 : 4;
    bool fields = s.compression == BI_BITFIELDS;
    size_t tables = 14 + s.info + entries * entry_size + (fields ? 12 : 0);
    size_t off = tables + s.gap;
    Bytes pixels = s.rle;
    if (s.compression != BI_RLE8 && s.compression != BI_RLE4) {
        int stride = ((s.width * s.bpp + 31) / 32) * 4;
        pixels.assign((size_t)stride * s.height, 0);
        bool r565 = s.masks[0] == 0xF800;
        for (int row = 0; row < s.height; row++) {
            int y = s.height - 1 - row;
            unsigned char *p = &pixels[(size_t)row * stride];
            for (int x = 0; x < s.width; x++) {
                Rgb c = colour_at(x, y);
                int i = s.bpp <= 8 ? index_at(x, y, entries) : 0;
                switch (s.bpp) {
                case 32:
                    p[x * 4 + 3] = 0;
                    // fall through
                case 24:
                    p[x * (s.bpp / 8)] = c.b;
                    p[x * (s.bpp / 8) + 1] = c.g;
                    p[x * (s.bpp / 8) + 2] = c.r;
                    break;
                case 16: {
                    uint32_t v = r565 ? ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3)
                                      : ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3);
                    p[x * 2] = v & 255;
                    p[x * 2 + 1] = v >> 8;
                    break;
                }
                case 8:
                    p[x] = i;
                    break;
                case 4:
                    p[x / 2] |= i << (x % 2 ? 0 : 4);
                    break;
                case 1:
                    p[x / 8] |= i << (7 - x % 8);
                    break;
                }
            }
        }
    }
    Bytes b(off, 0);
    for (size_t i = tables; i < off; i++)
        b[i] = 0xA5;
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 10, off);
    put32(b, 14, s.info);
    if (s.info == 12) {
        put16(b, 18, s.width);
        put16(b, 20, s.height);
        put16(b, 22, 1);
        put16(b, 24, s.bpp);
    } else {
        put32(b, 18, s.width);
        put32(b, 22, s.height);
        put16(b, 26, 1);
        put16(b, 28, s.bpp);
        put32(b, 30, s.compression);
        put32(b, 34, pixels.size());
        put32(b, 46, s.entries >= 0 ? s.entries : 0);
    }
    size_t at = 14 + s.info;
    if (fields) {
        for (int k = 0; k < 3; k++)
            put32(b, at + 4 * k, s.masks[k]);
        at += 12;
    }
    for (int i = 0; i < entries; i++) {
        Rgb c = palette_entry(i);
        b[at + i * entry_size] = c.b;
        b[at + i * entry_size + 1] = c.g;
        b[at + i * entry_size + 2] = c.r;
    }
    b.insert(b.end(), pixels.begin(), pixels.end());
    put32(b, 2, b.size());
    return b;
}

// Palette colours go through the library's 6-bit palette on the way in.
Rgb through_palette(Rgb c)
{
    return {_rgb_scale_6[c.r / 4], _rgb_scale_6[c.g / 4], _rgb_scale_6[c.b / 4]};
}

// Pixel data bottom row first: rows of an RLE8 5 x 3 picture.
Bytes rle8_picture() { return {5, 1, 0, 0, 2, 3, 3, 4, 0, 0, 0, 5, 1, 2, 3, 4, 5, 0, 0, 1}; }
// Top row 1 2 3 4 5, middle 3 3 4 4 4, bottom 1 1 1 1 1.
int rle8_index(int x, int y)
{
    const int rows[3][5] = {{1, 2, 3, 4, 5}, {3, 3, 4, 4, 4}, {1, 1, 1, 1, 1}};
    return rows[y][x];
}
// Runs of two alternating nibbles: 5 6 from the top, then 3 4, then 1 2.
Bytes rle4_picture() { return {5, 0x12, 0, 0, 5, 0x34, 0, 0, 5, 0x56, 0, 1}; }
int rle4_index(int x, int y) { return 5 - 2 * y + x % 2; }

Bmp rle8_bmp(Bytes data)
{
    Bmp s;
    s.bpp = 8;
    s.compression = BI_RLE8;
    s.rle = data;
    return s;
}

Bmp rle4_bmp(Bytes data)
{
    Bmp s;
    s.bpp = 4;
    s.compression = BI_RLE4;
    s.rle = data;
    return s;
}

Bmp with_bpp(int bpp)
{
    Bmp s;
    s.bpp = bpp;
    return s;
}

Bmp fields(int bpp, uint32_t r, uint32_t g, uint32_t b)
{
    Bmp s;
    s.bpp = bpp;
    s.compression = BI_BITFIELDS;
    s.masks[0] = r;
    s.masks[1] = g;
    s.masks[2] = b;
    return s;
}

Bmp os2(int bpp)
{
    Bmp s;
    s.info = 12;
    s.bpp = bpp;
    return s;
}

// Junk between the header's tables and the pixels, which start at the
// header's offset.
Bmp gapped(Bmp s, int gap)
{
    s.gap = gap;
    return s;
}

// A folder of scratch files, removed with the test.
class TempDir {
public:
    TempDir()
    {
        char name[] = "/tmp/tarvello-images-XXXXXX";
        path_ = mkdtemp(name);
    }
    ~TempDir()
    {
        std::string cmd = "rm -rf '" + path_ + "'";
        if (system(cmd.c_str()) != 0)
            ADD_FAILURE() << "could not remove " << path_;
    }
    std::string file(const std::string &name, const Bytes &bytes) const
    {
        std::string p = path_ + "/" + name;
        FILE *f = fopen(p.c_str(), "wb");
        EXPECT_NE(f, nullptr) << p;
        if (f) {
            if (!bytes.empty()) {
                EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
            }
            fclose(f);
        }
        return p;
    }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// --- Files the check refuses ---

struct Malformed {
    const char *name;
    Bmp base;
    std::function<void(Bytes &)> spoil;
};

void PrintTo(const Malformed &m, std::ostream *os) { *os << m.name; }

class MalformedBmp : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedBmp, IsRefusedWithoutReachingTheLoader)
{
    const Malformed &m = GetParam();
    Bytes bytes = write_bmp(m.base);
    // The file is sound but for the one fault put into it.
    ASSERT_TRUE(bmp_header_ok(bytes.data(), bytes.size()));
    m.spoil(bytes);
    EXPECT_FALSE(bmp_header_ok(bytes.data(), bytes.size()));
    EXPECT_EQ(load_bmp_from_memory(bytes.data(), bytes.size()), nullptr);
    TempDir dir;
    EXPECT_EQ(load_checked_bmp(dir.file("image.bmp", bytes).c_str()), nullptr);
}

std::function<void(Bytes &)> set16(size_t at, uint32_t v)
{
    return [=](Bytes &b) { put16(b, at, v); };
}
std::function<void(Bytes &)> set32(size_t at, uint32_t v)
{
    return [=](Bytes &b) { put32(b, at, v); };
}
std::function<void(Bytes &)> cut_to(size_t n)
{
    return [=](Bytes &b) { b.resize(n); };
}
std::function<void(Bytes &)> cut_by(size_t n)
{
    return [=](Bytes &b) { b.resize(b.size() - n); };
}

// Puts another run-length stream in place of the file's own.
std::function<void(Bytes &)> restream(Bytes stream)
{
    return [=](Bytes &b) {
        size_t off = b[10] | (b[11] << 8) | (b[12] << 16) | ((size_t)b[13] << 24);
        b.resize(off);
        b.insert(b.end(), stream.begin(), stream.end());
        put32(b, 2, b.size());
        put32(b, 34, stream.size());
    };
}

const Bmp plain;
const Bmp rle8 = rle8_bmp(rle8_picture());
const Bmp rle4 = rle4_bmp(rle4_picture());

// Header fields: 10 offset of the pixels, 14 header size, 18 width, 22 height,
// 28 bits per pixel, 30 compression, 46 colours used; in OS/2 headers 18 and
// 20 are the 16-bit width and height.
const Malformed malformed[] = {
    {"signature", plain, [](Bytes &b) { b[1] = 'A'; }},
    {"header_size_20", plain, set32(14, 20)},
    // The loader takes neither of the two later Windows headers.
    {"header_size_v4_108", plain, set32(14, 108)},
    {"header_size_v5_124", plain, set32(14, 124)},
    {"width_0", plain, set32(18, 0)},
    {"height_0", plain, set32(22, 0)},
    {"width_negative", plain, set32(18, (uint32_t)-5)},
    // Top-down files: the loader gives nothing for them either.
    {"height_negative", plain, set32(22, (uint32_t)-3)},
    {"width_above_16384", plain, set32(18, 16385)},
    // Sides within bounds, but more than 64,000,000 pixels: 8000 x 8001.
    {"pixels_above_64_million", rle8,
     [](Bytes &b) { restream({0, 1})(b); put32(b, 18, 8000); put32(b, 22, 8001); }},
    // These two crash the library's loader outright.
    {"height_extreme", plain, set32(22, 0x7FFFFFFF)},
    {"width_extreme", plain, set32(18, 0x40000000)},
    {"height_int_min", plain, set32(22, 0x80000000)},
    {"os2_height_above_16384", os2(24), set16(20, 16385)},
    {"os2_width_0", os2(24), set16(18, 0)},
    {"bpp_0", plain, set16(28, 0)},
    {"bpp_2", with_bpp(8), set16(28, 2)},
    {"bpp_64", plain, set16(28, 64)},
    {"compression_jpeg", plain, set32(30, 4)},
    {"compression_png", plain, set32(30, 5)},
    {"compression_unknown", plain, set32(30, 77)},
    {"rle8_with_24_bits", rle8, set16(28, 24)},
    {"rle8_with_4_bits", rle8, set16(28, 4)},
    {"rle4_with_8_bits", rle4, set16(28, 8)},
    {"bitfields_with_24_bits", fields(32, 0xFF0000, 0xFF00, 0xFF), set16(28, 24)},
    {"bitfields_16_with_32_bit_masks", fields(16, 0xF800, 0x07E0, 0x1F),
     [](Bytes &b) { put32(b, 54, 0xFF0000); put32(b, 62, 0xFF); }},
    {"bitfields_32_with_16_bit_masks", fields(32, 0xFF0000, 0xFF00, 0xFF),
     [](Bytes &b) { put32(b, 54, 0xF800); put32(b, 62, 0x1F); }},
    {"bitfields_unknown_masks", fields(32, 0xFF0000, 0xFF00, 0xFF), set32(54, 0xFF000000)},
    {"palette_more_than_256", with_bpp(8), set32(46, 257)},
    {"palette_more_than_16_for_4_bits", with_bpp(4), set32(46, 17)},
    {"palette_past_end_of_file", with_bpp(8), cut_to(54 + 200 * 4)},
    {"pixels_before_end_of_palette", with_bpp(8), set32(10, 54 + 255 * 4)},
    {"pixels_inside_header", plain, set32(10, 50)},
    {"pixels_offset_past_end", plain, [](Bytes &b) { put32(b, 10, b.size()); }},
    // A 24-bit last row that lacks its padding and one byte of its pixels.
    {"pixels_short_of_the_last_pixel", plain, cut_by(2)},
    // An 8-bit row is read in whole words: its padding holds pixels too.
    {"bits_8_last_row_without_padding", with_bpp(8), cut_by(3)},
    {"pixels_one_row_short", plain, cut_by(16)},
    {"palette_pixels_short", with_bpp(1), cut_by(4)},
    {"truncated_in_file_header", plain, cut_to(10)},
    {"truncated_in_info_header", plain, cut_to(30)},
    // Run-length streams that would write outside the bitmap.
    {"rle8_run_past_end_of_line", rle8, restream({6, 1, 0, 0, 5, 1, 0, 0, 5, 1, 0, 1})},
    {"rle8_absolute_past_end_of_line", rle8, restream({0, 7, 1, 2, 3, 4, 5, 6, 7, 0, 0, 1})},
    {"rle8_delta_above_top_row", rle8, restream({0, 2, 0, 3, 5, 1, 0, 1})},
    {"rle8_delta_past_end_of_line", rle8, restream({0, 2, 6, 0, 0, 1})},
    {"rle8_stream_cut_short", rle8, restream({5, 1, 0, 0, 5, 1})},
    {"rle8_absolute_data_cut_short", rle8, restream({0, 5, 1, 2})},
    {"rle8_empty_stream", rle8, restream({})},
    {"rle4_run_past_end_of_line", rle4, restream({6, 0x12, 0, 1})},
    {"rle4_absolute_past_end_of_line", rle4, restream({0, 6, 0x12, 0x34, 0x56, 0, 0, 1})},
    {"rle4_delta_above_top_row", rle4, restream({0, 2, 0, 3, 5, 0x11, 0, 1})},
};

INSTANTIATE_TEST_SUITE_P(Image, MalformedBmp, ::testing::ValuesIn(malformed),
                         [](const ::testing::TestParamInfo<Malformed> &i) { return i.param.name; });

TEST(ImageFile, FilesThatCannotBeReadAsImagesAreRefused)
{
    TempDir dir;
    EXPECT_EQ(load_checked_bmp(dir.file("empty.bmp", {}).c_str()), nullptr);
    EXPECT_EQ(load_checked_bmp((dir.path() + "/missing.bmp").c_str()), nullptr);
    std::string folder = dir.path() + "/folder.bmp";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    EXPECT_EQ(load_checked_bmp(folder.c_str()), nullptr);
    Bytes noise(4000);
    for (size_t i = 0; i < noise.size(); i++)
        noise[i] = (unsigned char)(i * 131 + 7);
    EXPECT_EQ(load_checked_bmp(dir.file("noise.bmp", noise).c_str()), nullptr);
}

TEST(ImageFile, AFileWithoutReadPermissionIsRefused)
{
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    std::string path = dir.file("locked.bmp", write_bmp(plain));
    BITMAP *readable = load_checked_bmp(path.c_str());
    ASSERT_NE(readable, nullptr) << "readable, it loads";
    destroy_bitmap(readable);
    ASSERT_EQ(chmod(path.c_str(), 0), 0);

    // Root reads anything: try as an unprivileged user in a child process.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        FILE *f = fopen(path.c_str(), "rb");
        if (f) {
            fclose(f);
            _exit(2);
        }
        _exit(load_checked_bmp(path.c_str()) == nullptr ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the loader crashed";
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "cannot make the file unreadable here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "an unreadable file loaded";
}

// --- Files that must still load ---

struct Valid {
    const char *name;
    Bmp bmp;
    int tolerance;   // per channel: 16-bit pixels lose their low bits
    int (*index)(int x, int y) = nullptr;   // of a run-length picture
};

void PrintTo(const Valid &v, std::ostream *os) { *os << v.name; }

class ValidBmp : public ::testing::TestWithParam<Valid> {};

TEST_P(ValidBmp, LoadsWithItsPixels)
{
    const Valid &v = GetParam();
    Bytes bytes = write_bmp(v.bmp);
    EXPECT_TRUE(bmp_header_ok(bytes.data(), bytes.size()));
    TempDir dir;
    BITMAP *b = load_checked_bmp(dir.file("image.bmp", bytes).c_str());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(bitmap_color_depth(b), 32);
    ASSERT_EQ(b->w, v.bmp.width);
    ASSERT_EQ(b->h, v.bmp.height);
    int entries = entries_of(v.bmp);
    for (int y = 0; y < b->h; y++)
        for (int x = 0; x < b->w; x++) {
            Rgb want;
            if (v.index)
                want = through_palette(palette_entry(v.index(x, y)));
            else if (v.bmp.bpp <= 8)
                want = through_palette(palette_entry(index_at(x, y, entries)));
            else
                want = colour_at(x, y);
            Rgb got = rgb_at(b, x, y);
            EXPECT_NEAR(got.r, want.r, v.tolerance) << "(" << x << ", " << y << ")";
            EXPECT_NEAR(got.g, want.g, v.tolerance) << "(" << x << ", " << y << ")";
            EXPECT_NEAR(got.b, want.b, v.tolerance) << "(" << x << ", " << y << ")";
        }
    destroy_bitmap(b);
}

Bmp sized(Bmp s, int w, int h)
{
    s.width = w;
    s.height = h;
    return s;
}

Bmp short_palette(int bpp, int entries)
{
    Bmp s = with_bpp(bpp);
    s.entries = entries;
    return s;
}

const Valid valid[] = {
    {"bits_24", plain, 0},
    {"bits_24_odd_width", sized(plain, 7, 4), 0},
    {"bits_24_side_16384", sized(plain, 16384, 2), 0},
    {"bits_32", with_bpp(32), 0},
    {"bits_16", with_bpp(16), 8},
    {"bits_16_fields_565", fields(16, 0xF800, 0x07E0, 0x1F), 8},
    {"bits_16_fields_555", fields(16, 0x7C00, 0x03E0, 0x1F), 8},
    {"bits_32_fields", fields(32, 0xFF0000, 0xFF00, 0xFF), 0},
    {"bits_8", with_bpp(8), 0},
    {"bits_8_palette_of_16", short_palette(8, 16), 0},
    {"bits_4", sized(with_bpp(4), 9, 5), 0},
    {"bits_1", sized(with_bpp(1), 13, 3), 0},
    {"rle8", rle8, 0, rle8_index},
    {"rle4", rle4, 0, rle4_index},
    {"os2_bits_24", os2(24), 0},
    {"os2_bits_8", os2(8), 0},
    // The library's loader reads bit-field pixels right after the masks,
    // whatever the offset; every other form from the offset.
    {"bits_16_fields_565_gap_6", gapped(fields(16, 0xF800, 0x07E0, 0x1F), 6), 8},
    {"bits_16_fields_555_gap_1", gapped(fields(16, 0x7C00, 0x03E0, 0x1F), 1), 8},
    {"bits_32_fields_gap_200", gapped(fields(32, 0xFF0000, 0xFF00, 0xFF), 200), 0},
    {"bits_24_gap_6", gapped(plain, 6), 0},
    {"bits_32_gap_3", gapped(with_bpp(32), 3), 0},
    {"bits_16_gap_5", gapped(with_bpp(16), 5), 8},
    {"bits_8_palette_of_16_gap_7", gapped(short_palette(8, 16), 7), 0},
    {"bits_4_gap_2", gapped(sized(with_bpp(4), 9, 5), 2), 0},
    {"bits_1_gap_1030", gapped(sized(with_bpp(1), 13, 3), 1030), 0},
    {"rle8_gap_5", gapped(rle8, 5), 0, rle8_index},
    {"rle4_gap_9", gapped(rle4, 9), 0, rle4_index},
    {"os2_bits_24_gap_4", gapped(os2(24), 4), 0},
    {"os2_bits_8_gap_2", gapped(os2(8), 2), 0},
};

INSTANTIATE_TEST_SUITE_P(Image, ValidBmp, ::testing::ValuesIn(valid),
                         [](const ::testing::TestParamInfo<Valid> &i) { return i.param.name; });

// A channel of a bit-field pixel as its mask says, scaled to 8 bits the way
// the library scales 5 and 6 bits.
int channel_as_written(uint32_t pixel, uint32_t mask)
{
    int shift = __builtin_ctz(mask), bits = __builtin_popcount(mask);
    uint32_t v = (pixel & mask) >> shift;
    if (bits == 5)
        return _rgb_scale_5[v];
    if (bits == 6)
        return _rgb_scale_6[v];
    return (int)v;
}

// Every bit-field mask set is taken exactly when the library's own loader
// gives every pixel as the masks say: the red and blue masks alone choose
// how the loader reads, so a green mask that does not match them is decoded
// as another one. The pixels are noise, the bits outside the masks too.
TEST(ImageFile, BitFieldsAreTakenExactlyWhenTheLoaderDecodesThemAsWritten)
{
    struct Masks {
        int bpp;
        uint32_t r, g, b;
        bool taken;
    };
    const Masks table[] = {
        {16, 0x7C00, 0x03E0, 0x1F, true},     // 5-5-5
        {16, 0xF800, 0x07E0, 0x1F, true},     // 5-6-5
        {32, 0xFF0000, 0xFF00, 0xFF, true},   // 8-8-8
        {16, 0xF800, 0x03E0, 0x1F, false},    // read as 5-6-5
        {16, 0x7C00, 0x07E0, 0x1F, false},    // read as 5-5-5
        {16, 0xF800, 0x001F, 0x1F, false},
        {32, 0xFF0000, 0xFF, 0xFF, false},    // green read from bits 8-15
        {32, 0xFF0000, 0xFF000000, 0xFF, false},
        {32, 0xFF0000, 0xFF0000, 0xFF, false},
    };
    solid_mode();
    TempDir dir;
    for (const Masks &m : table) {
        char name[64];
        snprintf(name, sizeof name, "%d bits, masks %X %X %X", m.bpp, m.r, m.g, m.b);
        SCOPED_TRACE(name);
        Bmp s = sized(fields(m.bpp, m.r, m.g, m.b), 37, 11);
        Bytes bytes = write_bmp(s);
        size_t off = bytes.size() - (size_t)((s.width * m.bpp + 31) / 32 * 4) * s.height;
        uint32_t seed = 12345;
        for (size_t i = off; i < bytes.size(); i++) {
            seed = seed * 1103515245u + 12345u;
            bytes[i] = (unsigned char)(seed >> 16);
        }
        EXPECT_EQ(bmp_header_ok(bytes.data(), bytes.size()), m.taken);

        PALETTE pal;
        BITMAP *b = load_bmp(dir.file("fields.bmp", bytes).c_str(), pal);
        ASSERT_NE(b, nullptr) << "the library's loader reads this form";
        int stride = (s.width * m.bpp + 31) / 32 * 4, differ = 0;
        for (int y = 0; y < s.height; y++)
            for (int x = 0; x < s.width; x++) {
                const unsigned char *p =
                    &bytes[off + (size_t)(s.height - 1 - y) * stride + x * (m.bpp / 8)];
                uint32_t v = m.bpp == 16 ? p[0] | p[1] << 8
                                         : p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
                Rgb want = {channel_as_written(v, m.r), channel_as_written(v, m.g),
                            channel_as_written(v, m.b)};
                differ += rgb_at(b, x, y) != want;
            }
        destroy_bitmap(b);
        EXPECT_EQ(differ == 0, m.taken) << differ << " of " << s.width * s.height
                                        << " pixels differ from what the masks say";
        BITMAP *checked = load_checked_bmp(dir.file("fields.bmp", bytes).c_str());
        EXPECT_EQ(checked != nullptr, m.taken);
        if (checked)
            destroy_bitmap(checked);
    }
}

TEST(ImageFile, TheLibrarysOwnBmpsLoad)
{
    // Pixels written in another test's translucent mode would be blended
    // (and an 8-bit one has no colour map to blend with).
    solid_mode();
    TempDir dir;
    PALETTE pal;
    for (int i = 0; i < 256; i++) {
        Rgb c = palette_entry(i);
        pal[i].r = c.r / 4;
        pal[i].g = c.g / 4;
        pal[i].b = c.b / 4;
    }
    Picture eight(create_bitmap_ex(8, 6, 4));
    Picture direct(create_bitmap(6, 4));
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 6; x++) {
            putpixel(eight.get(), x, y, index_at(x, y, 256));
            Rgb c = colour_at(x, y);
            putpixel(direct.get(), x, y, makecol(c.r, c.g, c.b));
        }
    std::string p8 = dir.path() + "/eight.bmp", p24 = dir.path() + "/direct.bmp";
    ASSERT_EQ(save_bmp(p8.c_str(), eight.get(), pal), 0);
    ASSERT_EQ(save_bmp(p24.c_str(), direct.get(), NULL), 0);

    Picture a(load_checked_bmp(p8.c_str()));
    Picture b(load_checked_bmp(p24.c_str()));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 6; x++) {
            EXPECT_EQ(rgb_at(a.get(), x, y), through_palette(palette_entry(index_at(x, y, 256))));
            EXPECT_EQ(rgb_at(b.get(), x, y), colour_at(x, y));
        }
}

TEST(ImageFile, TheGamesFourImagesLoadAtTheirSizes)
{
    struct Image {
        const char *file;
        int w, h;
    };
    const Image images[] = {
        {"grass.bmp", 340, 340}, {"wall.bmp", 16, 16}, {"player.bmp", 32, 32}, {"cross.bmp", 15, 15}};
    for (const Image &i : images) {
        Picture b(load_checked_bmp(asset_path(i.file).c_str()));
        ASSERT_NE(b, nullptr) << i.file;
        EXPECT_EQ(b->w, i.w) << i.file;
        EXPECT_EQ(b->h, i.h) << i.file;
        EXPECT_EQ(bitmap_color_depth(b.get()), 32) << i.file;
    }
}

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

// The library's loader reads the padding of 16- and 24-bit rows byte by byte
// after their pixels; a file whose last row stops right after its pixels
// (as some writers leave it) loads exactly like the padded one.
TEST(ImageFile, ALastRowThatLacksOnlyItsPaddingLoadsTheSame)
{
    struct Case {
        const char *name;
        Bmp bmp;
        size_t padding;
    };
    const Case cases[] = {
        {"24-bit 15 x 15", sized(plain, 15, 15), 3},
        {"24-bit 5 x 3", plain, 1},
        {"16-bit 5 x 3", with_bpp(16), 2},
        {"16-bit bit fields 5 x 3", fields(16, 0xF800, 0x07E0, 0x1F), 2},
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes whole = write_bmp(c.bmp);
        Bytes cut(whole.begin(), whole.end() - c.padding);
        Picture full(load_checked_bmp(dir.file("whole.bmp", whole).c_str()));
        Picture bare(load_checked_bmp(dir.file("cut.bmp", cut).c_str()));
        ASSERT_NE(full, nullptr);
        ASSERT_NE(bare, nullptr);
        ASSERT_EQ(bare->w, full->w);
        ASSERT_EQ(bare->h, full->h);
        for (int y = 0; y < full->h; y++)
            for (int x = 0; x < full->w; x++)
                ASSERT_EQ(rgb_at(bare.get(), x, y), rgb_at(full.get(), x, y))
                    << "(" << x << ", " << y << ")";
        // One byte fewer takes a pixel's byte: refused.
        cut.pop_back();
        EXPECT_EQ(load_checked_bmp(dir.file("short.bmp", cut).c_str()), nullptr);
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

// The checked image loading refuses what it must: malformed BMP files before
// the library's loader sees them, and files that cannot be read.
#include "bmp_builder.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include "imagefile/imagefile.h"

namespace {

using namespace bmp_builder;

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

} // namespace

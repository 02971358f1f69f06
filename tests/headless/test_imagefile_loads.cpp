// The checked image loading still loads the BMPs the library's loader handles
// well, with the right pixels: every depth and form, bit fields exactly when
// the loader decodes them as written, the library's own files and the game's.
#include "bmp_builder.h"

#include "imagefile/imagefile.h"

namespace {

using namespace bmp_builder;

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

} // namespace

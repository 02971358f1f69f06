// BMP files for the image tests, written field by field.
#include "bmp_builder.h"

namespace bmp_builder {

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

Rgb colour_at(int x, int y) { return {(x * 40 + 8) & 0xFC, (y * 60 + 4) & 0xFC, ((x + y) * 20 + 100) & 0xFC}; }
int index_at(int x, int y, int entries) { return (x + 3 * y) % entries; }
Rgb palette_entry(int i) { return {(i * 16) & 0xFC, (i * 36 + 8) & 0xFC, (i * 8 + 40) & 0xFC}; }

int entries_of(const Bmp &s) { return s.entries >= 0 ? s.entries : (s.bpp <= 8 ? 1 << s.bpp : 0); }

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

Rgb through_palette(Rgb c)
{
    return {_rgb_scale_6[c.r / 4], _rgb_scale_6[c.g / 4], _rgb_scale_6[c.b / 4]};
}

Bytes rle8_picture() { return {5, 1, 0, 0, 2, 3, 3, 4, 0, 0, 0, 5, 1, 2, 3, 4, 5, 0, 0, 1}; }
int rle8_index(int x, int y)
{
    const int rows[3][5] = {{1, 2, 3, 4, 5}, {3, 3, 4, 4, 4}, {1, 1, 1, 1, 1}};
    return rows[y][x];
}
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

Bmp gapped(Bmp s, int gap)
{
    s.gap = gap;
    return s;
}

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

} // namespace bmp_builder

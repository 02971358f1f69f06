// The real-window tests' pictures: the game's images read from their 24-bit
// BMP files, text compared by its black pixels, and collision-map colours
// read back as crate indices.
#include "window_harness.h"

#include <stdint.h>

std::ostream &operator<<(std::ostream &os, const Rgb &c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

std::string asset_path(const char *name)
{
    return std::string(TARVELLO_ASSETS) + "/" + name;
}

static uint32_t le32(const std::string &d, size_t at)
{
    return (uint32_t)(unsigned char)d[at] | (uint32_t)(unsigned char)d[at + 1] << 8 |
           (uint32_t)(unsigned char)d[at + 2] << 16 | (uint32_t)(unsigned char)d[at + 3] << 24;
}

Picture load_bmp24(const std::string &path)
{
    Picture pic;
    std::string d = read_file(path);
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M')
        return pic;
    uint32_t off = le32(d, 10);
    int w = (int32_t)le32(d, 18);
    int h = (int32_t)le32(d, 22);
    int bpp = (unsigned char)d[28] | (unsigned char)d[29] << 8;
    if (bpp != 24 || w <= 0 || h == 0 || w > 4096 || h > 4096 || h < -4096)
        return pic;
    bool bottom_up = h > 0;
    h = h < 0 ? -h : h;
    size_t stride = ((size_t)w * 3 + 3) / 4 * 4;
    if (off + stride * h > d.size())
        return pic;
    pic.w = w;
    pic.h = h;
    pic.px.resize((size_t)w * h);
    for (int y = 0; y < h; y++) {
        size_t row = off + stride * (bottom_up ? h - 1 - y : y);
        for (int x = 0; x < w; x++) {
            const unsigned char *p = (const unsigned char *)d.data() + row + 3 * x;
            pic.px[(size_t)y * w + x] = {p[2], p[1], p[0]};
        }
    }
    return pic;
}

std::vector<bool> black_mask(const Picture &pic, int x, int y, int w, int h)
{
    std::vector<bool> m;
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++)
            m.push_back(pic.contains(i, j) && pic.at(i, j) == BLACK);
    return m;
}

int decode_id(Rgb c)
{
    return c.b == 255 ? c.r + 255 * c.g : -1;
}

int square_id(const Picture &f, int x, int y)
{
    if (!f.contains(x - 8, y - 8) || !f.contains(x + 8, y + 8))
        return -1;
    int n = decode_id(f.at(x, y));
    for (int j = y - 7; j <= y + 7; j++)
        for (int i = x - 7; i <= x + 7; i++)
            if (decode_id(f.at(i, j)) != n)
                return -1;
    if (f.at(x - 8, y) != BLACK || f.at(x + 8, y) != BLACK || f.at(x, y - 8) != BLACK ||
        f.at(x, y + 8) != BLACK)
        return -1;
    return n;
}

// A PNG without a compression library: the image data goes into stored
// (uncompressed) deflate blocks, which every reader takes.
#include "png.h"

#include <stdio.h>

#include <algorithm>

static uint32_t crc32_of(const std::string &d, size_t from)
{
    static uint32_t table[256];
    if (!table[1])
        for (uint32_t n = 0; n < 256; n++) {
            uint32_t c = n;
            for (int k = 0; k < 8; k++)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = from; i < d.size(); i++)
        c = table[(c ^ (uint8_t)d[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

static void put_be32(std::string &d, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        d += (char)(v >> s);
}

static void png_chunk(std::string &out, const char *type, const std::string &data)
{
    put_be32(out, (uint32_t)data.size());
    size_t from = out.size();
    out += type;
    out += data;
    put_be32(out, crc32_of(out, from));
}

bool save_icon_png(const std::string &dir, int n, const uint8_t *rgba)
{
    std::string raw;
    for (int y = 0; y < n; y++) {
        raw += '\0'; // no filter
        raw.append((const char *)rgba + (size_t)y * n * 4, (size_t)n * 4);
    }
    std::string z = "\x78\x01"; // deflate, 32 KiB window, no dictionary
    for (size_t at = 0; at < raw.size(); at += 65535) {
        size_t len = std::min<size_t>(65535, raw.size() - at);
        z += (char)(at + len == raw.size() ? 1 : 0);
        z += (char)(len & 0xFF);
        z += (char)(len >> 8);
        z += (char)(~len & 0xFF);
        z += (char)((~len >> 8) & 0xFF);
        z.append(raw, at, len);
    }
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put_be32(z, b << 16 | a);

    std::string header;
    put_be32(header, (uint32_t)n);
    put_be32(header, (uint32_t)n);
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, no interlace

    std::string out = "\x89PNG\r\n\x1a\n";
    png_chunk(out, "IHDR", header);
    png_chunk(out, "IDAT", z);
    png_chunk(out, "IEND", "");

    std::string path = dir + "/tarvello-" + std::to_string(n) + ".png";
    FILE *f = fopen(path.c_str(), "wb");
    bool ok = f && fwrite(out.data(), 1, out.size(), f) == out.size();
    if (f && fclose(f) != 0)
        ok = false;
    if (!ok)
        fprintf(stderr, "cannot write %s\n", path.c_str());
    return ok;
}

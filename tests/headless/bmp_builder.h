// BMP files for the image tests, written field by field: the picture every
// file holds, the forms the tests start from (run-length, bit fields, OS/2
// headers, gaps before the pixels), a run-length stream put in place of a
// file's own, and a scratch folder to write them into.
#ifndef TARVELLO_TEST_BMP_BUILDER_H
#define TARVELLO_TEST_BMP_BUILDER_H

#include "harness.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace bmp_builder {

typedef std::vector<unsigned char> Bytes;

void put16(Bytes &b, size_t at, uint32_t v);
void put32(Bytes &b, size_t at, uint32_t v);

// The picture every test file holds: a colour per pixel for the direct
// colour formats, an index per pixel for the palette ones.
Rgb colour_at(int x, int y);
int index_at(int x, int y, int entries);
Rgb palette_entry(int i);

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

int entries_of(const Bmp &s);

// Writes the header fields as given, the palette and the pixels, bottom row
// first.
Bytes write_bmp(const Bmp &s);

// Palette colours go through the library's 6-bit palette on the way in.
Rgb through_palette(Rgb c);

// Pixel data bottom row first: rows of an RLE8 5 x 3 picture.
Bytes rle8_picture();
// Top row 1 2 3 4 5, middle 3 3 4 4 4, bottom 1 1 1 1 1.
int rle8_index(int x, int y);
// Runs of two alternating nibbles: 5 6 from the top, then 3 4, then 1 2.
Bytes rle4_picture();
int rle4_index(int x, int y);

Bmp rle8_bmp(Bytes data);
Bmp rle4_bmp(Bytes data);
Bmp with_bpp(int bpp);
Bmp fields(int bpp, uint32_t r, uint32_t g, uint32_t b);
Bmp os2(int bpp);
// Junk between the header's tables and the pixels, which start at the
// header's offset.
Bmp gapped(Bmp s, int gap);

// Puts another run-length stream in place of the file's own.
std::function<void(Bytes &)> restream(Bytes stream);

// Each test file's own copies, made before the tables that start from them.
const Bmp plain;
const Bmp rle8 = rle8_bmp(rle8_picture());
const Bmp rle4 = rle4_bmp(rle4_picture());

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

} // namespace bmp_builder

#endif

// Checked loading of the game's BMP images.
//
// The library's BMP loader trusts the header and crashes on some malformed
// files (an extreme height, pixel data past the end). Every image is read into
// memory, its header checked against what the loader supports, and only then
// handed to the loader, from the same bytes that were checked.
#ifndef TARVELLO_IMAGEFILE_H
#define TARVELLO_IMAGEFILE_H

#include <stddef.h>

struct BITMAP;

// An image is bounded by its memory: each side up to BMP_MAX_SIDE, and
// width x height at most BMP_MAX_PIXELS (a 32-bit copy of that is 256 MB).
enum { BMP_MAX_SIDE = 16384 };
enum : long { BMP_MAX_PIXELS = 64000000 };

// The largest file read for an image: the pixel data of the largest image at
// 4 bytes a pixel (no row of any depth takes more), with room for the headers
// and a palette.
enum : long { BMP_MAX_FILE = BMP_MAX_PIXELS * 4 + 4096 };

// True when the bytes hold a BMP header the loader can take safely.
bool bmp_header_ok(const unsigned char *data, size_t size);

// Checks the bytes, then loads them, converted to the current colour depth.
// NULL when the check fails or the loader gives nothing.
BITMAP *load_bmp_from_memory(const unsigned char *data, size_t size);

// Reads a file through one non-blocking descriptor and loads it through the
// check. NULL for a missing, empty, oversized, unreadable or malformed file,
// and for anything but a regular file (a directory, a FIFO, a device).
BITMAP *load_checked_bmp(const char *path);

#endif

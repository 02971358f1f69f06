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

// Why an image did not load.
enum ImageFault {
    IMAGE_LOADED,
    IMAGE_MISSING,      // no such file
    IMAGE_NOT_OPENED,   // it exists, but open failed (error says why)
    IMAGE_NOT_REGULAR,  // a folder, a FIFO, a device
    IMAGE_EMPTY,
    IMAGE_TOO_LARGE,    // more than BMP_MAX_FILE bytes
    IMAGE_NOT_READ,     // a read failed (error says why) or the file shrank
    IMAGE_NO_MEMORY,    // no memory for the bytes of the file
    IMAGE_MALFORMED,    // the header check refused it
    IMAGE_NO_BITMAP,    // the loader made no bitmap: no memory for it
};

struct ImageReport {
    ImageFault fault;
    int error;  // errno for IMAGE_NOT_OPENED and IMAGE_NOT_READ, else 0
};

// Reads a file through one non-blocking descriptor and loads it through the
// check. NULL for a missing, empty, oversized, unreadable or malformed file,
// for anything but a regular file (a directory, a FIFO, a device), and when
// memory runs out; report, when given, then says why. Nothing here throws.
BITMAP *load_checked_bmp(const char *path, ImageReport *report = NULL);

// A fault in a few words, for a person.
const char *image_fault_text(ImageFault fault);

#endif

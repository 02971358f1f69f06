// Files the window tests write for the game to read: the bytes as given, a
// little-endian field of a BMP header, and the largest grass image the game
// takes.
#ifndef TARVELLO_IMAGE_WRITER_H
#define TARVELLO_IMAGE_WRITER_H

#include <stddef.h>
#include <stdint.h>

#include <string>

void write_file(const std::string &path, const std::string &data);

// The 32-bit little-endian value v at byte `at` of d.
void put32(std::string &d, size_t at, uint32_t v);

// 8000 x 8000 pixels in 8-bit runs that end at once, then a sparse tail up
// to the largest file the game reads, so that its bytes (256 MB) and its
// bitmap (256 MB at 32 bits) both count.
void write_largest_grass(const std::string &path);

#endif

// The icon's files: RGBA PNGs written without a compression library.
#ifndef TARVELLO_ASSETS_PNG_H
#define TARVELLO_ASSETS_PNG_H

#include <stdint.h>

#include <string>

// Writes the n x n RGBA pixels as DIR/tarvello-N.png; false, with a message
// on standard error, when the file cannot be written.
bool save_icon_png(const std::string &dir, int n, const uint8_t *rgba);

#endif

// One input through the image path the game uses: the BMP header check, then
// the library's loader, on bytes in memory. Shared by the fuzzer and by the
// tests that replay the corpora, so that both run exactly the same code.
#ifndef TARVELLO_IMAGE_TARGET_H
#define TARVELLO_IMAGE_TARGET_H

#include <stddef.h>
#include <stdint.h>

// The library without a driver, in the game's colour depth. Once.
void image_target_start();

// Loads the bytes; a loaded bitmap is checked (32-bit, sides in range, every
// pixel readable) and destroyed. True when it loaded. Aborts on a bitmap that
// fails the checks.
bool image_target_run(const uint8_t *data, size_t size);

#endif

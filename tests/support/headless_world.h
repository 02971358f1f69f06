// The game's world without a window, for the tests and the benchmark: the
// library on its SYSTEM_NONE driver, memory bitmaps for the screen, the back
// buffer and the collision map, the four images, and a reset of every piece
// of world state between runs.
#ifndef TARVELLO_HEADLESS_WORLD_H
#define TARVELLO_HEADLESS_WORLD_H

#include <stdint.h>

// Starts the library and loads the images from assets_dir. Colours are packed
// as the X window packs them (red in bits 16 to 23), so that headless pixels
// and the blender's rounding match the real window. False, with the reason on
// standard error, when anything is missing.
// With `library_driver` set the library starts on its own system driver
// (which needs an X display) instead of SYSTEM_NONE: its timer and input
// threads run, still without a window.
bool headless_start(const char *assets_dir, bool library_driver = false);

// Sets every piece of world state back to its start-up value: store, pool,
// view, press detector, input, drawing mode, and the three bitmaps cleared
// (screen and back buffer to light green, the map to black).
void reset_world();

// The opening scene of the game, create_opening_scene().
#include "instances/opening.h"

// xorshift32: the same sequence on every run and platform.
inline uint32_t xorshift32(uint32_t &state)
{
    uint32_t x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return x;
}

#endif

// Headless harness: the real game code on the library's SYSTEM_NONE driver,
// with memory bitmaps for the screen, the back buffer and the collision map.
// Input is written straight into key[], mouse_x, mouse_y and mouse_b.
#ifndef TARVELLO_TEST_HARNESS_H
#define TARVELLO_TEST_HARNESS_H

#include <allegro.h>
#include <gtest/gtest.h>

#include <string>

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb &o) const { return !(*this == o); }
};
std::ostream &operator<<(std::ostream &os, const Rgb &c);

Rgb rgb_at(BITMAP *bmp, int x, int y);
Rgb rgb_of(int colour);

// The colour of the back buffer after presentation.
const Rgb LIGHT_GREEN = {150, 255, 150};

std::string asset_path(const char *name);

// Sets every piece of world state back to its start-up value: store, pool,
// view, press detector, input, drawing mode, and the three bitmaps cleared
// (screen and back buffer to light green, the map to black).
void reset_world();

// The opening scene of the game.
void create_opening_scene();

// Runs n whole ticks.
void run_ticks(int n);

// A fixture that starts each test from a reset world.
class World : public ::testing::Test {
protected:
    void SetUp() override { reset_world(); }
};

#endif

// Headless harness: the real game code on the library's SYSTEM_NONE driver,
// with memory bitmaps for the screen, the back buffer and the collision map.
// Input is written straight into key[], mouse_x, mouse_y and mouse_b.
#ifndef TARVELLO_TEST_HARNESS_H
#define TARVELLO_TEST_HARNESS_H

#include <allegro.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "headless_world.h"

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

// Runs n whole ticks.
void run_ticks(int n);

// Creates a record of the kind, then places it and sets its speeds directly
// (fractional positions, which creation cannot give). Returns its index.
int create_record(int kind, float x, float y, float xspeed = 0, float yspeed = 0);

// A fixture that starts each test from a reset world.
class World : public ::testing::Test {
protected:
    void SetUp() override { reset_world(); }
};

// Pictures: memory bitmaps owned by the test.
struct BitmapDeleter {
    void operator()(BITMAP *b) const { destroy_bitmap(b); }
};
using Picture = std::unique_ptr<BITMAP, BitmapDeleter>;
Picture copy_of(BITMAP *bmp);

// The library's 32-bit translucent blender: src drawn over dst at a weight
// of 0 to 255. Red and blue are blended together in one word, so the result
// is not quite per channel (green's remainder can carry into red).
int trans_blend(int src, int dst, int weight);

// The drawing state the library holds between calls.
int current_drawing_mode();
int current_trans_weight();

struct Seg {
    int x1, y1, x2, y2;
};

// Lines of one colour drawn translucently at one weight; weight 255 writes
// the colour exactly, like solid drawing.
struct LinePass {
    std::vector<Seg> segs;
    int colour;
    int weight;
};

// `before` with the passes applied in order: each pixel is blended once for
// every line of a pass that touches it, the pixels being those the library's
// own line() touches (clipped to the bitmap). The drawing state is kept.
Picture expected_after_lines(BITMAP *before, const std::vector<LinePass> &passes);

// Red, green and blue equal at every pixel; names the first differences.
::testing::AssertionResult same_picture(BITMAP *actual, BITMAP *expected);

#endif

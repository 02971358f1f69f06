// The drawing routines' tests played both ways: a fixture that keeps the
// game's bitmaps and drawing state and restores them, noise to draw over, and
// a drawing run the usual way and then the plain way from the same pixels.
#ifndef TARVELLO_TEST_BOTH_WAYS_H
#define TARVELLO_TEST_BOTH_WAYS_H

#include "differential.h"

#include <string.h>

#include <string>
#include <vector>

#include "pixels/pixels.h"
#include "render/display.h"

namespace differential {

class BothWays : public World {
protected:
    BITMAP *saved_bufor = bufor, *saved_map = colbitmap, *saved_wall = wall, *saved_grass = grass;
    std::vector<BITMAP *> made;

    BITMAP *make(int w, int h)
    {
        made.push_back(create_bitmap(w, h));
        return made.back();
    }

    void TearDown() override
    {
        tick_plain = false;
        pix_run_close();
        pix_row_writers_for_tests(2);
        bufor = saved_bufor;
        colbitmap = saved_map;
        wall = saved_wall;
        grass = saved_grass;
        for (BITMAP *b : made)
            destroy_bitmap(b);
        solid_mode();
        set_trans_blender(0, 0, 0, 255);
    }
};

// Noise with the top byte clear, as in every pixel the game draws; every
// `mask_every`-th pixel (when non-zero) is the mask colour.
inline void fill_noise(BITMAP *bmp, uint32_t seed, int mask_every = 0)
{
    uint32_t saved = rng_state;
    rng_state = seed;
    for (int y = 0; y < bmp->h; y++) {
        for (int x = 0; x < bmp->w; x++) {
            uint32_t c = rng_next() & 0xFFFFFFu;
            if (mask_every && (x * 7 + y * 3) % mask_every == 0)
                c = (uint32_t)bitmap_mask_color(bmp);
            ((uint32_t *)bmp->line[y])[x] = c;
        }
    }
    rng_state = saved;
}

struct BothWaysResult {
    std::string difference; // "" when the two ways agree
    bool changed;           // whether the drawing changed any pixel
};

// draw() run the usual way and then the plain way, each from the pixels that
// `bmp` holds now.
template <class Draw>
BothWaysResult both_ways(BITMAP *bmp, Draw draw)
{
    size_t n = (size_t)bmp->w * (size_t)bmp->h;
    std::vector<uint32_t> start(n), usual(n), plain(n);
    copy_pixels(bmp, start.data());
    tick_plain = false;
    draw();
    copy_pixels(bmp, usual.data());
    for (int y = 0; y < bmp->h; y++)
        memcpy(bmp->line[y], &start[(size_t)y * (size_t)bmp->w], sizeof(uint32_t) * (size_t)bmp->w);
    tick_plain = true;
    draw();
    tick_plain = false;
    copy_pixels(bmp, plain.data());
    return {pixel_difference("pixels", usual.data(), plain.data(), bmp->w, bmp->h), usual != start};
}

} // namespace differential

#endif

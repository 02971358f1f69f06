// What the pixel routines' own files share: the tests for a direct write, the
// masked row copy, rectfill's value and clipping, the runs of a coverage
// mask's bits and the split of a bitmap's rows into bands.
//
// Owned by src/pixels/; nothing outside it includes this.
#ifndef TARVELLO_DIRECT_H
#define TARVELLO_DIRECT_H

#include <stdint.h>

#include "pixels/cover.h"

struct BITMAP;

// A 32-bit memory bitmap with a clipping rectangle, and tick_plain not set.
bool direct_32(BITMAP *bmp);

// Keeps every sum with a coordinate and a bitmap size inside int.
inline bool small_coordinates(int x, int y)
{
    const int LIMIT = 1 << 30;
    return x > -LIMIT && x < LIMIT && y > -LIMIT && y < LIMIT;
}

// Source pixels of the mask colour leave the destination as it is; the rows
// never overlap.
void masked_row(uint32_t *__restrict d, const uint32_t *__restrict s, int w, uint32_t mask);

// Whether no pixel of the row has the mask colour, so that a masked copy of
// it is a plain copy that need not read the destination.
bool row_opaque(const uint32_t *s, int w, uint32_t mask);

// What rectfill writes into every pixel, when that does not depend on the
// pixel: in the solid mode the colour; in the translucent mode at weight 255
// the blender moves every channel the whole way and drops the top byte.
bool fill_value(BITMAP *bmp, int colour, uint32_t *value);

// rectfill's clipping: the corners put in order, then cut to the clipping
// rectangle; false when nothing is left.
bool clip_fill(BITMAP *bmp, int &x1, int &y1, int &x2, int &y2);

// Calls put(column, n) for each run of set bits of m, columns from base on.
template <class Put>
inline void for_runs(uint64_t m, int base, Put put)
{
    while (m) {
        int at = __builtin_ctzll(m);
        uint64_t rest = ~(m >> at);
        int n = rest ? __builtin_ctzll(rest) : 64 - at;
        put(base + at, n);
        m &= n == 64 ? 0 : ~(((1ull << n) - 1) << at);
    }
}

// Whether `shapes` shapes of `shape_area` pixels each lie deep enough over
// the bitmap's clipping rectangle that drawing them through a coverage mask
// is cheaper than drawing them in order.
bool deep_enough(long shapes, long shape_area, BITMAP *bmp);

// Band `band` of `bands` of the rows [ct, cb): the first band ends on a tile
// row's edge, so that no tile is split between the bands.
void band_rows(int ct, int cb, int bands, int band, int *top, int *bottom);

// Below this many squares or sprites a pass stays on one thread: waking the
// worker for half of it costs about as much as the half (a stack of 20,000
// crates on one point is mostly passed over).
enum { SPLIT_SHAPES = 32768 };

// A mask for band `band` of the bitmap's clipping rectangle: the rows of the
// other bands count as covered.
bool band_cover_start(Cover &c, BITMAP *bmp, int bands, int band);

#endif

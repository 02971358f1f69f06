// Coverage masks for exact occlusion: one bit per pixel of a bitmap, set once
// something opaque drawn later in the same sequence covers the pixel. Drawing
// a sequence of opaque shapes from the last to the first, each writing only
// the pixels whose bits are still clear, writes every pixel once, with the
// value the last shape over it gives: the pixels the whole sequence drawn in
// order leaves.
//
// Owned by the pixel routines; nothing outside src/pixels/ uses it.
#ifndef TARVELLO_COVER_H
#define TARVELLO_COVER_H

#include <stdint.h>

enum {
    COVER_MAX_W = 1024,
    COVER_MAX_H = 1024,
    COVER_WORDS = COVER_MAX_W / 64,
    // A tile is 16 columns of 8 rows: a quarter of a word, so that a tile
    // along the edge of a crowd, which never fills, is narrow.
    COVER_TILE_COLS = 16,
    COVER_TILE_ROWS = 8,
};

struct Cover {
    int w, h, words;
    uint64_t rows[COVER_MAX_H][COVER_WORDS];
    // Bit g of full[t]: the tile of columns 16 g to 16 g + 15 in tile row t
    // is covered entirely.
    uint64_t full[COVER_MAX_H / COVER_TILE_ROWS];
    // How many tiles of the bitmap are not covered entirely: at zero nothing
    // more can be drawn.
    int open;
};

// Whether a mask can stand for a w x h bitmap.
inline bool cover_fits(int w, int h)
{
    return w >= 1 && h >= 1 && w <= COVER_MAX_W && h <= COVER_MAX_H;
}

// Starts a sequence over a w x h bitmap whose clipping rectangle is
// [cl, cr) x [ct, cb): everything outside the rectangle counts as covered,
// since nothing is drawn there. False when the bitmap is too large.
bool cover_start(Cover &c, int w, int h, int cl, int ct, int cr, int cb);

// True when every pixel of [x0, x1] x [y0, y1] (inside the bitmap) is covered,
// judged by whole tiles: a false answer says only that some tile it touches
// is not.
inline bool cover_tiles_full(const Cover &c, int x0, int y0, int x1, int y1)
{
    unsigned g0 = (unsigned)x0 / COVER_TILE_COLS, g1 = (unsigned)x1 / COVER_TILE_COLS;
    uint64_t cols = ((2ull << (g1 - g0)) - 1) << g0;
    unsigned t0 = (unsigned)y0 / COVER_TILE_ROWS, t1 = (unsigned)y1 / COVER_TILE_ROWS;
    // Up to three tile rows, the span of a sprite or a square, without a loop.
    uint64_t all = c.full[t0] & c.full[t1] & c.full[t0 + (t1 > t0)];
    for (unsigned t = t0 + 2; t < t1; t++)
        all &= c.full[t];
    return (all & cols) == cols;
}

// Whether every bit of `bits` (bit 0 is column x) is covered in each of rows
// y0 to y1: the exact answer, for what the tiles could not tell.
inline bool cover_rows_full(const Cover &c, int y0, int y1, int x, uint64_t bits)
{
    int w = x >> 6, s = x & 63;
    uint64_t lo = bits << s;
    uint64_t hi = s ? bits >> (64 - s) : 0;
    uint64_t open = 0;
    if (hi) {
        for (int y = y0; y <= y1; y++)
            open |= (lo & ~c.rows[y][w]) | (hi & ~c.rows[y][w + 1]);
    } else {
        for (int y = y0; y <= y1; y++)
            open |= lo & ~c.rows[y][w];
    }
    return open == 0;
}

// After bits were set in rows y0 to y1 and word columns of x0 to x1: marks
// the tiles there that are now covered entirely.
void cover_update_tiles(Cover &c, int x0, int y0, int x1, int y1);

// Covers the bits of `bits` (bit 0 is column x) in row y, and returns those of
// them that were not covered before. x may lie anywhere from 0; the bits past
// the bitmap's last column must be clear. Spans up to 64 columns.
inline void cover_row(Cover &c, int y, int x, uint64_t bits, uint64_t *first, uint64_t *second)
{
    int w = x >> 6, s = x & 63;
    uint64_t lo = bits << s;
    uint64_t hi = s ? bits >> (64 - s) : 0;
    uint64_t *row = c.rows[y];
    *first = lo & ~row[w];
    row[w] |= lo;
    *second = 0;
    if (hi) {
        *second = hi & ~row[w + 1];
        row[w + 1] |= hi;
    }
}

#endif

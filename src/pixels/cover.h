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

#ifdef __SSE2__
#include <emmintrin.h>
#endif

enum {
    COVER_MAX_W = 1024,
    COVER_MAX_H = 1024,
    COVER_WORDS = COVER_MAX_W / 64,
    // A tile is 16 columns of 8 rows: a quarter of a word, so that a tile
    // along the edge of a crowd, which never fills, is narrow.
    COVER_TILE_COLS = 16,
    COVER_TILE_ROWS = 8,
    COVER_GROUPS = COVER_MAX_W / COVER_TILE_COLS,
};

// The bits are kept by column group: cols[g][y] holds columns 16 g to
// 16 g + 15 of row y (bit i for column 16 g + i), so that a crate's 16
// columns over eight rows, and a tile, are one 16-byte load.
struct Cover {
    int w, h, words;
    alignas(16) uint16_t cols[COVER_GROUPS][COVER_MAX_H];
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

// Bits 0 to 63 of `bits`, moved up by s (0 to 15), as 16-bit groups: group j
// of the result is bits 16 j to 16 j + 15 of bits << s.
inline uint16_t shifted_group(uint64_t bits, int s, int j)
{
    unsigned __int128 v = (unsigned __int128)bits << s;
    return (uint16_t)(v >> (16 * j));
}

// Whether every bit of `bits` (bit 0 is column x) is covered in each of rows
// y0 to y1: the exact answer, for what the tiles could not tell.
inline bool cover_rows_full(const Cover &c, int y0, int y1, int x, uint64_t bits)
{
    int g = x >> 4, s = x & 15;
#ifdef __SSE2__
    int h = y1 - y0 + 1;
    if (bits < 0x10000 && h >= 8 && h <= 16) {
        // Up to 16 columns over 8 to 16 rows (a crate's sprite or square):
        // the first eight rows and the last eight, which may overlap, of
        // the one or two groups the columns fall in.
        uint32_t wide = (uint32_t)bits << s;
        __m128i b0 = _mm_set1_epi16((short)(uint16_t)wide), b1 = _mm_set1_epi16((short)(uint16_t)(wide >> 16));
        const uint16_t *c0 = c.cols[g] + y0;
        __m128i open = _mm_or_si128(_mm_andnot_si128(_mm_loadu_si128((const __m128i *)c0), b0),
                                    _mm_andnot_si128(_mm_loadu_si128((const __m128i *)(c0 + h - 8)), b0));
        if (wide >> 16) {
            const uint16_t *c1 = c.cols[g + 1] + y0;
            open = _mm_or_si128(open, _mm_andnot_si128(_mm_loadu_si128((const __m128i *)c1), b1));
            open = _mm_or_si128(open, _mm_andnot_si128(_mm_loadu_si128((const __m128i *)(c1 + h - 8)), b1));
        }
        return _mm_movemask_epi8(_mm_cmpeq_epi16(open, _mm_setzero_si128())) == 0xFFFF;
    }
#endif
    uint16_t open = 0;
    for (int j = 0; j < 5; j++) {
        uint16_t b = shifted_group(bits, s, j);
        if (!b)
            continue;
        const uint16_t *col = c.cols[g + j];
        for (int y = y0; y <= y1; y++)
            open |= b & (uint16_t)~col[y];
    }
    return open == 0;
}

// After bits were set in rows y0 to y1 and word columns of x0 to x1: marks
// the tiles there that are now covered entirely.
void cover_update_tiles(Cover &c, int x0, int y0, int x1, int y1);

// Covers the bits of `bits` (bit 0 is column x) in row y, and returns those of
// them that were not covered before, as the bits of the word of column x and
// of the next word. x may lie anywhere from 0; the bits past the bitmap's
// last column must be clear. Spans up to 64 columns.
inline void cover_row(Cover &c, int y, int x, uint64_t bits, uint64_t *first, uint64_t *second)
{
    int g = x >> 4, s = x & 15;
    // Group g + j lies in the word of column x or the next.
    int into = g & 3;
    uint64_t words[2] = {0, 0};
    for (int j = 0; j < 5; j++) {
        uint16_t b = shifted_group(bits, s, j);
        if (!b)
            continue;
        uint16_t &col = c.cols[g + j][y];
        uint64_t open = b & (uint16_t)~col;
        col |= b;
        int at = into + j;
        words[at >> 2] |= open << (16 * (at & 3));
    }
    *first = words[0];
    *second = words[1];
}

// cover_update_tiles for a span of 16 columns at most, so two tile columns
// at most: a crate's sprite or square. A tile already covered is passed
// over; the others are tested 16 bits a row.
inline void cover_update_tiles_narrow(Cover &c, int x0, int y0, int x1, int y1)
{
    unsigned g0 = (unsigned)x0 / COVER_TILE_COLS, g1 = (unsigned)x1 / COVER_TILE_COLS;
    for (int t = y0 / COVER_TILE_ROWS; t <= y1 / COVER_TILE_ROWS; t++) {
        int r0 = t * COVER_TILE_ROWS, n = c.h - r0 < COVER_TILE_ROWS ? c.h - r0 : COVER_TILE_ROWS;
        for (unsigned g = g0; g <= g1; g++) {
            uint64_t bit = 1ull << g;
            if (c.full[t] & bit)
                continue;
            const uint16_t *col = c.cols[g] + r0;
            bool whole;
#ifdef __SSE2__
            if (n == COVER_TILE_ROWS) {
                __m128i rows = _mm_load_si128((const __m128i *)col);
                whole = _mm_movemask_epi8(_mm_cmpeq_epi16(rows, _mm_set1_epi16(-1))) == 0xFFFF;
            } else
#endif
            {
                uint16_t all = 0xFFFF;
                for (int r = 0; r < n; r++)
                    all &= col[r];
                whole = all == 0xFFFF;
            }
            if (whole) {
                c.full[t] |= bit;
                c.open--;
            }
        }
    }
}

// Covers the bits of `bits` (16 columns at most, bit 0 is column x) in rows
// y to y + h - 1 and writes into open[r] those of row y + r that were not
// covered before, bit 0 again for column x; returns them all ORed. The same
// conditions as for cover_row hold.
uint32_t cover_rect_narrow(Cover &c, int y, int h, int x, uint32_t bits, uint16_t *open);

#endif

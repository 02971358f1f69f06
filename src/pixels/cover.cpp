// Coverage masks: starting a sequence and keeping the tiles' summary.
#include "pixels/cover.h"

#include <string.h>

#include <algorithm>

// The bits of word column k that lie inside [lo, hi).
static uint64_t word_bits(int k, int lo, int hi)
{
    int a = std::max(lo - 64 * k, 0), b = std::min(hi - 64 * k, 64);
    if (b <= a)
        return 0;
    uint64_t upto_b = b == 64 ? ~0ull : ((1ull << b) - 1);
    return upto_b & ~((1ull << a) - 1);
}

bool cover_start(Cover &c, int w, int h, int cl, int ct, int cr, int cb)
{
    if (!cover_fits(w, h))
        return false;
    c.w = w;
    c.h = h;
    c.words = (w + 63) / 64;
    cl = std::max(cl, 0);
    ct = std::max(ct, 0);
    cr = std::min(cr, w);
    cb = std::min(cb, h);
    // Rows outside the clipping rectangle, and columns outside it (past the
    // bitmap's edge included), start covered.
    uint64_t inside[COVER_WORDS];
    for (int k = 0; k < COVER_WORDS; k++)
        inside[k] = word_bits(k, cl, cr);
    for (int y = 0; y < c.h; y++) {
        bool in_rows = y >= ct && y < cb;
        for (int k = 0; k < COVER_WORDS; k++)
            c.rows[y][k] = in_rows ? ~inside[k] : ~0ull;
    }
    int tiles = (c.h + COVER_TILE_ROWS - 1) / COVER_TILE_ROWS;
    memset(c.full, 0, sizeof c.full);
    c.open = tiles * c.words * (64 / COVER_TILE_COLS);
    cover_update_tiles(c, 0, 0, c.words * 64 - 1, c.h - 1);
    // Tile rows past the last row have no pixels.
    for (int t = tiles; t < COVER_MAX_H / COVER_TILE_ROWS; t++)
        c.full[t] = ~0ull;
    return true;
}

void cover_update_tiles(Cover &c, int x0, int y0, int x1, int y1)
{
    const uint64_t TILE_BITS = (1ull << COVER_TILE_COLS) - 1;
    int last_row = c.h - 1;
    for (int t = y0 / COVER_TILE_ROWS; t <= y1 / COVER_TILE_ROWS; t++) {
        int r0 = t * COVER_TILE_ROWS, r1 = std::min(r0 + COVER_TILE_ROWS - 1, last_row);
        for (int k = x0 >> 6; k <= (x1 >> 6); k++) {
            uint64_t all = ~0ull;
            for (int r = r0; r <= r1; r++)
                all &= c.rows[r][k];
            for (int j = 0; j < 64 / COVER_TILE_COLS; j++)
                if (((all >> (COVER_TILE_COLS * j)) & TILE_BITS) == TILE_BITS) {
                    uint64_t bit = 1ull << (k * (64 / COVER_TILE_COLS) + j);
                    c.open -= (c.full[t] & bit) == 0;
                    c.full[t] |= bit;
                }
        }
    }
}

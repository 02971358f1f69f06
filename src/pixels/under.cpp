// Fills from the last down: rectangles filled through a coverage mask, each
// writing only what no later rectangle of the sequence writes.
#include "pixels/pixels.h"

#include "pixels/cover.h"
#include "pixels/direct.h"
#include "pixels/rows.h"
#include "worker/worker.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <stdint.h>

#include <algorithm>

static Cover fill_cover[PIX_MAX_THREADS];
static struct {
    BITMAP *bmp;
    bool drop_top_byte;
    int bands;
} under;

bool pix_fill_under_begin(BITMAP *bmp, long fills, long fill_area, bool may_split)
{
    uint32_t value;
    if (!deep_enough(fills, fill_area, bmp) || !fill_value(bmp, 0, &value))
        return false;
    int bands = may_split && fills >= SPLIT_SHAPES ? pix_threads() : 1;
    for (int b = 0; b < bands; b++)
        if (!band_cover_start(fill_cover[b], bmp, bands, b))
            return false;
    under.bmp = bmp;
    under.drop_top_byte = _drawing_mode != DRAW_MODE_SOLID;
    under.bands = bands;
    return true;
}

static_assert((int)PIX_TILE_COLS == (int)COVER_TILE_COLS && (int)PIX_TILE_ROWS == (int)COVER_TILE_ROWS &&
                  (int)PIX_TILE_ROW_COUNT == (int)COVER_MAX_H / (int)COVER_TILE_ROWS,
              "the tiles as the callers see them");

const uint64_t *pix_fill_under_tiles(int band)
{
    return fill_cover[band].full;
}

int pix_fill_under_split()
{
    int top, bottom;
    band_rows(under.bmp->ct, under.bmp->cb, 2, 1, &top, &bottom);
    return top;
}

int pix_fill_under_bands()
{
    return under.bands;
}

void pix_fill_under_end()
{
    under.bmp = NULL;
}

// Every pixel of the rectangle, which lies inside the bitmap, covered: by the
// tiles, or else row by row where it is narrow enough.
static bool fill_covered(const Cover &c, int x1, int y1, int x2, int y2)
{
    if (cover_tiles_full(c, x1, y1, x2, y2))
        return true;
    return x2 - x1 < 64 && cover_rows_full(c, y1, y2, x1, (2ull << (x2 - x1)) - 1);
}

bool pix_covered_under(int band, int x1, int y1, int x2, int y2)
{
    BITMAP *bmp = under.bmp;
    const Cover &c = fill_cover[band];
    // Most squares lie inside the clipping rectangle, as given.
    if (x1 <= x2 && y1 <= y2 && x1 >= bmp->cl && x2 < bmp->cr && y1 >= bmp->ct && y2 < bmp->cb)
        return fill_covered(c, x1, y1, x2, y2);
    return !clip_fill(bmp, x1, y1, x2, y2) || fill_covered(c, x1, y1, x2, y2);
}

void pix_rectfill_under(int band, int x1, int y1, int x2, int y2, int colour)
{
    BITMAP *bmp = under.bmp;
    Cover &c = fill_cover[band];
    if (!clip_fill(bmp, x1, y1, x2, y2))
        return;
    uint32_t value = under.drop_top_byte ? (uint32_t)colour & 0xFFFFFFu : (uint32_t)colour;
    bool added = false;
    if (x2 - x1 == 14) {
        // A crate's square, 15 columns: the open ones gathered into one group
        // mask, written in four groups.
        const uint64_t bits = 0x7FFF;
        int shift = x1 & 63;
        for (int y = y1; y <= y2; y++) {
            uint64_t first, second;
            cover_row(c, y, x1, bits, &first, &second);
            uint32_t m = (uint32_t)((first >> shift | (shift ? second << (64 - shift) : 0)) & 0x7FFF);
            if (!m)
                continue;
            added = true;
            fill_row15_masked((uint32_t *)bmp->line[y] + x1, m, value);
        }
        if (added)
            cover_update_tiles(c, x1, y1, x2, y2);
        return;
    }
    for (int x = x1; x <= x2; x += 64) {
        int n = std::min(x2 - x + 1, 64);
        uint64_t bits = n == 64 ? ~0ull : (1ull << n) - 1;
        int base = x & ~63;
        for (int y = y1; y <= y2; y++) {
            uint64_t first, second;
            cover_row(c, y, x, bits, &first, &second);
            if (!(first | second))
                continue;
            added = true;
            uint32_t *row = (uint32_t *)bmp->line[y];
            auto put = [&](int at, int count) { std::fill_n(row + at, count, value); };
            for_runs(first, base, put);
            for_runs(second, base + 64, put);
        }
    }
    if (added)
        cover_update_tiles(c, x1, y1, x2, y2);
}

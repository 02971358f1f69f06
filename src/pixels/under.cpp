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
// The rows of a square that the narrow path takes.
enum { NARROW_ROWS = 64 };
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
    int bands = may_split && fills >= SPLIT_SHAPES ? pix_threads_planned() : 1;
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

int pix_fill_under_bands()
{
    return under.bands;
}

void pix_fill_under_end()
{
    under.bmp = NULL;
}

// Every pixel of the rectangle, which lies inside the bitmap, covered: by the
// tiles, or else row by row where it is narrow enough. Unless `exact`, a
// square's rows are left to the fill, which tests them as it fills, at the
// same cost, so not twice.
static bool fill_covered(const Cover &c, int x1, int y1, int x2, int y2, bool exact)
{
    if (cover_tiles_full(c, x1, y1, x2, y2))
        return true;
    return x2 - x1 < 64 && (exact || x2 - x1 != 14) &&
           cover_rows_full(c, y1, y2, x1, (2ull << (x2 - x1)) - 1);
}

static bool covered_under(int band, int x1, int y1, int x2, int y2, bool exact)
{
    BITMAP *bmp = under.bmp;
    const Cover &c = fill_cover[band];
    // Most squares lie inside the clipping rectangle, as given.
    if (x1 <= x2 && y1 <= y2 && x1 >= bmp->cl && x2 < bmp->cr && y1 >= bmp->ct && y2 < bmp->cb)
        return fill_covered(c, x1, y1, x2, y2, exact);
    return !clip_fill(bmp, x1, y1, x2, y2) || fill_covered(c, x1, y1, x2, y2, exact);
}

bool pix_covered_under(int band, int x1, int y1, int x2, int y2)
{
    return covered_under(band, x1, y1, x2, y2, false);
}

bool pix_covered_under_exact(int band, int x1, int y1, int x2, int y2)
{
    return covered_under(band, x1, y1, x2, y2, true);
}

bool pix_fill_under_shadow_begin()
{
    return under.bmp && under.bands == 1 && band_cover_start(fill_cover[1], under.bmp, 1, 0);
}

bool pix_cover_under(int band, int x1, int y1, int x2, int y2)
{
    Cover &c = fill_cover[band];
    if (!clip_fill(under.bmp, x1, y1, x2, y2))
        return false;
    if (x2 - x1 == 14 && y2 - y1 < NARROW_ROWS) {
        // A crate's square, eight rows at a time.
        uint16_t open[NARROW_ROWS];
        if (!cover_rect_narrow(c, y1, y2 - y1 + 1, x1, 0x7FFF, open))
            return false;
        cover_update_tiles_narrow(c, x1, y1, x2, y2);
        return true;
    }
    bool added = false;
    for (int x = x1; x <= x2; x += 64) {
        int n = std::min(x2 - x + 1, 64);
        uint64_t bits = n == 64 ? ~0ull : (1ull << n) - 1;
        for (int y = y1; y <= y2; y++) {
            uint64_t first, second;
            cover_row(c, y, x, bits, &first, &second);
            added |= (first | second) != 0;
        }
    }
    if (added)
        cover_update_tiles(c, x1, y1, x2, y2);
    return added;
}

void pix_rectfill_under(int band, int x1, int y1, int x2, int y2, int colour)
{
    BITMAP *bmp = under.bmp;
    Cover &c = fill_cover[band];
    if (!clip_fill(bmp, x1, y1, x2, y2))
        return;
    uint32_t value = under.drop_top_byte ? (uint32_t)colour & 0xFFFFFFu : (uint32_t)colour;
    bool added = false;
    if (x2 - x1 == 14 && y2 - y1 < NARROW_ROWS) {
        // A crate's square, 15 columns: its rows covered eight at a time,
        // then the open columns of each written in four groups.
        uint16_t open[NARROW_ROWS];
        int h = y2 - y1 + 1;
        if (!cover_rect_narrow(c, y1, h, x1, 0x7FFF, open))
            return;
        if (rows_wide)
            fill_rows15_wide(bmp, x1, y1, open, h, value);
        else if (rows_avx2)
            fill_rows15_avx2(bmp, x1, y1, open, h, value);
        else
            for (int r = 0; r < h; r++)
                if (open[r])
                    fill_row15_masked((uint32_t *)bmp->line[y1 + r] + x1, open[r], value);
        cover_update_tiles_narrow(c, x1, y1, x2, y2);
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

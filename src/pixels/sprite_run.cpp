// The run of crate sprites: the batch kept in order during an instance pass
// and flushed in order or from the last down through a coverage mask.
#include "pixels/pixels.h"

#include "pixels/cover.h"
#include "memory/reserve.h"
#include "pixels/direct.h"
#include "pixels/rows.h"
#include "worker/worker.h"

#include <allegro.h>
#include <stdint.h>

#include <algorithm>

// The run of crate sprites. Inside a run sprites are kept in order and drawn
// when anything else is about to draw, or the run ends: from the last to the
// first through a coverage mask, each writing only its opaque pixels that no
// later sprite of the batch covers.

static bool run_open = false;

PixBatch pix_batch;
PixSpot (&pix_batch_spots)[PIX_BATCH_CAP] = reserved<PixSpot[PIX_BATCH_CAP]>();
PixSpot (&pix_band_spots)[PIX_BANDS][PIX_BATCH_CAP] =
    reserved<PixSpot[PIX_BANDS][PIX_BATCH_CAP]>();
static_assert((int)PIX_BANDS == (int)PIX_MAX_THREADS, "a band to a thread");
static Cover sprite_cover[PIX_MAX_THREADS];

// A range entry of the batch: x is RANGE_MARK, y the range's number.
enum { RANGE_MARK = -2147483647 - 1, RANGE_CAP = 1 << 16 };
static PixRange (&ranges)[RANGE_CAP] = reserved<PixRange[RANGE_CAP]>();

// The screen position of record i of a range: from its spot, a ninth of
// the record's bytes, where it has one.
static inline void range_spot(const PixRange &g, int i, int *x, int *y)
{
    int wx, wy;
    if (g.spots && g.spots[2 * i] != PIX_SPOT_FAR) {
        wx = g.spots[2 * i];
        wy = g.spots[2 * i + 1];
    } else {
        const float *r = g.xy + g.stride * i;
        wx = (int)r[0];
        wy = (int)r[1];
    }
    *x = (int)((double)(wx - g.offset) - (double)g.vx);
    *y = (int)((double)(wy - g.offset) - (double)g.vy);
}
// The opaque (not mask colour) pixels of each row of the batch's sprite.
static uint64_t opaque[COVER_MAX_H];

// The part of a sprite at (x, y) inside dst's clipping rectangle, cut to the
// rows [top, bottom): from its column sx and row sy, w by h; false when
// nothing of it is.
static bool clip_sprite_rows(BITMAP *dst, BITMAP *src, int x, int y, int top, int bottom, int &sx,
                             int &sy, int &w, int &h)
{
    sx = std::max(0, dst->cl - x);
    w = std::min(src->w, dst->cr - x) - sx;
    sy = std::max(0, top - y);
    h = std::min(src->h, bottom - y) - sy;
    return w > 0 && h > 0;
}

// draw_sprite, which rotate_sprite matches at angle 0: the whole sprite at
// (x, y), clipped to the destination's clipping rectangle, in rows [top,
// bottom) of it.
static void sprite_direct_rows(BITMAP *dst, BITMAP *src, int x, int y, int top, int bottom)
{
    int sx, sy, w, h;
    if (!clip_sprite_rows(dst, src, x, y, top, bottom, sx, sy, w, h))
        return;
    uint32_t mask = (uint32_t)bitmap_mask_color(src);
    for (int r = 0; r < h; r++)
        masked_row((uint32_t *)dst->line[y + sy + r] + x + sx,
                   (const uint32_t *)src->line[sy + r] + sx, w, mask);
}

static void sprite_direct(BITMAP *dst, BITMAP *src, int x, int y)
{
    sprite_direct_rows(dst, src, x, y, dst->ct, dst->cb);
}

// The rows of a sprite that the narrow path takes.
enum { NARROW_ROWS = 64 };

// From this many sprites a batch drawn in order splits into the two bands.
enum { SPLIT_IN_ORDER = 8192 };

// One flush of the batch, split into row bands.
struct Flush {
    BITMAP *dst, *src;
    int n, bands;
    bool deep;
    // A 16 x 16 sprite without a pixel of the mask colour.
    bool solid16;
};

// The sprites a band's flush walks: its own list where the batch was filed
// by band, the whole batch otherwise.
struct Spots {
    const PixSpot *at;
    int n;
};

static Spots band_spots(const Flush &f, int band)
{
    if (f.bands > 1)
        return {pix_band_spots[band], pix_batch.band_batched[band]};
    return {pix_batch_spots, f.n};
}

// The batch in order, into the band's rows. A sprite drawn again right where
// it was writes the same pixels.
static void flush_in_order(const Flush &f, int band)
{
    int top, bottom;
    band_rows(f.dst->ct, f.dst->cb, f.bands, band, &top, &bottom);
    Spots b = band_spots(f, band);
    BITMAP *dst = f.dst, *src = f.src;
    bool any = false;
    int last_x = 0, last_y = 0;
    // A crate wholly inside the band, of opaque rows, is 16 plain row copies.
    const int cl = dst->cl, cr = dst->cr - 16;
    const int ct = top, cb = bottom - 16;
    const bool solid = f.solid16;
    auto one = [&](int x, int y) {
        if (any && x == last_x && y == last_y)
            return;
        any = true;
        last_x = x;
        last_y = y;
        if (solid && x >= cl && x <= cr && y >= ct && y <= cb) {
            if (rows_wide || rows_avx2) {
                (rows_wide ? copy_rows16_whole_wide : copy_rows16_whole_avx2)(dst, x, y, src, 16);
                return;
            }
            for (int r = 0; r < 16; r++)
                copy_row((uint32_t *)dst->line[y + r] + x, (const uint32_t *)src->line[r], 16);
            return;
        }
        // Cut by an edge or the band: the part inside, still plain copies.
        if (solid && (rows_wide || rows_avx2)) {
            int sx, sy, w, h;
            if (clip_sprite_rows(dst, src, x, y, top, bottom, sx, sy, w, h))
                (rows_wide ? copy_rect16_wide : copy_rect16_avx2)(dst, x + sx, y + sy, src, sx, sy, w, h);
            return;
        }
        sprite_direct_rows(dst, src, x, y, top, bottom);
    };
    for (int k = 0; k < b.n; k++) {
        if (b.at[k].x != RANGE_MARK) {
            one(b.at[k].x, b.at[k].y);
            continue;
        }
        const PixRange &g = ranges[b.at[k].y];
        for (int i = g.from; i < g.to; i++) {
            int x, y;
            range_spot(g, i, &x, &y);
            one(x, y);
        }
    }
}

// The tiles a sprite at each screen column and row touches inside the
// clipping rectangle: a quick test that it is hidden, one table entry for
// each axis and an AND. Sprites that miss the rectangle touch no tile column,
// or only the spare tile row past the bitmap's last, always covered.
enum { TILE_TABLE_MARGIN = 80, TILE_TABLE_COLS = COVER_MAX_W + 2 * TILE_TABLE_MARGIN,
       TILE_TABLE_ROWS = COVER_MAX_H + 2 * TILE_TABLE_MARGIN };
static struct {
    bool valid;
    int xbase, ybase;
    uint64_t cols[TILE_TABLE_COLS];
    unsigned char rows[TILE_TABLE_ROWS][3];
} sprite_tiles;

// A sprite's span of 17 rows at most touches three tile rows.
static void build_sprite_tiles(BITMAP *dst, BITMAP *src)
{
    int spare = (dst->h + COVER_TILE_ROWS - 1) / COVER_TILE_ROWS;
    sprite_tiles.valid = src->h <= 2 * COVER_TILE_ROWS + 1 && src->w <= TILE_TABLE_MARGIN &&
                         spare < COVER_MAX_H / COVER_TILE_ROWS;
    if (!sprite_tiles.valid)
        return;
    sprite_tiles.xbase = -TILE_TABLE_MARGIN;
    sprite_tiles.ybase = -TILE_TABLE_MARGIN;
    for (int c = 0; c < TILE_TABLE_COLS; c++) {
        int x = sprite_tiles.xbase + c;
        int left = std::max(x, dst->cl), right = std::min(x + src->w, dst->cr) - 1;
        uint64_t bits = 0;
        if (left <= right) {
            int g0 = left / COVER_TILE_COLS, g1 = right / COVER_TILE_COLS;
            bits = ((2ull << (g1 - g0)) - 1) << g0;
        }
        sprite_tiles.cols[c] = bits;
    }
    for (int r = 0; r < TILE_TABLE_ROWS; r++) {
        int y = sprite_tiles.ybase + r;
        int top = std::max(y, dst->ct), bottom = std::min(y + src->h, dst->cb) - 1;
        unsigned char *t = sprite_tiles.rows[r];
        if (top > bottom) {
            t[0] = t[1] = t[2] = (unsigned char)(COVER_MAX_H / COVER_TILE_ROWS - 1);
            continue;
        }
        int t0 = top / COVER_TILE_ROWS, t1 = bottom / COVER_TILE_ROWS;
        t[0] = (unsigned char)t0;
        t[1] = (unsigned char)(t0 + (t1 > t0));
        t[2] = (unsigned char)t1;
    }
}

static inline bool sprite_hidden(const Cover &c, int x, int y)
{
    unsigned cx = std::min((unsigned)x - (unsigned)sprite_tiles.xbase, (unsigned)TILE_TABLE_COLS - 1);
    unsigned cy = std::min((unsigned)y - (unsigned)sprite_tiles.ybase, (unsigned)TILE_TABLE_ROWS - 1);
    uint64_t cols = sprite_tiles.cols[cx];
    const unsigned char *t = sprite_tiles.rows[cy];
    return (c.full[t[0]] & c.full[t[1]] & c.full[t[2]] & cols) == cols;
}

// The batch from the last down through the band's mask, until every tile of
// it is covered.
static void flush_from_top(const Flush &f, int band)
{
    BITMAP *dst = f.dst, *src = f.src;
    Spots b = band_spots(f, band);
    Cover &c = sprite_cover[band];
    band_cover_start(c, dst, f.bands, band);
    int top, bottom;
    band_rows(dst->ct, dst->cb, f.bands, band, &top, &bottom);
    bool quick = sprite_tiles.valid;
    bool any = false;
    int next_x = 0, next_y = 0;
    // Whether the sprite may show: not right where the next one is (it lies
    // wholly under it), and, deep in a crowd, not hidden already as nearly
    // every sprite is. Kept apart from the drawing, so that it is inlined.
    auto may_show = [&](int x, int y) {
        if (any && x == next_x && y == next_y)
            return false;
        any = true;
        next_x = x;
        next_y = y;
        return !(quick && sprite_hidden(c, x, y));
    };
    // False once nothing more can be drawn.
    auto draw = [&](int x, int y) {
        int sx, sy, w, h;
        if (!clip_sprite_rows(dst, src, x, y, top, bottom, sx, sy, w, h))
            return true;
        int x0 = x + sx, y0 = y + sy;
        if (cover_tiles_full(c, x0, y0, x0 + w - 1, y0 + h - 1))
            return true;
        uint64_t columns = w == 64 ? ~0ull : (1ull << w) - 1;
        int base = x0 & ~63;
        bool added = false;
        if (w == 16 && h <= NARROW_ROWS && f.solid16) {
            // A crate of opaque rows: its rows covered eight at a time, then
            // the open columns of each written in four groups.
            uint16_t open[NARROW_ROWS];
            if (!cover_rect_narrow(c, y0, h, x0, 0xFFFF, open))
                return true;
            if (rows_wide)
                copy_rows16_wide(dst, x0, y0, src, sy, open, h);
            else if (rows_avx2)
                copy_rows16_avx2(dst, x0, y0, src, sy, open, h);
            else
                for (int r = 0; r < h; r++)
                    if (open[r])
                        copy_row16_masked((uint32_t *)dst->line[y0 + r] + x0,
                                          (const uint32_t *)src->line[sy + r] + sx, open[r]);
            cover_update_tiles_narrow(c, x0, y0, x0 + w - 1, y0 + h - 1);
            return c.open > 0;
        }
        for (int r = 0; r < h; r++) {
            uint64_t bits = (opaque[sy + r] >> sx) & columns;
            if (!bits)
                continue;
            uint64_t first, second;
            cover_row(c, y0 + r, x0, bits, &first, &second);
            if (!(first | second))
                continue;
            added = true;
            uint32_t *d = (uint32_t *)dst->line[y0 + r];
            const uint32_t *s = (const uint32_t *)src->line[sy + r] - x;
            auto put = [&](int at, int count) {
                for (int i = at; i < at + count; i++)
                    d[i] = s[i];
            };
            for_runs(first, base, put);
            for_runs(second, base + 64, put);
        }
        if (added)
            cover_update_tiles(c, x0, y0, x0 + w - 1, y0 + h - 1);
        return c.open > 0;
    };
    for (int k = b.n - 1; k >= 0; k--) {
        if (b.at[k].x != RANGE_MARK) {
            int x = b.at[k].x, y = b.at[k].y;
            if (may_show(x, y) && !draw(x, y))
                return;
            continue;
        }
        const PixRange &g = ranges[b.at[k].y];
        for (int i = g.to - 1; i >= g.from; i--) {
            int x, y;
            range_spot(g, i, &x, &y);
            if (may_show(x, y) && !draw(x, y))
                return;
        }
    }
}

static void flush_band(void *arg, int band)
{
    const Flush &f = *(const Flush *)arg;
    if (band >= f.bands)
        return;
    if (f.deep)
        flush_from_top(f, band);
    else
        flush_in_order(f, band);
}


static void flush_batch()
{
    int n = pix_batch.batched;
    // The sprites the batch may draw, its ranges' included.
    long sprites = n - pix_batch.ranges + pix_batch.range_count;
    pix_batch.batched = 0;
    pix_batch.ranges = 0;
    pix_batch.range_count = 0;
    bool by_band = pix_batch.by_band;
    pix_batch.by_band = false;
    if (n == 0)
        return;
    Flush f;
    f.dst = pix_batch.dst;
    f.src = pix_batch.src;
    f.n = n;
    // The bands as the batch was filed, while the clipping rectangle still
    // splits where it did.
    int top, bottom;
    band_rows(f.dst->ct, f.dst->cb, 2, 1, &top, &bottom);
    f.deep = deep_enough(sprites, (long)f.src->w * f.src->h, f.dst) && f.src->w <= 64 &&
             f.src->h <= COVER_MAX_H && cover_fits(f.dst->w, f.dst->h);
    // In order each sprite costs a few row copies, from the top more: the
    // worker's wake-up pays from a smaller batch drawn in order.
    long split_at = f.deep ? (long)SPLIT_SHAPES : (long)SPLIT_IN_ORDER;
    f.bands =
        sprites >= split_at && by_band && pix_threads_planned() == 2 && top == pix_batch.split_y
            ? 2
            : 1;
    f.solid16 = f.src->w == 16 && f.src->h == 16;
    if (f.solid16) {
        uint32_t mask = (uint32_t)bitmap_mask_color(f.src);
        for (int r = 0; r < 16 && f.solid16; r++)
            f.solid16 = row_opaque((const uint32_t *)f.src->line[r], 16, mask);
    }
    if (f.deep) {
        uint32_t mask = (uint32_t)bitmap_mask_color(f.src);
        for (int r = 0; r < f.src->h; r++) {
            const uint32_t *s = (const uint32_t *)f.src->line[r];
            uint64_t bits = 0;
            for (int c = 0; c < f.src->w; c++)
                bits |= (uint64_t)(s[c] != mask) << c;
            opaque[r] = bits;
        }
        build_sprite_tiles(f.dst, f.src);
    }
    if (f.bands > 1)
        pix_threads_split(flush_band, &f);
    else
        flush_band(&f, 0);
}

void pix_run_open()
{
    pix_batch.batched = 0;
    pix_batch.ranges = 0;
    pix_batch.range_count = 0;
    pix_batch.by_band = false;
    run_open = !tick_plain;
}

void pix_run_close()
{
    flush_batch();
    run_open = false;
}

void pix_run_break()
{
    flush_batch();
}

// The first sprite of a batch: whether it is filed by band, and where.
static void batch_start(BITMAP *dst, BITMAP *src)
{
    pix_batch.dst = dst;
    pix_batch.src = src;
    int bottom;
    band_rows(dst->ct, dst->cb, 2, 1, &pix_batch.split_y, &bottom);
    pix_batch.sprite_h = src->h;
    pix_batch.by_band = pix_threads_planned() == 2;
    pix_batch.band_batched[0] = pix_batch.band_batched[1] = 0;
    pix_batch.ranges = 0;
    pix_batch.range_count = 0;
}

void pix_sprite_other(BITMAP *dst, BITMAP *src, int x, int y, int angle)
{
    if (angle != 0 || !direct_32(dst) || !direct_32(src) || !small_coordinates(x, y)) {
        pix_run_break();
        rotate_sprite(dst, src, x, y, itofix(angle));
        return;
    }
    if (!run_open) {
        sprite_direct(dst, src, x, y);
        return;
    }
    if (pix_batch.batched > 0 && (dst != pix_batch.dst || src != pix_batch.src))
        flush_batch();
    if (pix_batch.batched == PIX_BATCH_CAP)
        flush_batch();
    if (pix_batch.batched == 0)
        batch_start(dst, src);
    pix_batch_add(x, y);
}

bool pix_sprite_range(BITMAP *dst, BITMAP *src, const PixRange &r)
{
    if (!run_open || !direct_32(dst) || !direct_32(src))
        return false;
    if (r.from >= r.to)
        return true;
    if (pix_batch.batched > 0 && (dst != pix_batch.dst || src != pix_batch.src))
        flush_batch();
    if (pix_batch.batched == PIX_BATCH_CAP || pix_batch.ranges == RANGE_CAP)
        flush_batch();
    if (pix_batch.batched == 0)
        batch_start(dst, src);
    PixBatch &b = pix_batch;
    ranges[b.ranges] = r;
    PixSpot s = {RANGE_MARK, b.ranges};
    b.ranges++;
    b.range_count += r.count;
    pix_batch_spots[b.batched++] = s;
    // In both bands' lists: each band finds its own sprites in the range.
    if (b.by_band)
        for (int band = 0; band < PIX_BANDS; band++)
            pix_band_spots[band][b.band_batched[band]++] = s;
    return true;
}

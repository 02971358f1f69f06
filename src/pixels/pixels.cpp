// Direct pixel writes, each exact against the library routine it replaces
// under the conditions its declaration names.
#include "pixels/pixels.h"

#include "memory/reserve.h"
#include "pixels/cover.h"
#include "pixels/worker.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>

bool tick_plain = false;

static bool direct_32(BITMAP *bmp)
{
    return !tick_plain && is_memory_bitmap(bmp) && bitmap_color_depth(bmp) == 32 && bmp->clip;
}

// Keeps every sum with a coordinate and a bitmap size inside int.
static bool small_coordinates(int x, int y)
{
    const int LIMIT = 1 << 30;
    return x > -LIMIT && x < LIMIT && y > -LIMIT && y < LIMIT;
}

// Source pixels of the mask colour leave the destination as it is. The two
// rows never overlap (a bitmap is never copied into itself), which lets the
// compiler use vector blends without checking. Kept out of line: inlined into
// the clipping code it no longer vectorizes.
__attribute__((noinline)) static void masked_row(uint32_t *__restrict d,
                                                 const uint32_t *__restrict s, int w,
                                                 uint32_t mask)
{
    for (int i = 0; i < w; i++) {
        uint32_t c = s[i];
        d[i] = c != mask ? c : d[i];
    }
}

void pix_masked_blit(BITMAP *src, BITMAP *dst, int sx, int sy, int dx, int dy, int w, int h)
{
    pix_run_break();
    if (!direct_32(dst) || !direct_32(src) || !small_coordinates(dx, dy) ||
        !small_coordinates(sx, sy) || !small_coordinates(w, h)) {
        masked_blit(src, dst, sx, sy, dx, dy, w, h);
        return;
    }
    if (sx >= src->w || sy >= src->h || dx >= dst->cr || dy >= dst->cb)
        return;
    if (sx < 0) {
        w += sx;
        dx -= sx;
        sx = 0;
    }
    if (sy < 0) {
        h += sy;
        dy -= sy;
        sy = 0;
    }
    w = std::min(w, src->w - sx);
    h = std::min(h, src->h - sy);
    if (dx < dst->cl) {
        w -= dst->cl - dx;
        sx += dst->cl - dx;
        dx = dst->cl;
    }
    if (dy < dst->ct) {
        h -= dst->ct - dy;
        sy += dst->ct - dy;
        dy = dst->ct;
    }
    w = std::min(w, dst->cr - dx);
    h = std::min(h, dst->cb - dy);
    if (w <= 0 || h <= 0)
        return;
    uint32_t mask = (uint32_t)bitmap_mask_color(src);
    for (int r = 0; r < h; r++)
        masked_row((uint32_t *)dst->line[dy + r] + dx, (const uint32_t *)src->line[sy + r] + sx, w,
                   mask);
}

// What rectfill writes into every pixel, when that does not depend on the
// pixel: in the solid mode the colour; in the translucent mode at weight 255
// the blender moves every channel the whole way and drops the top byte.
static bool fill_value(BITMAP *bmp, int colour, uint32_t *value)
{
    if (!direct_32(bmp))
        return false;
    if (_drawing_mode == DRAW_MODE_SOLID) {
        *value = (uint32_t)colour;
        return true;
    }
    if (_drawing_mode == DRAW_MODE_TRANS && _blender_func32 == _blender_trans24 &&
        _blender_alpha == 255) {
        *value = (uint32_t)colour & 0xFFFFFFu;
        return true;
    }
    return false;
}

// rectfill's clipping: the corners put in order, then cut to the clipping
// rectangle; false when nothing is left.
static bool clip_fill(BITMAP *bmp, int &x1, int &y1, int &x2, int &y2)
{
    if (y2 < y1)
        std::swap(y1, y2);
    if (x2 < x1)
        std::swap(x1, x2);
    x1 = std::max(x1, bmp->cl);
    x2 = std::min(x2, bmp->cr - 1);
    y1 = std::max(y1, bmp->ct);
    y2 = std::min(y2, bmp->cb - 1);
    return x1 <= x2 && y1 <= y2;
}

void pix_rectfill(BITMAP *bmp, int x1, int y1, int x2, int y2, int colour)
{
    uint32_t value;
    if (!fill_value(bmp, colour, &value)) {
        rectfill(bmp, x1, y1, x2, y2, colour);
        return;
    }
    if (!clip_fill(bmp, x1, y1, x2, y2))
        return;
    for (int row = y1; row <= y2; row++)
        std::fill_n((uint32_t *)bmp->line[row] + x1, x2 - x1 + 1, value);
}

void pix_clear(BITMAP *bmp, int colour)
{
    if (!direct_32(bmp)) {
        clear_to_color(bmp, colour);
        return;
    }
    int n = std::max(bmp->cr - bmp->cl, 0);
    for (int row = bmp->ct; row < bmp->cb; row++) {
        uint32_t *from = (uint32_t *)bmp->line[row] + bmp->cl;
        if (colour == 0)
            memset(from, 0, sizeof(uint32_t) * (size_t)n);
        else
            std::fill_n(from, n, (uint32_t)colour);
    }
}

bool pix_weight_draws_nothing(int weight)
{
    return !tick_plain && weight == 0;
}

// ---------------------------------------------------------------------------
// Writing the pixels a coverage mask gives.

// Calls put(column, n) for each run of set bits of m, columns from base on.
template <class Put>
static inline void for_runs(uint64_t m, int base, Put put)
{
    while (m) {
        int at = __builtin_ctzll(m);
        uint64_t rest = ~(m >> at);
        int n = rest ? __builtin_ctzll(rest) : 64 - at;
        put(base + at, n);
        m &= n == 64 ? 0 : ~(((1ull << n) - 1) << at);
    }
}

// ---------------------------------------------------------------------------
// Fills from the last down.

static Cover fill_cover[PIX_MAX_THREADS];
static struct {
    BITMAP *bmp;
    bool drop_top_byte;
    int bands;
} under;

// Drawing in order writes each pixel as often as shapes lie over it, in long
// straight runs; drawing through a coverage mask writes it once, but costs
// more per shape. The mask pays where shapes lie this many deep on average.
static const int DEPTH_FOR_COVER = 8;

static bool deep_enough(long shapes, long shape_area, BITMAP *bmp)
{
    long area = (long)std::max(bmp->cr - bmp->cl, 0) * std::max(bmp->cb - bmp->ct, 0);
    return shapes * shape_area >= DEPTH_FOR_COVER * area;
}

// Band `band` of `bands` of the rows [ct, cb): the first band ends on a tile
// row's edge, so that no tile is split between the bands.
static void band_rows(int ct, int cb, int bands, int band, int *top, int *bottom)
{
    int middle = std::max(ct, ((ct + cb) / 2) & ~(COVER_TILE_ROWS - 1));
    *top = bands == 1 || band == 0 ? ct : middle;
    *bottom = bands == 1 || band == 1 ? cb : middle;
}

// Below this many squares or sprites a pass stays on one thread: waking the
// worker for half of it costs about as much as the half (a stack of 20,000
// crates on one point is mostly passed over).
enum { SPLIT_SHAPES = 32768 };

// A mask for band `band` of the bitmap's clipping rectangle: the rows of the
// other bands count as covered.
static bool band_cover_start(Cover &c, BITMAP *bmp, int bands, int band)
{
    int top, bottom;
    band_rows(bmp->ct, bmp->cb, bands, band, &top, &bottom);
    return cover_start(c, bmp->w, bmp->h, bmp->cl, top, bmp->cr, bottom);
}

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

// ---------------------------------------------------------------------------
// The run of crate sprites. Inside a run sprites are kept in order and drawn
// when anything else is about to draw, or the run ends: from the last to the
// first through a coverage mask, each writing only its opaque pixels that no
// later sprite of the batch covers.

static bool run_open = false;

PixBatch pix_batch;
PixSpot (&pix_batch_spots)[PIX_BATCH_CAP] = reserved<PixSpot[PIX_BATCH_CAP]>();
PixSpot (&pix_band_spots)[PIX_BANDS][PIX_BATCH_CAP] = reserved<PixSpot[PIX_BANDS][PIX_BATCH_CAP]>();
static_assert((int)PIX_BANDS == (int)PIX_MAX_THREADS, "a band to a thread");
static Cover sprite_cover[PIX_MAX_THREADS];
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

// One flush of the batch, split into row bands.
struct Flush {
    BITMAP *dst, *src;
    int n, bands;
    bool deep;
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
    for (int k = 0; k < b.n; k++)
        if (k == 0 || b.at[k].x != b.at[k - 1].x || b.at[k].y != b.at[k - 1].y)
            sprite_direct_rows(f.dst, f.src, b.at[k].x, b.at[k].y, top, bottom);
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

// The batch from the last down through the band's mask.
static void flush_from_top(const Flush &f, int band)
{
    BITMAP *dst = f.dst, *src = f.src;
    Spots b = band_spots(f, band);
    int n = b.n;
    Cover &c = sprite_cover[band];
    band_cover_start(c, dst, f.bands, band);
    int top, bottom;
    band_rows(dst->ct, dst->cb, f.bands, band, &top, &bottom);
    bool quick = sprite_tiles.valid;
    for (int k = n - 1; k >= 0; k--) {
        int x = b.at[k].x, y = b.at[k].y;
        // A sprite right where the next one is lies wholly under it.
        if (k < n - 1 && x == b.at[k + 1].x && y == b.at[k + 1].y)
            continue;
        // Deep in a crowd nearly every sprite is hidden already.
        if (quick && sprite_hidden(c, x, y))
            continue;
        int sx, sy, w, h;
        if (!clip_sprite_rows(dst, src, x, y, top, bottom, sx, sy, w, h))
            continue;
        int x0 = x + sx, y0 = y + sy;
        if (cover_tiles_full(c, x0, y0, x0 + w - 1, y0 + h - 1))
            continue;
        uint64_t columns = w == 64 ? ~0ull : (1ull << w) - 1;
        int base = x0 & ~63;
        bool added = false;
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
    pix_batch.batched = 0;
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
    f.deep = deep_enough(n, (long)f.src->w * f.src->h, f.dst) && f.src->w <= 64 &&
             f.src->h <= COVER_MAX_H && cover_fits(f.dst->w, f.dst->h);
    f.bands = f.deep && n >= SPLIT_SHAPES && by_band && pix_threads() == 2 &&
                      top == pix_batch.split_y
                  ? 2
                  : 1;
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
    pix_batch.by_band = pix_threads() == 2;
    pix_batch.band_batched[0] = pix_batch.band_batched[1] = 0;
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


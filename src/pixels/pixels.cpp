// Direct pixel writes, each exact against the library routine it replaces
// under the conditions its declaration names.
#include "pixels/pixels.h"

#include "pixels/cover.h"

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

static Cover fill_cover;
static struct {
    BITMAP *bmp;
    bool drop_top_byte;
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

bool pix_fill_under_begin(BITMAP *bmp, long fills, long fill_area)
{
    uint32_t value;
    if (!deep_enough(fills, fill_area, bmp) || !fill_value(bmp, 0, &value) ||
        !cover_start(fill_cover, bmp->w, bmp->h, bmp->cl, bmp->ct, bmp->cr, bmp->cb))
        return false;
    under.bmp = bmp;
    under.drop_top_byte = _drawing_mode != DRAW_MODE_SOLID;
    return true;
}

void pix_fill_under_end()
{
    under.bmp = NULL;
}

// Every pixel of the rectangle, which lies inside the bitmap, covered: by the
// tiles, or else row by row where it is narrow enough.
static bool fill_covered(int x1, int y1, int x2, int y2)
{
    if (cover_tiles_full(fill_cover, x1, y1, x2, y2))
        return true;
    return x2 - x1 < 64 && cover_rows_full(fill_cover, y1, y2, x1, (2ull << (x2 - x1)) - 1);
}

bool pix_covered_under(int x1, int y1, int x2, int y2)
{
    BITMAP *bmp = under.bmp;
    // Most squares lie inside the clipping rectangle, as given.
    if (x1 <= x2 && y1 <= y2 && x1 >= bmp->cl && x2 < bmp->cr && y1 >= bmp->ct && y2 < bmp->cb)
        return fill_covered(x1, y1, x2, y2);
    return !clip_fill(bmp, x1, y1, x2, y2) || fill_covered(x1, y1, x2, y2);
}

void pix_rectfill_under(int x1, int y1, int x2, int y2, int colour)
{
    BITMAP *bmp = under.bmp;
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
            cover_row(fill_cover, y, x, bits, &first, &second);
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
        cover_update_tiles(fill_cover, x1, y1, x2, y2);
}

// ---------------------------------------------------------------------------
// The run of crate sprites. Inside a run sprites are kept in order and drawn
// when anything else is about to draw, or the run ends: from the last to the
// first through a coverage mask, each writing only its opaque pixels that no
// later sprite of the batch covers.

static bool run_open = false;

static struct {
    int x, y;
} batch[PIX_RUN_CAP];
static int batched = 0;
static BITMAP *batch_dst, *batch_src;
static Cover sprite_cover;
// The opaque (not mask colour) pixels of each row of the batch's sprite.
static uint64_t opaque[COVER_MAX_H];

// The part of a sprite at (x, y) inside dst's clipping rectangle: from its
// column sx and row sy, w by h; false when nothing of it is.
static bool clip_sprite(BITMAP *dst, BITMAP *src, int x, int y, int &sx, int &sy, int &w, int &h)
{
    sx = std::max(0, dst->cl - x);
    w = std::min(src->w, dst->cr - x) - sx;
    sy = std::max(0, dst->ct - y);
    h = std::min(src->h, dst->cb - y) - sy;
    return w > 0 && h > 0;
}

// draw_sprite, which rotate_sprite matches at angle 0: the whole sprite at
// (x, y), clipped to the destination's clipping rectangle.
static void sprite_direct(BITMAP *dst, BITMAP *src, int x, int y)
{
    int sx, sy, w, h;
    if (!clip_sprite(dst, src, x, y, sx, sy, w, h))
        return;
    uint32_t mask = (uint32_t)bitmap_mask_color(src);
    for (int r = 0; r < h; r++)
        masked_row((uint32_t *)dst->line[y + sy + r] + x + sx,
                   (const uint32_t *)src->line[sy + r] + sx, w, mask);
}

static void flush_batch()
{
    int n = batched;
    batched = 0;
    if (n == 0)
        return;
    BITMAP *dst = batch_dst, *src = batch_src;
    if (!deep_enough(n, (long)src->w * src->h, dst) || src->w > 64 || src->h > COVER_MAX_H ||
        !cover_start(sprite_cover, dst->w, dst->h, dst->cl, dst->ct, dst->cr, dst->cb)) {
        // A sprite drawn again right where it was writes the same pixels.
        for (int k = 0; k < n; k++)
            if (k == 0 || batch[k].x != batch[k - 1].x || batch[k].y != batch[k - 1].y)
                sprite_direct(dst, src, batch[k].x, batch[k].y);
        return;
    }
    uint32_t mask = (uint32_t)bitmap_mask_color(src);
    for (int r = 0; r < src->h; r++) {
        const uint32_t *s = (const uint32_t *)src->line[r];
        uint64_t bits = 0;
        for (int c = 0; c < src->w; c++)
            bits |= (uint64_t)(s[c] != mask) << c;
        opaque[r] = bits;
    }
    for (int k = n - 1; k >= 0; k--) {
        int x = batch[k].x, y = batch[k].y;
        // A sprite right where the next one is lies wholly under it.
        if (k < n - 1 && x == batch[k + 1].x && y == batch[k + 1].y)
            continue;
        int sx, sy, w, h;
        if (!clip_sprite(dst, src, x, y, sx, sy, w, h))
            continue;
        int x0 = x + sx, y0 = y + sy;
        if (cover_tiles_full(sprite_cover, x0, y0, x0 + w - 1, y0 + h - 1))
            continue;
        uint64_t columns = w == 64 ? ~0ull : (1ull << w) - 1;
        int base = x0 & ~63;
        bool added = false;
        for (int r = 0; r < h; r++) {
            uint64_t bits = (opaque[sy + r] >> sx) & columns;
            if (!bits)
                continue;
            uint64_t first, second;
            cover_row(sprite_cover, y0 + r, x0, bits, &first, &second);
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
            cover_update_tiles(sprite_cover, x0, y0, x0 + w - 1, y0 + h - 1);
    }
}

void pix_run_open()
{
    batched = 0;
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

static inline void batch_add(int x, int y)
{
    batch[batched].x = x;
    batch[batched].y = y;
    batched++;
}

// Every sprite but one added to a run's batch whose bitmaps it shares.
static void sprite_other(BITMAP *dst, BITMAP *src, int x, int y, int angle)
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
    if (batched > 0 && (dst != batch_dst || src != batch_src))
        flush_batch();
    if (batched == PIX_RUN_CAP)
        flush_batch();
    batch_dst = dst;
    batch_src = src;
    batch_add(x, y);
}

void pix_sprite(BITMAP *dst, BITMAP *src, int x, int y, int angle)
{
    // The batch's bitmaps already passed the tests of sprite_other.
    if (batched > 0 && batched < PIX_RUN_CAP && dst == batch_dst && src == batch_src &&
        angle == 0 && small_coordinates(x, y)) {
        batch_add(x, y);
        return;
    }
    sprite_other(dst, src, x, y, angle);
}

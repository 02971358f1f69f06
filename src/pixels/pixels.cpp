// Direct pixel writes, each exact against the library routine it replaces
// under the conditions its declaration names.
#include "pixels/pixels.h"

#include "pixels/direct.h"
#include "pixels/rows.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

bool tick_plain = false;

bool direct_32(BITMAP *bmp)
{
    return !tick_plain && is_memory_bitmap(bmp) && bitmap_color_depth(bmp) == 32 && bmp->clip;
}

// Source pixels of the mask colour leave the destination as it is. The two
// rows never overlap (a bitmap is never copied into itself), which lets the
// compiler use vector blends without checking. Kept out of line: inlined into
// the clipping code it no longer vectorizes.
__attribute__((noinline)) void masked_row(uint32_t *__restrict d, const uint32_t *__restrict s, int w,
                                         uint32_t mask)
{
#ifdef __SSE2__
    // The crate's 16 columns, four at a time: a crowd's sprites are nearly
    // all whole.
    if (w == 16) {
        __m128i m = _mm_set1_epi32((int)mask);
        for (int i = 0; i < 16; i += 4) {
            __m128i c = _mm_loadu_si128((const __m128i *)(s + i));
            __m128i old = _mm_loadu_si128((const __m128i *)(d + i));
            __m128i keep = _mm_cmpeq_epi32(c, m);
            _mm_storeu_si128((__m128i *)(d + i),
                             _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, c)));
        }
        return;
    }
#endif
    for (int i = 0; i < w; i++) {
        uint32_t c = s[i];
        d[i] = c != mask ? c : d[i];
    }
}

void pix_rows_over(BITMAP *dst, const uint32_t *from, int top, int bottom)
{
    for (int y = top; y < bottom; y++)
        masked_row((uint32_t *)dst->line[y], from + (size_t)y * (size_t)dst->w, dst->w, 0);
}

bool row_opaque(const uint32_t *s, int w, uint32_t mask)
{
    int i = 0;
#ifdef __SSE2__
    __m128i m = _mm_set1_epi32((int)mask), hits = _mm_setzero_si128();
    for (; i + 4 <= w; i += 4)
        hits = _mm_or_si128(hits, _mm_cmpeq_epi32(_mm_loadu_si128((const __m128i *)(s + i)), m));
    if (_mm_movemask_epi8(hits))
        return false;
#endif
    for (; i < w; i++)
        if (s[i] == mask)
            return false;
    return true;
}

// n pixels of a row set to value. The 15 columns of a square take four
// stores, the last overlapping the third.
static inline void fill_row(uint32_t *row, int n, uint32_t value)
{
#ifdef __SSE2__
    if (n == 15) {
        __m128i v = _mm_set1_epi32((int)value);
        _mm_storeu_si128((__m128i *)row, v);
        _mm_storeu_si128((__m128i *)(row + 4), v);
        _mm_storeu_si128((__m128i *)(row + 8), v);
        _mm_storeu_si128((__m128i *)(row + 11), v);
        return;
    }
#endif
    std::fill_n(row, n, value);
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
    // A row without the mask colour (the whole field) is a plain copy, which
    // need not read the destination first.
    for (int r = 0; r < h; r++) {
        uint32_t *d = (uint32_t *)dst->line[dy + r] + dx;
        const uint32_t *s = (const uint32_t *)src->line[sy + r] + sx;
        if (row_opaque(s, w, mask))
            copy_row(d, s, w);
        else
            masked_row(d, s, w, mask);
    }
}


// What rectfill writes into every pixel, when that does not depend on the
// pixel: in the solid mode the colour; in the translucent mode at weight 255
// the blender moves every channel the whole way and drops the top byte.
bool fill_value(BITMAP *bmp, int colour, uint32_t *value)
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
bool clip_fill(BITMAP *bmp, int &x1, int &y1, int &x2, int &y2)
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

// The clipped rectangle filled directly with value.
static void fill_direct(BITMAP *bmp, int x1, int y1, int x2, int y2, uint32_t value)
{
    // A crate's square in order: one masked store a row, or two stores.
    if (x2 - x1 < 16 && (rows_wide || rows_avx2)) {
        (rows_wide ? fill_rect16_wide : fill_rect16_avx2)(bmp, x1, y1, x2 - x1 + 1, y2 - y1 + 1, value);
        return;
    }
    for (int row = y1; row <= y2; row++)
        fill_row((uint32_t *)bmp->line[row] + x1, x2 - x1 + 1, value);
}

void pix_rectfill(BITMAP *bmp, int x1, int y1, int x2, int y2, int colour)
{
    uint32_t value;
    if (!fill_value(bmp, colour, &value)) {
        rectfill(bmp, x1, y1, x2, y2, colour);
        return;
    }
    if (clip_fill(bmp, x1, y1, x2, y2))
        fill_direct(bmp, x1, y1, x2, y2, value);
}

bool pix_rectfill_splits(BITMAP *bmp)
{
    uint32_t value;
    return fill_value(bmp, 0, &value);
}

void pix_rectfill_band(BITMAP *bmp, int band, int x1, int y1, int x2, int y2, int colour)
{
    uint32_t value;
    fill_value(bmp, colour, &value);
    if (!clip_fill(bmp, x1, y1, x2, y2))
        return;
    int top, bottom;
    band_rows(bmp->ct, bmp->cb, 2, band, &top, &bottom);
    y1 = std::max(y1, top);
    y2 = std::min(y2, bottom - 1);
    if (y1 <= y2)
        fill_direct(bmp, x1, y1, x2, y2, value);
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
// Bands and depth, shared by the fills from the last down and the sprite run.

// Drawing in order writes each pixel as often as shapes lie over it, in long
// straight runs; drawing through a coverage mask writes it once, but costs
// more per shape. The mask pays where shapes lie this many deep on average.
static const int DEPTH_FOR_COVER = 8;

bool deep_enough(long shapes, long shape_area, BITMAP *bmp)
{
    long area = (long)std::max(bmp->cr - bmp->cl, 0) * std::max(bmp->cb - bmp->ct, 0);
    return shapes * shape_area >= DEPTH_FOR_COVER * area;
}

void band_rows(int ct, int cb, int bands, int band, int *top, int *bottom)
{
    int middle = std::max(ct, ((ct + cb) / 2) & ~(COVER_TILE_ROWS - 1));
    *top = bands == 1 || band == 0 ? ct : middle;
    *bottom = bands == 1 || band == 1 ? cb : middle;
}

bool band_cover_start(Cover &c, BITMAP *bmp, int bands, int band)
{
    int top, bottom;
    band_rows(bmp->ct, bmp->cb, bands, band, &top, &bottom);
    return cover_start(c, bmp->w, bmp->h, bmp->cl, top, bmp->cr, bottom);
}

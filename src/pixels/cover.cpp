// Coverage masks: starting a sequence, keeping the tiles' summary, and the
// narrow shapes' rows covered eight at a time.
#include "pixels/cover.h"

#include <string.h>

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The bits of column group g that lie inside [lo, hi).
static uint16_t group_bits(int g, int lo, int hi)
{
    int a = std::max(lo - COVER_TILE_COLS * g, 0), b = std::min(hi - COVER_TILE_COLS * g, (int)COVER_TILE_COLS);
    if (b <= a)
        return 0;
    return (uint16_t)(((1u << b) - 1) & ~((1u << a) - 1));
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
    int groups = c.words * (64 / COVER_TILE_COLS);
    int top = std::min(ct, c.h), bottom = std::max(cb, top);
    // The groups that lie wholly outside: every tile of theirs is covered.
    uint64_t outside_groups = 0;
    for (int g = 0; g < groups; g++) {
        uint16_t outside = (uint16_t)~group_bits(g, cl, cr);
        uint16_t *col = c.cols[g];
        std::fill_n(col, top, (uint16_t)0xFFFF);
        std::fill_n(col + top, bottom - top, outside);
        std::fill_n(col + bottom, c.h - bottom, (uint16_t)0xFFFF);
        if (outside == 0xFFFF)
            outside_groups |= 1ull << g;
    }
    // A tile is covered where its group lies outside or none of its rows
    // lies in [top, bottom): every row of it is all ones then, and some row
    // is not otherwise.
    int tiles = (c.h + COVER_TILE_ROWS - 1) / COVER_TILE_ROWS;
    uint64_t every_group = groups == 64 ? ~0ull : (1ull << groups) - 1;
    memset(c.full, 0, sizeof c.full);
    c.open = 0;
    for (int t = 0; t < tiles; t++) {
        int r0 = t * COVER_TILE_ROWS, r1 = std::min(r0 + COVER_TILE_ROWS, c.h);
        c.full[t] = r1 <= top || r0 >= bottom ? every_group : outside_groups;
        c.open += groups - __builtin_popcountll(c.full[t]);
    }
    // Tile rows past the last row have no pixels.
    for (int t = tiles; t < COVER_MAX_H / COVER_TILE_ROWS; t++)
        c.full[t] = ~0ull;
    return true;
}

void cover_update_tiles(Cover &c, int x0, int y0, int x1, int y1)
{
    int g0 = x0 / COVER_TILE_COLS, g1 = x1 / COVER_TILE_COLS;
    for (int t = y0 / COVER_TILE_ROWS; t <= y1 / COVER_TILE_ROWS; t++) {
        int r0 = t * COVER_TILE_ROWS, r1 = std::min(r0 + COVER_TILE_ROWS - 1, c.h - 1);
        for (int g = g0; g <= g1; g++) {
            uint64_t bit = 1ull << g;
            if (c.full[t] & bit)
                continue;
            uint16_t all = 0xFFFF;
            for (int r = r0; r <= r1; r++)
                all &= c.cols[g][r];
            if (all == 0xFFFF) {
                c.full[t] |= bit;
                c.open--;
            }
        }
    }
}

#ifdef __SSE2__
// From entry 8 - k on, eight lanes of which the first k are clear.
alignas(16) static const uint16_t LANES_FROM[16] = {0, 0, 0, 0, 0, 0, 0, 0,
                                                    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                                    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
#endif

uint32_t cover_rect_narrow(Cover &c, int y, int h, int x, uint32_t bits, uint16_t *open)
{
    int g = x >> 4, s = x & 15;
    uint32_t wide = bits << s;
    uint16_t b0 = (uint16_t)wide, b1 = (uint16_t)(wide >> 16);
    uint16_t *c0 = c.cols[g] + y;
    // The next group only where the span reaches it (then it lies inside the
    // bitmap).
    uint16_t *c1 = b1 ? c.cols[g + 1] + y : NULL;
    uint32_t any = 0;
    int r = 0;
#ifdef __SSE2__
    __m128i v0 = _mm_set1_epi16((short)b0), v1 = _mm_set1_epi16((short)b1), all = _mm_setzero_si128();
    __m128i down = _mm_cvtsi32_si128(s), up = _mm_cvtsi32_si128(16 - s);
    if (h > 8 && h < 16) {
        // Eight rows and the last eight, which overlap them (a square's 15):
        // all read before any is written, and the overlapping rows written by
        // the first eight last, so that no read waits on a write it overlaps.
        int t = h - 8;
        __m128i fresh = _mm_loadu_si128((const __m128i *)(LANES_FROM + t));
        __m128i w0 = _mm_and_si128(v0, fresh), w1 = _mm_and_si128(v1, fresh);
        __m128i a0 = _mm_loadu_si128((const __m128i *)c0), z0 = _mm_loadu_si128((const __m128i *)(c0 + t));
        __m128i ma = _mm_srl_epi16(_mm_andnot_si128(a0, v0), down);
        __m128i mz = _mm_srl_epi16(_mm_andnot_si128(z0, w0), down);
        if (c1) {
            __m128i a1 = _mm_loadu_si128((const __m128i *)c1), z1 = _mm_loadu_si128((const __m128i *)(c1 + t));
            ma = _mm_or_si128(ma, _mm_sll_epi16(_mm_andnot_si128(a1, v1), up));
            mz = _mm_or_si128(mz, _mm_sll_epi16(_mm_andnot_si128(z1, w1), up));
            _mm_storeu_si128((__m128i *)(c1 + t), _mm_or_si128(z1, w1));
            _mm_storeu_si128((__m128i *)c1, _mm_or_si128(a1, v1));
        }
        _mm_storeu_si128((__m128i *)(c0 + t), _mm_or_si128(z0, w0));
        _mm_storeu_si128((__m128i *)c0, _mm_or_si128(a0, v0));
        _mm_storeu_si128((__m128i *)(open + t), mz);
        _mm_storeu_si128((__m128i *)open, ma);
        __m128i both = _mm_or_si128(ma, mz);
        return (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi16(both, _mm_setzero_si128())) != 0xFFFF;
    }
    for (; r + 8 <= h; r += 8) {
        __m128i had0 = _mm_loadu_si128((const __m128i *)(c0 + r));
        _mm_storeu_si128((__m128i *)(c0 + r), _mm_or_si128(had0, v0));
        __m128i m = _mm_srl_epi16(_mm_andnot_si128(had0, v0), down);
        if (c1) {
            __m128i had1 = _mm_loadu_si128((const __m128i *)(c1 + r));
            _mm_storeu_si128((__m128i *)(c1 + r), _mm_or_si128(had1, v1));
            m = _mm_or_si128(m, _mm_sll_epi16(_mm_andnot_si128(had1, v1), up));
        }
        _mm_storeu_si128((__m128i *)(open + r), m);
        all = _mm_or_si128(all, m);
    }
    any = (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi16(all, _mm_setzero_si128())) != 0xFFFF;
#endif
    for (; r < h; r++) {
        uint32_t m = (uint32_t)(b0 & (uint16_t)~c0[r]) >> s;
        c0[r] |= b0;
        if (c1) {
            m |= (uint32_t)(b1 & (uint16_t)~c1[r]) << (16 - s);
            c1[r] |= b1;
        }
        open[r] = (uint16_t)m;
        any |= m;
    }
    return any;
}

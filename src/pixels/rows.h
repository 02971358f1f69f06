// Row writers: the short rows that a crowd's sprites and squares are made
// of, written in 4-pixel groups, either whole or only in the columns that a
// coverage mask leaves open.
//
// Owned by src/pixels/; nothing outside it includes this.
#ifndef TARVELLO_ROWS_H
#define TARVELLO_ROWS_H

#include <stdint.h>
#include <string.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// n pixels copied; the 16 columns of a crate take four loads and stores.
inline void copy_row(uint32_t *__restrict d, const uint32_t *__restrict s, int n)
{
#ifdef __SSE2__
    if (n == 16) {
        __m128i a = _mm_loadu_si128((const __m128i *)s), b = _mm_loadu_si128((const __m128i *)(s + 4));
        __m128i c = _mm_loadu_si128((const __m128i *)(s + 8)), e = _mm_loadu_si128((const __m128i *)(s + 12));
        _mm_storeu_si128((__m128i *)d, a);
        _mm_storeu_si128((__m128i *)(d + 4), b);
        _mm_storeu_si128((__m128i *)(d + 8), c);
        _mm_storeu_si128((__m128i *)(d + 12), e);
        return;
    }
#endif
    memcpy(d, s, sizeof(uint32_t) * (size_t)n);
}

#ifdef __SSE2__
// The lanes of the 4-pixel group from column `at` whose bits are set in m.
inline __m128i group_lanes(__m128i m, int at)
{
    __m128i bits = _mm_slli_epi32(_mm_setr_epi32(1, 2, 4, 8), at);
    return _mm_cmpeq_epi32(_mm_and_si128(m, bits), bits);
}

// `from` in the lanes given, `old` in the others.
inline __m128i blend(__m128i from, __m128i old, __m128i lanes)
{
    return _mm_or_si128(_mm_and_si128(lanes, from), _mm_andnot_si128(lanes, old));
}

// The group at d: `from` in the lanes given, what is there in the others.
inline void blend_group(uint32_t *d, __m128i from, __m128i lanes)
{
    _mm_storeu_si128((__m128i *)d, blend(from, _mm_loadu_si128((const __m128i *)d), lanes));
}
#endif

// The columns of m (bit i for column i, 16 at most) copied from s. A part
// of a row is blended without a branch a group: the pattern of open columns
// along a crowd's edge is too ragged to predict.
inline void copy_row16_masked(uint32_t *__restrict d, const uint32_t *__restrict s, uint32_t m)
{
#ifdef __SSE2__
    if (m == 0xFFFF) {
        copy_row(d, s, 16);
        return;
    }
    __m128i mm = _mm_set1_epi32((int)m);
    for (int g = 0; g < 16; g += 4)
        blend_group(d + g, _mm_loadu_si128((const __m128i *)(s + g)), group_lanes(mm, g));
#else
    for (int i = 0; i < 16; i++)
        if (m >> i & 1)
            d[i] = s[i];
#endif
}

// The columns of m (bit i for column i, 15 at most) set to value.
inline void fill_row15_masked(uint32_t *d, uint32_t m, uint32_t value)
{
#ifdef __SSE2__
    __m128i v = _mm_set1_epi32((int)value);
    if (m == 0x7FFF) {
        _mm_storeu_si128((__m128i *)d, v);
        _mm_storeu_si128((__m128i *)(d + 4), v);
        _mm_storeu_si128((__m128i *)(d + 8), v);
        _mm_storeu_si128((__m128i *)(d + 11), v);
        return;
    }
    // The last group is columns 11 to 14, overlapping the third: all four
    // are read before any is written, since a read of the last group just
    // after the third's write could not be served from that write and would
    // wait for it to reach the cache. Column 11 comes out the same from both.
    __m128i mm = _mm_set1_epi32((int)m);
    __m128i o0 = _mm_loadu_si128((const __m128i *)d), o1 = _mm_loadu_si128((const __m128i *)(d + 4));
    __m128i o2 = _mm_loadu_si128((const __m128i *)(d + 8)), o3 = _mm_loadu_si128((const __m128i *)(d + 11));
    _mm_storeu_si128((__m128i *)d, blend(v, o0, group_lanes(mm, 0)));
    _mm_storeu_si128((__m128i *)(d + 4), blend(v, o1, group_lanes(mm, 4)));
    _mm_storeu_si128((__m128i *)(d + 8), blend(v, o2, group_lanes(mm, 8)));
    _mm_storeu_si128((__m128i *)(d + 11), blend(v, o3, group_lanes(mm, 11)));
#else
    for (int i = 0; i < 15; i++)
        if (m >> i & 1)
            d[i] = value;
#endif
}

// The same writers for whole rows of a bitmap, one masked store a row,
// where the processor has AVX-512 (rows_wide, set at start-up): rows y to
// y + h - 1 from column x, in a crate's 16 columns (sprites: from the
// source's rows sy on, its columns 0 to 15) or a square's 15. They write
// the pixels that the writers above write.
struct BITMAP;
extern bool rows_wide;
void copy_rows16_wide(BITMAP *dst, int x, int y, BITMAP *src, int sy, const uint16_t *open, int h);
void copy_rows16_whole_wide(BITMAP *dst, int x, int y, BITMAP *src, int h);
void fill_rows15_wide(BITMAP *dst, int x, int y, const uint16_t *open, int h, uint32_t value);
// Rows y to y + h - 1, columns x to x + w - 1 (w from 1 to 16) set to value.
void fill_rect16_wide(BITMAP *dst, int x, int y, int w, int h, uint32_t value);
// Rows y to y + h - 1, columns x to x + w - 1 (w from 1 to 16) copied from
// src's rows sy on, its columns sx on.
void copy_rect16_wide(BITMAP *dst, int x, int y, BITMAP *src, int sx, int sy, int w, int h);

// The same five in AVX2 (rows_avx2, set at start-up where the processor has
// it), for where rows_wide is not set.
extern bool rows_avx2;
// Tests only: rows_avx2 set where the processor has AVX2 and `avx2`.
void pix_rows_avx2_for_tests(bool avx2);
void copy_rows16_avx2(BITMAP *dst, int x, int y, BITMAP *src, int sy, const uint16_t *open, int h);
void copy_rows16_whole_avx2(BITMAP *dst, int x, int y, BITMAP *src, int h);
void fill_rows15_avx2(BITMAP *dst, int x, int y, const uint16_t *open, int h, uint32_t value);
void fill_rect16_avx2(BITMAP *dst, int x, int y, int w, int h, uint32_t value);
void copy_rect16_avx2(BITMAP *dst, int x, int y, BITMAP *src, int sx, int sy, int w, int h);

#endif

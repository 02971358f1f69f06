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

// Lane i of entry q is all ones where bit i of q is set.
extern const uint32_t ROW_GROUP_LANES[16][4];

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

// The 4 pixels of group q (bit i for pixel i) set from `from`: the whole
// group stored, or the pixels of q blended into what is there.
#ifdef __SSE2__
inline void put_group(uint32_t *d, __m128i from, unsigned q)
{
    if (q == 15) {
        _mm_storeu_si128((__m128i *)d, from);
    } else if (q) {
        __m128i lanes = _mm_load_si128((const __m128i *)ROW_GROUP_LANES[q]);
        __m128i old = _mm_loadu_si128((const __m128i *)d);
        _mm_storeu_si128((__m128i *)d, _mm_or_si128(_mm_and_si128(lanes, from), _mm_andnot_si128(lanes, old)));
    }
}
#endif

// The columns of m (bit i for column i, 16 at most) copied from s.
inline void copy_row16_masked(uint32_t *__restrict d, const uint32_t *__restrict s, uint32_t m)
{
#ifdef __SSE2__
    if (m == 0xFFFF) {
        copy_row(d, s, 16);
        return;
    }
    for (int g = 0; g < 16; g += 4, m >>= 4)
        if (m & 15)
            put_group(d + g, _mm_loadu_si128((const __m128i *)(s + g)), m & 15);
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
    put_group(d, v, m & 15);
    put_group(d + 4, v, m >> 4 & 15);
    put_group(d + 8, v, m >> 8 & 15);
    // The last group is columns 11 to 14, overlapping the third.
    put_group(d + 11, v, m >> 11 & 15);
#else
    for (int i = 0; i < 15; i++)
        if (m >> i & 1)
            d[i] = value;
#endif
}

#endif

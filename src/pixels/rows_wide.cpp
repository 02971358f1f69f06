// The row writers of a crate's sprite and square in AVX-512, where the
// processor has it: each row is one masked store, which writes the open
// columns alone and reads nothing of what is there. Chosen at start-up, so
// that the same binary runs on any x86-64; the 4-pixel writers of rows.h
// serve everywhere else.
#include "pixels/rows.h"

#include <allegro.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

static bool wide_supported()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f");
}

static const bool wide_here = wide_supported();
bool rows_wide = wide_here;

#define WIDE __attribute__((target("avx512f")))

WIDE void copy_rows16_wide(BITMAP *dst, int x, int y, BITMAP *src, int sy, const uint16_t *open,
                           int h)
{
    for (int r = 0; r < h; r++)
        _mm512_mask_storeu_epi32((uint32_t *)dst->line[y + r] + x, (__mmask16)open[r],
                                 _mm512_loadu_si512(src->line[sy + r]));
}

WIDE void copy_rows16_whole_wide(BITMAP *dst, int x, int y, BITMAP *src, int h)
{
    for (int r = 0; r < h; r++)
        _mm512_storeu_si512((uint32_t *)dst->line[y + r] + x, _mm512_loadu_si512(src->line[r]));
}

WIDE void fill_rows15_wide(BITMAP *dst, int x, int y, const uint16_t *open, int h, uint32_t value)
{
    __m512i v = _mm512_set1_epi32((int)value);
    for (int r = 0; r < h; r++)
        _mm512_mask_storeu_epi32((uint32_t *)dst->line[y + r] + x, (__mmask16)(open[r] & 0x7FFF), v);
}

WIDE void fill_rect16_wide(BITMAP *dst, int x, int y, int w, int h, uint32_t value)
{
    __m512i v = _mm512_set1_epi32((int)value);
    __mmask16 m = (__mmask16)((1u << w) - 1);
    for (int r = 0; r < h; r++)
        _mm512_mask_storeu_epi32((uint32_t *)dst->line[y + r] + x, m, v);
}

WIDE void copy_rect16_wide(BITMAP *dst, int x, int y, BITMAP *src, int sx, int sy, int w, int h)
{
    __mmask16 m = (__mmask16)((1u << w) - 1);
    for (int r = 0; r < h; r++)
        _mm512_mask_storeu_epi32((uint32_t *)dst->line[y + r] + x, m,
                                 _mm512_maskz_loadu_epi32(m, (const uint32_t *)src->line[sy + r] + sx));
}

#else

static const bool wide_here = false;
bool rows_wide = false;

// Never called: rows_wide stays false.
void copy_rows16_wide(BITMAP *, int, int, BITMAP *, int, const uint16_t *, int) {}
void copy_rows16_whole_wide(BITMAP *, int, int, BITMAP *, int) {}
void fill_rows15_wide(BITMAP *, int, int, const uint16_t *, int, uint32_t) {}
void fill_rect16_wide(BITMAP *, int, int, int, int, uint32_t) {}
void copy_rect16_wide(BITMAP *, int, int, BITMAP *, int, int, int, int) {}

#endif

void pix_row_writers_for_tests(int writers)
{
    rows_wide = writers >= 2 && wide_here;
    pix_rows_avx2_for_tests(writers >= 1);
}

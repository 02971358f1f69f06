// The row writers of a crate's sprite and square in AVX2, where the processor
// has it but not AVX-512: a row of 16 or 15 pixels is two 8-pixel groups
// instead of four 4-pixel ones. Whole rows and the parts of rows that an edge
// leaves are written with stores that overlap inside the row, reading nothing
// of what is there; a row that a coverage mask leaves partly open is blended
// with what is there, as the 4-pixel writers do (AVX2's masked store took
// about three times as long as a plain one on the processor measured).
// Chosen at start-up, so that the same binary runs on any x86-64.
#include "pixels/rows.h"

#include <allegro.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

static bool avx2_supported()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

static const bool avx2_here = avx2_supported();
bool rows_avx2 = avx2_here;

#define AVX2 __attribute__((target("avx2")))

static AVX2 inline __m256i load8(const uint32_t *s)
{
    return _mm256_loadu_si256((const __m256i *)s);
}

static AVX2 inline void store8(uint32_t *d, __m256i v)
{
    _mm256_storeu_si256((__m256i *)d, v);
}

// The lanes of the 8-pixel group from column `at` whose bits are set in m.
static AVX2 inline __m256i lanes8(__m256i m, int at)
{
    __m256i bits = _mm256_slli_epi32(_mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128), at);
    return _mm256_cmpeq_epi32(_mm256_and_si256(m, bits), bits);
}

// Columns 0 to w - 1 of d from s (w from 1 to 16), in groups that overlap
// inside the row.
static AVX2 inline void copy_part(uint32_t *__restrict d, const uint32_t *__restrict s, int w)
{
    if (w >= 8) {
        store8(d, load8(s));
        store8(d + w - 8, load8(s + w - 8));
    } else if (w >= 4) {
        _mm_storeu_si128((__m128i *)d, _mm_loadu_si128((const __m128i *)s));
        _mm_storeu_si128((__m128i *)(d + w - 4), _mm_loadu_si128((const __m128i *)(s + w - 4)));
    } else {
        for (int i = 0; i < w; i++)
            d[i] = s[i];
    }
}

static AVX2 inline void fill_part(uint32_t *d, int w, __m256i v, uint32_t value)
{
    if (w >= 8) {
        store8(d, v);
        store8(d + w - 8, v);
    } else if (w >= 4) {
        _mm_storeu_si128((__m128i *)d, _mm256_castsi256_si128(v));
        _mm_storeu_si128((__m128i *)(d + w - 4), _mm256_castsi256_si128(v));
    } else {
        for (int i = 0; i < w; i++)
            d[i] = value;
    }
}

// A row's open columns m (all of `whole` open, or some) from a into the
// group at d and from b into the group at d + second. Both groups are read
// before either is written, as they may overlap: a column in both comes out
// the same from each.
static AVX2 inline void put_two_groups(uint32_t *d, __m256i a, __m256i b, int second, uint32_t m,
                                       uint32_t whole)
{
    if (m == whole) {
        store8(d, a);
        store8(d + second, b);
        return;
    }
    __m256i mm = _mm256_set1_epi32((int)m);
    __m256i o0 = load8(d), o1 = load8(d + second);
    store8(d, _mm256_blendv_epi8(o0, a, lanes8(mm, 0)));
    store8(d + second, _mm256_blendv_epi8(o1, b, lanes8(mm, second)));
}

AVX2 void copy_rows16_avx2(BITMAP *dst, int x, int y, BITMAP *src, int sy, const uint16_t *open,
                           int h)
{
    for (int r = 0; r < h; r++) {
        if (!open[r])
            continue;
        const uint32_t *s = (const uint32_t *)src->line[sy + r];
        put_two_groups((uint32_t *)dst->line[y + r] + x, load8(s), load8(s + 8), 8, open[r], 0xFFFF);
    }
}

AVX2 void copy_rows16_whole_avx2(BITMAP *dst, int x, int y, BITMAP *src, int h)
{
    for (int r = 0; r < h; r++) {
        uint32_t *d = (uint32_t *)dst->line[y + r] + x;
        const uint32_t *s = (const uint32_t *)src->line[r];
        store8(d, load8(s));
        store8(d + 8, load8(s + 8));
    }
}

AVX2 void fill_rows15_avx2(BITMAP *dst, int x, int y, const uint16_t *open, int h, uint32_t value)
{
    __m256i v = _mm256_set1_epi32((int)value);
    for (int r = 0; r < h; r++) {
        uint32_t m = open[r] & 0x7FFF;
        // The second group is columns 7 to 14, overlapping the first.
        if (m)
            put_two_groups((uint32_t *)dst->line[y + r] + x, v, v, 7, m, 0x7FFF);
    }
}

AVX2 void fill_rect16_avx2(BITMAP *dst, int x, int y, int w, int h, uint32_t value)
{
    __m256i v = _mm256_set1_epi32((int)value);
    for (int r = 0; r < h; r++)
        fill_part((uint32_t *)dst->line[y + r] + x, w, v, value);
}

AVX2 void copy_rect16_avx2(BITMAP *dst, int x, int y, BITMAP *src, int sx, int sy, int w, int h)
{
    for (int r = 0; r < h; r++)
        copy_part((uint32_t *)dst->line[y + r] + x, (const uint32_t *)src->line[sy + r] + sx, w);
}

#else

static const bool avx2_here = false;
bool rows_avx2 = false;

// Never called: rows_avx2 stays false.
void copy_rows16_avx2(BITMAP *, int, int, BITMAP *, int, const uint16_t *, int) {}
void copy_rows16_whole_avx2(BITMAP *, int, int, BITMAP *, int) {}
void fill_rows15_avx2(BITMAP *, int, int, const uint16_t *, int, uint32_t) {}
void fill_rect16_avx2(BITMAP *, int, int, int, int, uint32_t) {}
void copy_rect16_avx2(BITMAP *, int, int, BITMAP *, int, int, int, int) {}

#endif

void pix_rows_avx2_for_tests(bool avx2)
{
    rows_avx2 = avx2 && avx2_here;
}

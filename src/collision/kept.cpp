// The kept squares of a pass of marks: taken from the map after a pass that
// began on a clear map with the view where the pass before it had it (a
// view on the move, which changes every square, never pays for a copy), and
// written back while nothing they were painted from has changed.
#include "collision/kept.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <string.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "collision/colmap.h"
#include "memory/reserve.h"
#include "pixels/pixels.h"
#include "render/view.h"

// Everything a pass's pixels are painted from but the records.
struct Source {
    const BITMAP *map;
    int w, h, cl, ct, cr, cb;
    uint32_t view_x, view_y;
    // The solid mode writes a colour whole, the translucent one at weight
    // 255 without its top byte.
    bool solid;
};

static bool same(const Source &a, const Source &b)
{
    return a.map == b.map && a.w == b.w && a.h == b.h && a.cl == b.cl && a.ct == b.ct &&
           a.cr == b.cr && a.cb == b.cb && a.view_x == b.view_x && a.view_y == b.view_y &&
           a.solid == b.solid;
}

static uint32_t bits_of(float v)
{
    uint32_t b;
    memcpy(&b, &v, sizeof b);
    return b;
}

// Where each square is written in one colour whatever lies beneath, into the
// map's own 32-bit pixels, and every id colour has its blue channel from 1 up
// in the lowest byte, so that no square is black.
static bool keepable()
{
    BITMAP *m = colbitmap;
    return pix_rectfill_splits(m) && _color_depth == 32 && _rgb_r_shift_32 == 16 &&
           _rgb_g_shift_32 == 8 && _rgb_b_shift_32 == 0 && m->w <= COLMAP_W && m->h <= COLMAP_H;
}

static Source source_now()
{
    BITMAP *m = colbitmap;
    return {m, m->w, m->h, m->cl, m->ct, m->cr, m->cb, bits_of(view_x), bits_of(view_y),
            _drawing_mode == DRAW_MODE_SOLID};
}

static uint32_t (&kept)[COLMAP_W * COLMAP_H] = reserved<uint32_t[COLMAP_W * COLMAP_H]>();
// The source of the latest pass, and whether `kept` holds its pixels, in
// rows [kept_top, kept_bottom) (the others are black), painted from the
// records as `latest_generation` names them.
static Source latest;
static uint64_t latest_generation = 0;
static bool have_latest = false, have_kept = false;
static int kept_top = 0, kept_bottom = 0;

bool colision_kept_put(uint64_t generation)
{
    if (!have_kept || generation != latest_generation || !keepable() || !same(source_now(), latest))
        return false;
    pix_rows_over(colbitmap, kept, kept_top, kept_bottom);
    return true;
}

static bool row_black(const uint32_t *row, int w)
{
    int x = 0;
    uint32_t any = 0;
#ifdef __SSE2__
    __m128i all = _mm_setzero_si128();
    for (; x + 4 <= w; x += 4)
        all = _mm_or_si128(all, _mm_loadu_si128((const __m128i *)(row + x)));
    any = _mm_movemask_epi8(_mm_cmpeq_epi32(all, _mm_setzero_si128())) != 0xFFFF;
#endif
    for (; x < w; x++)
        any |= row[x];
    return any == 0;
}

bool colision_kept_begin(uint64_t generation)
{
    have_kept = false;
    if (!keepable()) {
        have_latest = false;
        return false;
    }
    Source now = source_now();
    bool again = have_latest && same(now, latest);
    latest = now;
    latest_generation = generation;
    have_latest = true;
    if (!again)
        return false;
    BITMAP *m = colbitmap;
    for (int y = 0; y < m->h; y++)
        if (!row_black((const uint32_t *)m->line[y], m->w))
            return false;
    return true;
}

void colision_kept_take()
{
    BITMAP *m = colbitmap;
    kept_top = m->h;
    kept_bottom = 0;
    for (int y = 0; y < m->h; y++) {
        const uint32_t *row = (const uint32_t *)m->line[y];
        memcpy(kept + (size_t)y * (size_t)m->w, row, sizeof(uint32_t) * (size_t)m->w);
        if (!row_black(row, m->w)) {
            kept_top = y < kept_top ? y : kept_top;
            kept_bottom = y + 1;
        }
    }
    have_kept = true;
}

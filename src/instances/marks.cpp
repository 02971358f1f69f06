// Marking: the crates' squares painted into the collision map, in increasing
// order or, where they lie deep, from the highest index down.
#include "instances/store.h"

#include <allegro.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>


#include "collision/colmap.h"
#include "collision/hidden.h"
#include "instances/hot.h"
#include "instances/index.h"
#include "instances/passes.h"
#include "pixels/pixels.h"
#include "render/view.h"
#include "worker/worker.h"

// Only crates whose squares reach the map paint anything. A crate's
// square is fixed by its whole-number position and the view, and the higher
// index wins; so of several crates on one whole point only the highest needs
// painting. Where the squares lie deep, they are painted from the highest
// index down, each covering only what no higher index covers.

// From this many records the packed copy is read in place of the store: in a
// smaller store the records the copy saves reading stay in the cache anyway.
enum { HOT_MARKS_MIN = 32768 };

static bool square_on_map(const Instance &r)
{
    int l, t, rr, b;
    return colision_mask_rect((int)r.x, (int)r.y, &l, &t, &rr, &b);
}

static bool marks_crate(const Instance &r)
{
    return r.type == KIND_CRATE && square_on_map(r);
}

// The crates whose squares reach the map, in increasing order, gathered
// through the index; -1 when it cannot serve the view. Where a straight pass
// over the store is cheaper, nothing is gathered and *straight is set.
static int gather_marks(bool *straight)
{
    index_current();
    float vx = view_x, vy = view_y;
    // A square reaches a map w pixels wide only from centres within
    // (view - 109, view + w - 92) across, and likewise down.
    double x0 = (double)vx - 110, x1 = (double)vx + colbitmap->w - 91;
    double y0 = (double)vy - 110, y1 = (double)vy + colbitmap->h - 91;
    *straight = choose_way(x0, x1, y0, y1, 0, obiects, vx, vy) == STRAIGHT;
    if (*straight)
        return -1;
    int n = index_gather(x0, x1, y0, y1, 0, obiects, gathered, GATHER_CAP);
    return n < 0 ? n : filter_gathered(n, marks_crate);
}

// Paints the crates of `at(k)`, k from n - 1 down to 0 (increasing indices
// with k), each covering only what the higher ones left. A crate on the point
// of the next higher crate lies wholly under it: a run of them (a stack that
// B leaves) paints once.
template <class At>
static void paint_band_from_top(int band, int n, At at)
{
    bool any = false;
    int next_x = 0, next_y = 0;
    const uint64_t *tiles = pix_fill_under_tiles(band);
    bool quick = mark_tiles.valid;
    for (int k = n - 1; k >= 0; k--) {
        const Instance &r = obj[at(k)];
        if (r.type != KIND_CRATE)
            continue;
        int x = (int)r.x, y = (int)r.y;
        if (any && x == next_x && y == next_y)
            continue;
        any = true;
        next_x = x;
        next_y = y;
        // Deep in a crowd nearly every square is hidden already.
        if (quick && colision_mark_hidden(tiles, x, y))
            continue;
        Draw_colision_mask_beneath(band, x, y, r.id);
    }
}

// The same for every record of the store from the top, each crate's whole
// position read from the packed copy; only a record whose spot is HOT_FAR,
// and a square that paints, read the record. A spot equal to the one above
// it is a square wholly under that one.
static void paint_far(int band, int k)
{
    const Instance &r = obj[k];
    if (r.type == KIND_CRATE)
        Draw_colision_mask_beneath(band, (int)r.x, (int)r.y, r.id);
}

// The classes of the pass in progress, and what each band knows hidden.
static HiddenClasses pass_classes;
static HiddenKnown band_known[PIX_MAX_THREADS];
static HiddenCovered band_covered[PIX_MAX_THREADS];

// Stands for no spot: a far spot's y is 0.
static uint32_t no_spot()
{
    const HotSpot none = {HOT_FAR, 1};
    uint32_t s;
    memcpy(&s, &none, sizeof s);
    return s;
}

// The next record down from k, k included, whose square is not known hidden
// (-1 when none is): the crowd's common case, kept free of calls so that
// what it reads stays in registers. A far spot is never known hidden.
// `above` is the last spot passed: one equal to it is a square wholly under
// it.
static inline int next_unknown(const HiddenKnown &known, const uint32_t *spots, int k,
                               uint32_t &above)
{
    const uint16_t *x_class = pass_classes.x_class;
    const uint32_t *y_class = pass_classes.y_class;
    const uint64_t *bits = known.bits;
    for (; k >= 0; k--) {
        uint32_t s = spots[k];
        if (s == above)
            continue;
        above = s;
        unsigned bit = y_class[s >> 16] + x_class[s & 0xFFFF];
        if (!((bits[bit / 64] >> (bit % 64)) & 1))
            return k;
    }
    return -1;
}

static void paint_band_from_top_hot(int band, int n)
{
    const uint64_t *tiles = pix_fill_under_tiles(band);
    HiddenKnown &known = band_known[band];
    const bool memo = pass_classes.valid;
    HiddenCovered &covered = band_covered[band];
    if (memo) {
        hidden_known_clear(known);
        hidden_covered_clear(covered);
    }
    const uint32_t *spots = (const uint32_t *)(const void *)hot_spot;
    uint32_t above = no_spot();
    for (int k = n - 1; k >= 0; k--) {
        if (memo) {
            k = next_unknown(known, spots, k, above);
            if (k < 0)
                break;
        } else {
            if (spots[k] == above)
                continue;
            above = spots[k];
        }
        HotSpot h = hot_spot[k];
        if (h.x == HOT_FAR) {
            paint_far(band, k);
            above = no_spot();
            continue;
        }
        if (memo ? hidden_learn(known, pass_classes, tiles, h.x, h.y)
                 : mark_tiles.valid && colision_mark_hidden(tiles, h.x, h.y))
            continue;
        // The record itself is read only for a square that paints.
        if (memo ? hidden_covered(covered, band, h.x, h.y) : colision_mark_covered(band, h.x, h.y))
            continue;
        Draw_colision_mask_beneath(band, h.x, h.y, obj[k].id);
    }
}

// Every band of the map, one thread to a band where two are set: each band
// reads the whole sequence from the top and paints only its own rows, a
// square wholly in the other band's rows found hidden by the tiles. Nothing
// is listed, so a pass of any size splits.
template <class At>
static void paint_from_top(int n, At at)
{
    if (colision_marks_bands() == 1) {
        paint_band_from_top(0, n, at);
        return;
    }
    auto paint = [&](int b) { paint_band_from_top(b, n, at); };
    pix_threads_split_each(paint);
}

// Every record of a large store, from the top, out of the packed copy.
static void paint_all_from_top_hot(int n)
{
    hidden_classes_start(pass_classes);
    if (colision_marks_bands() == 1) {
        paint_band_from_top_hot(0, n);
        return;
    }
    auto paint = [&](int b) { paint_band_from_top_hot(b, n); };
    pix_threads_split_each(paint);
}

// The same crates painted in increasing order.
static void paint_in_order(int n)
{
    for (int c = 0; c < n; c++) {
        Instance &r = obj[gathered[c]];
        if (c + 1 < n) {
            const Instance &next = obj[gathered[c + 1]];
            if ((int)r.x == (int)next.x && (int)r.y == (int)next.y)
                continue;
        }
        r.colmark();
    }
}

// Every record, in increasing order: the straightforward way.
static void mark_every_record()
{
    for (int i = 0; i < obiects; i++)
        obj[i].colmark();
}

void instance_colision_mark()
{
    if (tick_plain) {
        mark_every_record();
        return;
    }
    bool straight = true;
    int n = gather_marks(&straight);
    if (straight) {
        // Where the squares lie deep, from the top straight through the
        // store, taking every record as a crate for that; otherwise the
        // crates in order.
        if (colision_marks_from_top_begin(obiects, true)) {
            if (obiects >= HOT_MARKS_MIN)
                paint_all_from_top_hot(obiects);
            else
                paint_from_top(obiects, [](int k) { return k; });
            colision_marks_from_top_end();
            return;
        }
        n = 0;
        for (int i = 0; i < obiects; i++)
            if (obj[i].type == KIND_CRATE)
                gathered[n++] = i;
    }
    if (n < 0) {
        mark_every_record();
        return;
    }
    if (colision_marks_from_top_begin(n, true)) {
        paint_from_top(n, [](int k) { return gathered[k]; });
        colision_marks_from_top_end();
    } else {
        paint_in_order(n);
    }
}

// Marking: the crates' squares painted into the collision map, in increasing
// order or, where they lie deep, from the highest index down.
#include "instances/store.h"

#include <allegro.h>
#include <stdint.h>

#include "collision/colmap.h"
#include "collision/kept.h"
#include "instances/hot.h"
#include "instances/index.h"
#include "instances/marks_top.h"
#include "instances/passes.h"
#include "pixels/pixels.h"
#include "render/view.h"
#include "worker/worker.h"

// Only crates whose squares reach the map paint anything. A crate's
// square is fixed by its whole-number position and the view, and the higher
// index wins; so of several crates on one whole point only the highest needs
// painting. Where the squares lie deep, they are painted from the highest
// index down, each covering only what no higher index covers.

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
// through the index (brought up to date by the caller); -1 when it cannot
// serve the view. Where a straight pass over the store is cheaper, nothing is
// gathered and *straight is set.
static int gather_marks(bool *straight)
{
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

// From this many squares painted in increasing order the map's rows split
// into the two bands. A square took about 50 ns on one thread, a wake-up of
// the worker some 30 us: below a thousand squares or so the split saves
// nothing, and this leaves room for a worker whose caches are cold.
enum { SPLIT_MARKS_IN_ORDER = 4096 };

// The same crates painted in increasing order, into one band's rows or (band
// -1) whole.
static void paint_band_in_order(int band, int n)
{
    for (int c = 0; c < n; c++) {
        Instance &r = obj[gathered[c]];
        if (c + 1 < n) {
            const Instance &next = obj[gathered[c + 1]];
            if ((int)r.x == (int)next.x && (int)r.y == (int)next.y)
                continue;
        }
        if (band < 0)
            r.colmark();
        else if (r.type == KIND_CRATE)
            Draw_colision_mask_band(band, (int)r.x, (int)r.y, r.id);
    }
}

static void paint_in_order(int n)
{
    if (n < SPLIT_MARKS_IN_ORDER || pix_threads_planned() < 2 || !colision_marks_in_bands()) {
        paint_band_in_order(-1, n);
        return;
    }
    auto paint = [&](int b) { paint_band_in_order(b, n); };
    pix_threads_split_each(paint);
}

// Every record, in increasing order: the straightforward way.
static void mark_every_record()
{
    for (int i = 0; i < obiects; i++)
        obj[i].colmark();
}

// The crates' squares by the cheapest way the store and the view allow.
static void paint_marks()
{
    bool straight = true;
    int n = gather_marks(&straight);
    if (straight) {
        // Where the squares lie deep, from the top straight through the
        // store, taking every record as a crate for that; otherwise the
        // crates in order.
        if (marks_top(obiects))
            return;
        if (colision_marks_from_top_begin(obiects, true)) {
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

void instance_colision_mark()
{
    if (tick_plain) {
        mark_every_record();
        return;
    }
    // A large store at rest paints what it painted the tick before: the
    // packed copy tells when any record the marks read was written.
    index_current();
    bool keep = false;
    if (hot_kept()) {
        uint64_t generation = hot_marks_generation();
        if (colision_kept_put(generation))
            return;
        keep = colision_kept_begin(generation);
    }
    paint_marks();
    if (keep)
        colision_kept_take();
}

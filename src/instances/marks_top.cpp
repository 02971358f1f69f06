// The marks of a large store from the top. The packed copy holds a crate's
// whole position in four bytes, so a pass over every record reads a ninth of
// what the records would take; a square found hidden by whole tiles is
// remembered by its tiles' class, and one found covered by its point, since
// painting beneath only adds coverage; a record with a spot has its index
// for its id, so that only the records without one are read.
#include "instances/marks_top.h"

#include <stdint.h>
#include <string.h>

#include "collision/colmap.h"
#include "collision/hidden.h"
#include "instances/hot.h"
#include "instances/passes.h"
#include "instances/store.h"
#include "pixels/pixels.h"
#include "worker/worker.h"

enum {
    // From this many records the packed copy is read in place of the store:
    // in a smaller store the records it saves reading stay in the cache.
    TOP_MIN = 32768,
    // From this many records the lower half is found on a thread of its own:
    // in a smaller store much of the lower half still shows, and painting it
    // after the upper half leaves the worker little; the map's rows are split
    // between the threads there instead.
    SHADOW_MIN = 1 << 19,
};

static_assert((int)TOP_MIN >= (int)HOT_FROM, "the marks from the top read the packed copy");

// The share of the records below the split, in SHARE_ONE parts: the upper
// part also paints the map, the lower one only finds what shows, so the
// share that lets both end together lies above a half; each split moves it
// toward that by the two parts' times. Where it lies changes no pixel.
enum { SHARE_ONE = 1024, SHARE_LEAST = 256, SHARE_MOST = 896 };
static int lower_share = SHARE_ONE / 2;

static void balance(int64_t upper_ns, int64_t lower_ns)
{
    if (upper_ns <= 0 || lower_ns <= 0)
        return;
    // A sixteenth of the way to where the two would have taken as long.
    double rate_upper = upper_ns / (double)(SHARE_ONE - lower_share);
    double rate_lower = lower_ns / (double)lower_share;
    double even = SHARE_ONE * rate_upper / (rate_upper + rate_lower);
    int next = lower_share + (int)((even - lower_share) / 16);
    lower_share = next < SHARE_LEAST ? SHARE_LEAST : next > SHARE_MOST ? SHARE_MOST : next;
}

// The classes of the pass in progress, and what each band knows hidden.
static HiddenClasses pass_classes;
static HiddenKnown band_known[PIX_MAX_THREADS];
static HiddenCovered band_covered[PIX_MAX_THREADS];

// One band's walk down its records: painting into the map, or in the shadow
// only covering, listing the records whose squares showed.
struct Scan {
    int band;
    bool shadow;
    int listed;
};

// Stands for no spot: a far spot's y is 0.
static uint32_t no_spot()
{
    const HotSpot none = {HOT_FAR, 1};
    uint32_t s;
    memcpy(&s, &none, sizeof s);
    return s;
}

// Record k's square, of the given id, where it shows.
static void shows(Scan &sc, int k, int id, int x, int y)
{
    if (!sc.shadow)
        Draw_colision_mask_beneath(sc.band, x, y, id);
    else if (colision_mark_shadow(sc.band, x, y))
        gathered[sc.listed++] = k;
}

// Record k, not known hidden: tested, then painted or listed where it shows.
static void visit(Scan &sc, int k)
{
    HotSpot h = hot_spot[k];
    if (h.x == HOT_FAR) {
        const Instance &r = obj[k];
        if (r.type == KIND_CRATE && !colision_mark_covered(sc.band, (int)r.x, (int)r.y))
            shows(sc, k, r.id, (int)r.x, (int)r.y);
        return;
    }
    const uint64_t *tiles = pix_fill_under_tiles(sc.band);
    if (pass_classes.valid) {
        if (hidden_learn(band_known[sc.band], pass_classes, tiles, h.x, h.y) ||
            hidden_covered(band_covered[sc.band], sc.band, h.x, h.y))
            return;
    } else if ((mark_tiles.valid && colision_mark_hidden(tiles, h.x, h.y)) ||
               colision_mark_covered(sc.band, h.x, h.y)) {
        return;
    }
    // A record with a spot has its index for its id.
    shows(sc, k, k, h.x, h.y);
}

// The next record down from k, k included and `from` the last, whose square
// is not known hidden (from - 1 when none is): the crowd's common case, kept
// free of calls so that what it reads stays in registers. A far spot is
// never known hidden. `above` is the last spot passed: one equal to it is a
// square wholly under it.
static inline int next_unknown(const HiddenKnown &known, const uint32_t *spots, int k, int from,
                               uint32_t &above)
{
    const uint16_t *x_class = pass_classes.x_class;
    const uint32_t *y_class = pass_classes.y_class;
    const uint64_t *bits = known.bits;
    for (; k >= from; k--) {
        uint32_t s = spots[k];
        if (s == above)
            continue;
        above = s;
        unsigned bit = y_class[s >> 16] + x_class[s & 0xFFFF];
        if (!((bits[bit / 64] >> (bit % 64)) & 1))
            return k;
    }
    return from - 1;
}

// Records [from, to) from the highest down.
static void scan(Scan &sc, int from, int to)
{
    const uint32_t *spots = (const uint32_t *)(const void *)hot_spot;
    const bool memo = pass_classes.valid;
    if (memo) {
        hidden_known_clear(band_known[sc.band]);
        hidden_known_seed(band_known[sc.band], pass_classes, pix_fill_under_tiles(sc.band));
        hidden_covered_clear(band_covered[sc.band]);
    }
    uint32_t above = no_spot();
    for (int k = to - 1; k >= from; k--) {
        if (memo) {
            k = next_unknown(band_known[sc.band], spots, k, from, above);
            if (k < from)
                break;
        } else if (spots[k] == above) {
            continue;
        }
        above = spots[k];
        visit(sc, k);
        if (hot_spot[k].x == HOT_FAR)
            above = no_spot();
    }
}

bool marks_top(int n)
{
    if (n < TOP_MIN || !hot_kept())
        return false;
    bool shadow = n >= SHADOW_MIN && pix_threads_planned() > 1;
    if (!colision_marks_from_top_begin(n, !shadow))
        return false;
    hidden_classes_start(pass_classes);
    if (shadow && colision_marks_bands() == 1 && colision_marks_shadow_begin()) {
        int middle = (int)((int64_t)n * lower_share / SHARE_ONE);
        Scan upper = {0, false, 0}, lower = {1, true, 0};
        int64_t took[2] = {0, 0};
        auto half = [&](int b) {
            int64_t start = now_ns();
            if (b == 0)
                scan(upper, middle, n);
            else
                scan(lower, 0, middle);
            took[b] = now_ns() - start;
        };
        pix_threads_split_each(half);
        balance(took[0], took[1]);
        // The lower squares that showed, in decreasing order, beneath the
        // upper half's.
        for (int c = 0; c < lower.listed; c++)
            visit(upper, gathered[c]);
    } else if (colision_marks_bands() == 1) {
        Scan one = {0, false, 0};
        scan(one, 0, n);
    } else {
        auto band = [&](int b) {
            Scan sc = {b, false, 0};
            scan(sc, 0, n);
        };
        pix_threads_split_each(band);
    }
    colision_marks_from_top_end();
    return true;
}

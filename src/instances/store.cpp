// The store, creation, the two loops over it and the part of the step that
// every kind shares.
#include "instances/store.h"

#include <allegro.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <cmath>

#include "collision/colmap.h"
#include "instances/index.h"
#include "instances/kinds.h"
#include "memory/reserve.h"
#include "pixels/pixels.h"
#include "pixels/worker.h"
#include "render/view.h"

Instance (&obj)[MAX_INSTANCES] = reserved<Instance[MAX_INSTANCES]>();
int obiects = 0;
int last_created_id = 0;

// False after a creation was refused because the store is full, so that the
// speeds meant for the refused record do not land on the one before it.
static bool last_create_taken = true;

enum {
    // Up to this many records a straight pass over the store costs no more
    // than the index.
    SMALL_STORE = 4096,
    // Most records one gathered pass holds.
    GATHER_CAP = MAX_INSTANCES,
};

// The index is used only while the view lies this near the origin, where
// every sum with it stays exact in double and within int; farther out the
// loops go straight.
static const double VIEW_LIMIT = 1073741824.0; // 2^30
static bool view_indexable(float vx, float vy)
{
    return vx > -VIEW_LIMIT && vx < VIEW_LIMIT && vy > -VIEW_LIMIT && vy < VIEW_LIMIT;
}

void instances_reindex()
{
    index_rebuild();
}

static void index_current()
{
    if (index_filed() != obiects)
        index_rebuild();
}

void instance_create(int type, int x, int y)
{
    int n = obiects;
    if (n >= MAX_INSTANCES) {
        last_create_taken = false;
        return;
    }
    // Speeds and previous positions are kept: a push may have written them
    // before the record was created.
    obj[n].type = type;
    obj[n].x = (float)x;
    obj[n].y = (float)y;
    obj[n].id = n;
    index_file(n);
    last_created_id = n;
    obiects = n + 1;
    last_create_taken = true;
}

void instance_set_xspeed(float v)
{
    if (last_create_taken)
        obj[last_created_id].xspeed = v;
}

void instance_set_yspeed(float v)
{
    if (last_create_taken)
        obj[last_created_id].yspeed = v;
}

// Gathered record indices.
static int (&gathered)[GATHER_CAP] = reserved<int[GATHER_CAP]>();

// Walking a bucket list costs about a cache miss a record, a straight pass
// over the store a fraction of one: gathering pays only while the buckets of
// the area hold less than this share of the records a straight pass visits.
static const int SCAN_SHARE = 6;

enum Way { STRAIGHT, GATHERED };

// How a pass over records [from, to) near the view should find them: through
// the index, or straight through the store.
static Way choose_way(double x0, double x1, double y0, double y1, int from, int to, float vx,
                      float vy)
{
    if (to - from <= SMALL_STORE || !view_indexable(vx, vy))
        return STRAIGHT;
    int candidates = index_candidates(x0, x1, y0, y1);
    if (candidates < 0 || (int64_t)candidates * SCAN_SHARE > to - from)
        return STRAIGHT;
    return GATHERED;
}

// Keeps the entries of gathered[0, n) for which keep() holds; their count.
template <class Keep>
static int filter_gathered(int n, Keep keep)
{
    int k = 0;
    for (int c = 0; c < n; c++)
        if (keep(obj[gathered[c]]))
            gathered[k++] = gathered[c];
    return k;
}

// ---------------------------------------------------------------------------
// Marking. Only crates whose squares reach the map paint anything. A crate's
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

// With two threads the marks are painted in two steps, each split between
// the threads: first each thread files the crates of one half of the records
// under the bands their squares reach (without a branch: every crate is
// written to both lists, and each list's count grows only where it
// belongs); then each thread paints its band from the lists, highest index
// first. A crate left out of a band's list paints none of its rows.
struct MarkSpot {
    int x, y, id;
};
enum { MARK_LIST_CAP = 1 << 21 };
// [half of the records][band]
static MarkSpot (&mark_list)[2][2][MARK_LIST_CAP] = reserved<MarkSpot[2][2][MARK_LIST_CAP]>();
static int mark_listed[2][2];

// Whether the lists hold every crate of n records.
static bool lists_hold(int n)
{
    return n / 2 + 1 <= MARK_LIST_CAP;
}

template <class At>
static void file_half(int half, int n, At at, int split)
{
    int from = half == 0 ? 0 : n / 2, to = half == 0 ? n / 2 : n;
    MarkSpot *l0 = mark_list[half][0], *l1 = mark_list[half][1];
    int n0 = 0, n1 = 0;
    for (int k = from; k < to; k++) {
        const Instance &r = obj[at(k)];
        if (r.type != KIND_CRATE)
            continue;
        int x = (int)r.x, y = (int)r.y;
        unsigned cx = std::min((unsigned)x - (unsigned)mark_tiles.xbase, (unsigned)MARK_COLS - 1);
        unsigned cy = std::min((unsigned)y - (unsigned)mark_tiles.ybase, (unsigned)MARK_ROWS - 1);
        bool on = mark_tiles.cols[cx] != 0;
        const unsigned char *t = mark_tiles.rows[cy];
        MarkSpot s = {x, y, r.id};
        l0[n0] = s;
        l1[n1] = s;
        n0 += on & (t[0] * PIX_TILE_ROWS < split);
        n1 += on & (t[2] * PIX_TILE_ROWS + PIX_TILE_ROWS - 1 >= split);
    }
    mark_listed[half][0] = n0;
    mark_listed[half][1] = n1;
}

static void paint_band_from_lists(int band)
{
    const uint64_t *tiles = pix_fill_under_tiles(band);
    bool any = false;
    int next_x = 0, next_y = 0;
    for (int half = 1; half >= 0; half--) {
        const MarkSpot *l = mark_list[half][band];
        for (int k = mark_listed[half][band] - 1; k >= 0; k--) {
            MarkSpot s = l[k];
            // On the point of the next higher crate of the band: under it.
            if (any && s.x == next_x && s.y == next_y)
                continue;
            any = true;
            next_x = s.x;
            next_y = s.y;
            if (colision_mark_hidden(tiles, s.x, s.y))
                continue;
            Draw_colision_mask_beneath(band, s.x, s.y, s.id);
        }
    }
}

// Every band of the map, one thread to a band where two are set.
template <class At>
static void paint_from_top(int n, At at)
{
    if (colision_marks_bands() == 1) {
        paint_band_from_top(0, n, at);
        return;
    }
    int split = colision_marks_split();
    auto file = [&](int half) { file_half(half, n, at, split); };
    pix_threads_split_each(file);
    auto paint = [&](int b) { paint_band_from_lists(b); };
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
        if (colision_marks_from_top_begin(obiects, lists_hold(obiects))) {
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
    if (colision_marks_from_top_begin(n, lists_hold(n))) {
        paint_from_top(n, [](int k) { return gathered[k]; });
        colision_marks_from_top_end();
    } else {
        paint_in_order(n);
    }
}

// ---------------------------------------------------------------------------
// Stepping.

// The centre lies inside the screen widened by 100 pixels on every side.
static bool in_culling_area(const Instance &r, float vx, float vy)
{
    return (double)r.x + 100 > (double)vx && (double)r.x - 100 < (double)vx + 800 &&
           (double)r.y + 100 > (double)vy && (double)r.y - 100 < (double)vy + 600;
}

// The largest float t for which holds(t) is false, where holds is false
// below some point and true from it on; found from a guess one float at a
// time. False when no finite t lies near the guess.
template <class Holds>
static bool float_threshold(double guess, Holds holds, float *t)
{
    float c = (float)guess;
    for (int k = 0; k < 16 && holds(c); k++)
        c = nextafterf(c, -INFINITY);
    for (int k = 0; k < 16 && !holds(nextafterf(c, INFINITY)); k++)
        c = nextafterf(c, INFINITY);
    *t = c;
    return std::isfinite(c) && !holds(c) && holds(nextafterf(c, INFINITY));
}

// The culling area as four float bounds: for every float x and y,
// in_culling_area holds exactly when x0 < x <= x1 and y0 < y <= y1 (NaN in
// none). False where the view gives no such bounds.
struct CullBounds {
    float x0, x1, y0, y1;
};

static bool cull_bounds(float vx, float vy, CullBounds *b)
{
    double dx = vx, dy = vy;
    return float_threshold(dx - 100, [&](float x) { return (double)x + 100 > dx; }, &b->x0) &&
           float_threshold(dx + 900, [&](float x) { return !((double)x - 100 < dx + 800); },
                           &b->x1) &&
           float_threshold(dy - 100, [&](float y) { return (double)y + 100 > dy; }, &b->y0) &&
           float_threshold(dy + 700, [&](float y) { return !((double)y - 100 < dy + 600); },
                           &b->y1);
}

static bool crate_rests(const Instance &r);
static void step_active(Instance &r);

// Records from i on, each in turn; records created meanwhile come last.
// Each is culled against the view as it stands: the bounds are found again
// whenever a step moves the view.
static void step_from(int i)
{
    for (;;) {
        float vx = view_x, vy = view_y;
        CullBounds b;
        if (!cull_bounds(vx, vy, &b)) {
            for (; i < obiects; i++)
                obj[i].step();
            return;
        }
        for (; i < obiects; i++) {
            Instance &r = obj[i];
            if (!(r.x > b.x0 && r.x <= b.x1 && r.y > b.y0 && r.y <= b.y1))
                continue;
            // A resting crate only draws itself, in its place in the order.
            if (r.type == KIND_CRATE && crate_rests(r)) {
                crate_draw(r);
                continue;
            }
            step_active(r);
            if (view_x != vx || view_y != vy)
                break;
        }
        if (i >= obiects)
            return;
        i++;
    }
}

// Only the records in the culling area are stepped, in increasing order. The
// view moves only in a step (the player's): then the records not yet visited
// are found again for the new view. Records created during the pass follow
// all older ones.
static void step_pass()
{
    if (tick_plain) {
        for (int i = 0; i < obiects; i++)
            obj[i].step();
        return;
    }
    index_current();
    int older = obiects;
    int next = 0;
    for (;;) {
        float vx = view_x, vy = view_y;
        double x0 = (double)vx - 101, x1 = (double)vx + 901;
        double y0 = (double)vy - 101, y1 = (double)vy + 701;
        int n = -1;
        if (choose_way(x0, x1, y0, y1, next, older, vx, vy) == GATHERED)
            n = index_gather(x0, x1, y0, y1, next, older, gathered, GATHER_CAP);
        if (n < 0) {
            // Each record culls itself against the view as it stands.
            step_from(next);
            return;
        }
        n = filter_gathered(n, [&](const Instance &r) { return in_culling_area(r, vx, vy); });
        int c = 0;
        for (; c < n; c++) {
            int i = gathered[c];
            obj[i].step();
            if (view_x != vx || view_y != vy) {
                next = i + 1;
                break;
            }
        }
        if (c == n)
            break;
    }
    step_from(older);
}

void instance_step()
{
    pix_run_open();
    step_pass();
    pix_run_close();
}

void Instance::colmark()
{
    if (type == KIND_CRATE)
        Draw_colision_mask((int)x, (int)y, id);
}

// Same bits: tells +0 from -0 and a NaN from another.
static inline bool same_bits(float a, float b)
{
    uint32_t ua, ub;
    memcpy(&ua, &a, sizeof ua);
    memcpy(&ub, &b, sizeof ub);
    return ua == ub;
}

// A crate whose step would write back every field bit for bit as it is: both
// speeds zero (friction keeps a zero, sign and all, and no probe runs), the
// previous position already the position, and adding the zero speeds to the
// position changing no bit (it would turn -0 into +0).
static bool crate_rests(const Instance &r)
{
    return r.xspeed == 0 && r.yspeed == 0 && same_bits(r.xprevious, r.x) &&
           same_bits(r.yprevious, r.y) && same_bits(r.x + r.xspeed, r.x) &&
           same_bits(r.y + r.yspeed, r.y);
}

// The step of a record inside the culling area that is not a resting crate.
static void step_active(Instance &r)
{
    float x0 = r.x, y0 = r.y;
    r.xprevious = r.x;
    r.yprevious = r.y;
    r.x = r.x + r.xspeed;
    r.y = r.y + r.yspeed;

    switch (r.type) {
    case KIND_CRATE:
        crate_step(r);
        break;
    case KIND_PLAYER:
        player_step(r);
        break;
    case KIND_BULLET:
        bullet_step(r);
        break;
    default:
        break;
    }

    // Only a record of the store is filed.
    uintptr_t offset = (uintptr_t)&r - (uintptr_t)obj;
    if ((r.x != x0 || r.y != y0) && offset < sizeof obj)
        index_refile((int)(offset / sizeof(Instance)));
}

void Instance::step()
{
    // Cull against the view as it stands now. A culled record is frozen.
    if (!in_culling_area(*this, view_x, view_y))
        return;
    // A resting crate only draws itself, in its place in the order.
    if (type == KIND_CRATE && !tick_plain && crate_rests(*this)) {
        crate_draw(*this);
        return;
    }
    step_active(*this);
}

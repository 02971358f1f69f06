// The walk of a large pass. A resting crate (see crate_rests) reads only its
// own record and only draws itself, and its rest is broken only by a push
// from a record stepped before it in the same pass. So the records that must
// be visited in order are the others in the culling area, and the resting
// crates woken ahead of their turn: a pass over the store, split between the
// threads, lists the first and marks the resting ones; the walk steps the
// list merged in increasing order with the woken crates, and hands the
// resting crates between two stepped records to the sprite run as a range,
// drawn from its records when the batch is.
#include "instances/rest.h"

#include <stddef.h>
#include <string.h>

#include <algorithm>

#include "instances/kinds.h"
#include "instances/passes.h"
#include "instances/store.h"
#include "memory/reserve.h"
#include "pixels/pixels.h"
#include "render/sprites.h"
#include "render/view.h"
#include "worker/worker.h"

// Below this many records the pass costs more than it saves: each record is
// culled and tested where it lies.
enum { WALK_MIN = 32768 };

// Per record of the pass: 1 for a resting crate in the culling area, drawn in
// its range; 2 while it is queued, woken by a push; 0 otherwise.
enum { NOT_RESTING = 0, RESTING = 1, QUEUED = 2 };
static unsigned char (&rest_state)[MAX_INSTANCES] = reserved<unsigned char[MAX_INSTANCES]>();
// The other records in the culling area, in increasing order: the gathered
// indices, which the walk's pass does not otherwise use (a tick that steps
// every record of a full store touches them once, not a list more). Read
// through a function: `gathered` is bound while the program starts, perhaps
// after this file's own static data.
static inline int *active() { return gathered; }
// The woken crates still ahead, a heap by index; each is in it once.
static int (&woken)[MAX_INSTANCES] = reserved<int[MAX_INSTANCES]>();
static int woken_n = 0;

// The walk in progress: pushes to records from `walk_at` + 1 to `walk_older`
// - 1 are taken.
static bool walk_open = false;
static int walk_at = 0, walk_older = 0;

static void woken_push(int h)
{
    int k = woken_n++;
    while (k > 0 && woken[(k - 1) / 2] > h) {
        woken[k] = woken[(k - 1) / 2];
        k = (k - 1) / 2;
    }
    woken[k] = h;
}

static int woken_pop()
{
    int top = woken[0], last = woken[--woken_n];
    int k = 0;
    for (;;) {
        int c = 2 * k + 1;
        if (c >= woken_n)
            break;
        if (c + 1 < woken_n && woken[c + 1] < woken[c])
            c++;
        if (woken[c] >= last)
            break;
        woken[k] = woken[c];
        k = c;
    }
    if (woken_n > 0)
        woken[k] = last;
    return top;
}

void rest_woken(int h)
{
    if (walk_open && h > walk_at && h < walk_older && rest_state[h] == RESTING) {
        rest_state[h] = QUEUED;
        woken_push(h);
    }
}

// One pass over records [from, to) for the culling bounds.
struct Pass {
    int from, to, middle;
    CullBounds bounds;
    int listed[2];
    long resting[2];
};

// Half `half` of the pass: its records marked and its others in the culling
// area listed from active()[its first record - from] on. The halves share no
// cache line of rest_state.
static void pass_half(Pass &p, int half)
{
    int lo = half == 0 ? p.from : p.middle, hi = half == 0 ? p.middle : p.to;
    int *list = active() + (lo - p.from);
    const CullBounds b = p.bounds;
    int n = 0;
    long resting = 0;
    for (int i = lo; i < hi; i++) {
        const Instance &r = obj[i];
        bool in = in_bounds(r, b);
        bool rests = in && r.type == KIND_CRATE && crate_rests(r);
        rest_state[i] = rests ? RESTING : NOT_RESTING;
        resting += rests;
        list[n] = i;
        n += in && !rests;
    }
    p.listed[half] = n;
    p.resting[half] = resting;
}

// The pass; how many records it listed, in active()[0, n).
static int rest_pass(int from, int to, const CullBounds &b, long *resting)
{
    Pass p;
    p.from = from;
    p.to = to;
    p.middle = std::max(from, (from + (to - from) / 2) & ~63);
    p.bounds = b;
    auto half = [&](int h) { pass_half(p, h); };
    pix_threads_split_each(half);
    memmove(active() + p.listed[0], active() + (p.middle - from), sizeof(int) * (size_t)p.listed[1]);
    *resting = p.resting[0] + p.resting[1];
    return p.listed[0] + p.listed[1];
}

// The resting crates of records [from, to), in their place in the order.
static void draw_resting(int from, int to, long *left)
{
    if (from >= to)
        return;
    PixRange g;
    g.xy = &obj[0].x;
    g.stride = sizeof(Instance) / sizeof(float);
    g.draw = rest_state;
    g.from = from;
    g.to = to;
    g.count = to - from < *left ? to - from : *left;
    if (Draw_wall_range(g)) {
        *left -= g.count;
        return;
    }
    for (int i = from; i < to; i++)
        if (rest_state[i] == RESTING)
            crate_draw(obj[i]);
}

static_assert(sizeof(Instance) % sizeof(float) == 0 && offsetof(Instance, x) == 0 &&
                  offsetof(Instance, y) == sizeof(float),
              "a range reads x and y as the first two floats of each record");

int rest_walk(int i, int older)
{
    if (older - i < WALK_MIN)
        return i;
    // The records before the first crate (the player, created first) are
    // stepped before the pass: the view they move is the one it culls by.
    for (; i < older && obj[i].type != KIND_CRATE; i++)
        obj[i].step();
    for (;;) {
        float vx = view_x, vy = view_y;
        CullBounds b;
        if (!cull_bounds(vx, vy, &b))
            return i;
        long resting;
        int listed = rest_pass(i, older, b, &resting);
        walk_open = true;
        walk_older = older;
        walk_at = i - 1;
        woken_n = 0;
        int a = 0, drawn_to = i;
        bool moved = false;
        for (;;) {
            int next = a < listed ? active()[a] : older;
            bool from_woken = woken_n > 0 && woken[0] < next;
            if (from_woken)
                next = woken[0];
            draw_resting(drawn_to, next, &resting);
            if (next >= older)
                break;
            if (from_woken) {
                woken_pop();
                rest_state[next] = NOT_RESTING;
            } else {
                a++;
            }
            walk_at = next;
            drawn_to = next + 1;
            Instance &r = obj[next];
            // A push may have left it at rest after all.
            if (r.type == KIND_CRATE && crate_rests(r))
                crate_draw(r);
            else
                step_active(r);
            if (view_x != vx || view_y != vy) {
                moved = true;
                break;
            }
        }
        walk_open = false;
        if (!moved)
            return older;
        // The records not yet visited found again for the new view.
        i = walk_at + 1;
    }
}

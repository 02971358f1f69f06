// The walk of a large pass. A resting crate (see crate_rests) reads only its
// own record and only draws itself, and its rest is broken only by a write
// to it, which the packed copy sees at once. So a block of 64 resting crates
// whose bounds lie in the culling area needs no look at its records: the
// block joins a range of the sprite run, drawn from its records when the
// batch is. Every other record is culled, drawn or stepped in its turn; a
// push to a crate ahead takes its bit away, and its block is then walked one
// record at a time. A block walked so has its bounds made exact again.
#include "instances/rest.h"

#include <stddef.h>

#include "instances/hot.h"
#include "instances/kinds.h"
#include "instances/passes.h"
#include "instances/store.h"
#include "pixels/pixels.h"
#include "render/sprites.h"
#include "render/view.h"

// Below this many records a straight pass is as cheap: each record is culled
// and tested where it lies.
enum { WALK_MIN = 32768 };
static_assert((int)WALK_MIN >= (int)HOT_FROM, "the walk reads the packed copy");

static_assert(sizeof(Instance) % sizeof(float) == 0 && offsetof(Instance, x) == 0 &&
                  offsetof(Instance, y) == sizeof(float),
              "a range reads x and y as the first two floats of each record");
static_assert(sizeof(HotSpot) == 2 * sizeof(int16_t) && offsetof(HotSpot, y) == sizeof(int16_t) &&
                  (int)HOT_FAR == (int)PIX_SPOT_FAR,
              "a range reads the packed copy's spots as pairs");

// The resting crates in the culling area from `from` to `to` - 1, every one
// drawn, in their place in the order.
static void draw_resting(int from, int to)
{
    if (from >= to)
        return;
    PixRange g;
    g.xy = &obj[0].x;
    g.stride = sizeof(Instance) / sizeof(float);
    g.spots = &hot_spot[0].x;
    g.from = from;
    g.to = to;
    g.count = to - from;
    if (Draw_wall_range(g))
        return;
    for (int i = from; i < to; i++)
        crate_draw(obj[i]);
}

static inline bool block_in_bounds(const HotBounds &h, const CullBounds &b)
{
    return h.x0 > b.x0 && h.x1 <= b.x1 && h.y0 > b.y0 && h.y1 <= b.y1;
}

int rest_walk(int i, int older)
{
    if (older - i < WALK_MIN || !hot_kept())
        return i;
    float vx = view_x, vy = view_y;
    CullBounds b;
    if (!cull_bounds(vx, vy, &b))
        return i;
    // The resting crates passed since the last record stepped: [run, i).
    int run = i;
    while (i < older) {
        int block = i / HOT_BLOCK, end = (block + 1) * HOT_BLOCK;
        if (i == block * HOT_BLOCK && end <= older && hot_rests[block] == ~(uint64_t)0 &&
            block_in_bounds(hot_bounds[block], b)) {
            i = end;
            continue;
        }
        if (end > older)
            end = older;
        for (; i < end; i++) {
            Instance &r = obj[i];
            bool in = in_bounds(r, b);
            if (in && hot_rests_at(i))
                continue;
            // Drawn before this record draws, or the view moves.
            draw_resting(run, i);
            run = i + 1;
            if (!in)
                continue;
            step_active(r);
            if (view_x != vx || view_y != vy) {
                vx = view_x;
                vy = view_y;
                if (!cull_bounds(vx, vy, &b))
                    return i + 1;
            }
        }
        if (i == (block + 1) * HOT_BLOCK)
            hot_bounds_exact(block);
    }
    draw_resting(run, older);
    return older;
}

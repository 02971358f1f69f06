// Stepping: the records in the culling area stepped in increasing order,
// found through the index or straight through the store.
#include "instances/store.h"

#include "instances/index.h"
#include "instances/kinds.h"
#include "instances/passes.h"
#include "instances/rest.h"
#include "pixels/pixels.h"
#include "render/view.h"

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
            // Each record culls itself against the view as it stands; a large
            // pass finds its resting crates first.
            step_from(rest_walk(next, older));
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

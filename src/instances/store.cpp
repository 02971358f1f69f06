// The store, creation, the choice of way for the loops and the part of the step
// that every kind shares.
#include "instances/store.h"

#include <stdint.h>

#include <cmath>

#include "collision/colmap.h"
#include "instances/hot.h"
#include "instances/index.h"
#include "instances/kinds.h"
#include "instances/passes.h"
#include "memory/reserve.h"
#include "pixels/pixels.h"
#include "render/view.h"
#include "worker/worker.h"

Instance (&obj)[MAX_INSTANCES] = reserved<Instance[MAX_INSTANCES]>();
int obiects = 0;
int last_created_id = 0;

// False after a creation was refused because the store is full, so that the
// speeds meant for the refused record do not land on the one before it.
static bool last_create_taken = true;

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
    hot_rebuild();
}

void index_current()
{
    if (index_filed() != obiects)
        instances_reindex();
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
    hot_created(n);
    last_created_id = n;
    obiects = n + 1;
    last_create_taken = true;
}

void instance_set_xspeed(float v)
{
    if (last_create_taken) {
        obj[last_created_id].xspeed = v;
        hot_update(last_created_id);
    }
}

void instance_set_yspeed(float v)
{
    if (last_create_taken) {
        obj[last_created_id].yspeed = v;
        hot_update(last_created_id);
    }
}

int (&gathered)[GATHER_CAP] = reserved<int[GATHER_CAP]>();

// Walking a bucket list costs about a cache miss a record, a straight pass
// over the store a fraction of one: gathering pays only while the buckets of
// the area hold less than this share of the records a straight pass visits.
static const int SCAN_SHARE = 6;

// How a pass over records [from, to) near the view should find them: through
// the index, or straight through the store.
Way choose_way(double x0, double x1, double y0, double y1, int from, int to, float vx, float vy)
{
    if (to - from <= SMALL_STORE || !view_indexable(vx, vy))
        return STRAIGHT;
    int candidates = index_candidates(x0, x1, y0, y1);
    if (candidates < 0 || (int64_t)candidates * SCAN_SHARE > to - from)
        return STRAIGHT;
    return GATHERED;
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

bool cull_bounds(float vx, float vy, CullBounds *b)
{
    double dx = vx, dy = vy;
    return float_threshold(dx - 100, [&](float x) { return (double)x + 100 > dx; }, &b->x0) &&
           float_threshold(dx + 900, [&](float x) { return !((double)x - 100 < dx + 800); },
                           &b->x1) &&
           float_threshold(dy - 100, [&](float y) { return (double)y + 100 > dy; }, &b->y0) &&
           float_threshold(dy + 700, [&](float y) { return !((double)y - 100 < dy + 600); },
                           &b->y1);
}

void instance_pushed(int h)
{
    hot_update(h);
}

void Instance::colmark()
{
    if (type == KIND_CRATE)
        Draw_colision_mask((int)x, (int)y, id);
}

// The step of a record inside the culling area that is not a resting crate.
void step_active(Instance &r)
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
    if (offset >= sizeof obj)
        return;
    int i = (int)(offset / sizeof(Instance));
    if (r.x != x0 || r.y != y0)
        index_refile(i);
    hot_update(i);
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

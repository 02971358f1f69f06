// The store, creation, the two loops over it and the part of the step that
// every kind shares.
#include "instances/store.h"

#include <allegro.h>
#include <stdint.h>

#include "collision/colmap.h"
#include "instances/index.h"
#include "instances/kinds.h"
#include "pixels/pixels.h"
#include "render/view.h"

Instance obj[MAX_INSTANCES];
int obiects = 0;
int last_created_id = 0;

// False after a creation was refused because the store is full, so that the
// speeds meant for the refused record do not land on the one before it.
static bool last_create_taken = true;

enum {
    // Up to this many records a straight pass over the store costs no more
    // than the index.
    SMALL_STORE = 4096,
    // Most records one gathered pass holds; beyond it the pass goes straight.
    GATHER_CAP = 1 << 20,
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
static int gathered[GATHER_CAP];

// ---------------------------------------------------------------------------
// Marking. A crate's square is fixed by its whole-number position and the
// view, and the higher index paints last; so of several crates on one whole
// point only the highest needs painting: it covers the others exactly.

static bool square_on_map(const Instance &r)
{
    int l, t, rr, b;
    return colision_mask_rect((int)r.x, (int)r.y, &l, &t, &rr, &b);
}

// Crates gathered into gathered[0, n) in increasing order: paint them, each
// whole point once, by its highest index.
static void paint_gathered(int n)
{
    enum { SEEN = 4096 };
    static struct {
        int x, y;
        unsigned pass;
    } seen[SEEN];
    static unsigned pass = 0;
    if (++pass == 0) {
        for (auto &s : seen)
            s.pass = 0;
        pass = 1;
    }
    for (int c = n - 1; c >= 0; c--) {
        const Instance &r = obj[gathered[c]];
        int x = (int)r.x, y = (int)r.y;
        unsigned slot = ((uint32_t)x * 0x9E3779B1u ^ (uint32_t)y * 0x85EBCA77u) >> 20;
        if (seen[slot].pass == pass && seen[slot].x == x && seen[slot].y == y) {
            gathered[c] = -1;
            continue;
        }
        seen[slot].x = x;
        seen[slot].y = y;
        seen[slot].pass = pass;
    }
    for (int c = 0; c < n; c++)
        if (gathered[c] >= 0)
            obj[gathered[c]].colmark();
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

static bool marks_crate(const Instance &r)
{
    return r.type == KIND_CRATE && square_on_map(r);
}

// The crates whose squares reach the map, in increasing order; -1 when the
// index cannot serve this view.
static int gather_marks()
{
    if (obiects <= SMALL_STORE) {
        int n = 0;
        for (int i = 0; i < obiects; i++)
            if (marks_crate(obj[i]))
                gathered[n++] = i;
        return n;
    }
    float vx = view_x, vy = view_y;
    if (!view_indexable(vx, vy))
        return -1;
    index_current();
    // A square reaches a map w pixels wide only from centres within
    // (view - 109, view + w - 92) across, and likewise down.
    int n = index_gather((double)vx - 110, (double)vx + colbitmap->w - 91, (double)vy - 110,
                         (double)vy + colbitmap->h - 91, 0, obiects, gathered, GATHER_CAP);
    return n < 0 ? n : filter_gathered(n, marks_crate);
}

void instance_colision_mark()
{
    int n = tick_plain ? -1 : gather_marks();
    if (n >= 0) {
        paint_gathered(n);
        return;
    }
    for (int i = 0; i < obiects; i++)
        obj[i].colmark();
}

// ---------------------------------------------------------------------------
// Stepping.

// The centre lies inside the screen widened by 100 pixels on every side.
static bool in_culling_area(const Instance &r, float vx, float vy)
{
    return (double)r.x + 100 > (double)vx && (double)r.x - 100 < (double)vx + 800 &&
           (double)r.y + 100 > (double)vy && (double)r.y - 100 < (double)vy + 600;
}

// The records from index `from` up to `to` in the culling area of the view
// (vx, vy), in increasing order; -1 when the index cannot serve this view.
static int gather_steps(int from, int to, float vx, float vy)
{
    if (!view_indexable(vx, vy))
        return -1;
    int n = index_gather((double)vx - 101, (double)vx + 901, (double)vy - 101, (double)vy + 701,
                         from, to, gathered, GATHER_CAP);
    return n < 0 ? n : filter_gathered(n, [&](const Instance &r) {
        return in_culling_area(r, vx, vy);
    });
}

// Records from i on, each in turn; records created meanwhile come last.
static void step_from(int i)
{
    for (; i < obiects; i++)
        obj[i].step();
}

// Only the records in the culling area are stepped, in increasing order. The
// view moves only in a step (the player's): then the records not yet visited
// are gathered again for the new view. Records created during the pass follow
// all older ones.
static void step_pass()
{
    if (tick_plain || obiects <= SMALL_STORE) {
        step_from(0);
        return;
    }
    index_current();
    int older = obiects;
    int next = 0;
    for (;;) {
        float vx = view_x, vy = view_y;
        int n = gather_steps(next, older, vx, vy);
        if (n < 0) {
            step_from(next);
            return;
        }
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

void Instance::step()
{
    // Cull against the view as it stands now. A culled record is frozen.
    if (!in_culling_area(*this, view_x, view_y))
        return;

    float x0 = x, y0 = y;
    xprevious = x;
    yprevious = y;
    x = x + xspeed;
    y = y + yspeed;

    switch (type) {
    case KIND_CRATE:
        crate_step(*this);
        break;
    case KIND_PLAYER:
        player_step(*this);
        break;
    case KIND_BULLET:
        bullet_step(*this);
        break;
    default:
        break;
    }

    // Only a record of the store is filed.
    uintptr_t offset = (uintptr_t)this - (uintptr_t)obj;
    if ((x != x0 || y != y0) && offset < sizeof obj)
        index_refile((int)(offset / sizeof(Instance)));
}

// The packed copy of the store's hot fields.
#include "instances/hot.h"

#include "instances/passes.h"
#include "memory/reserve.h"

HotSpot (&hot_spot)[MAX_INSTANCES] = reserved<HotSpot[MAX_INSTANCES]>();
uint64_t (&hot_rests)[HOT_BLOCKS] = reserved<uint64_t[HOT_BLOCKS]>();
HotBounds (&hot_bounds)[HOT_BLOCKS] = reserved<HotBounds[HOT_BLOCKS]>();

static bool kept = false;
static uint64_t generation = 0;

bool hot_kept()
{
    return kept;
}

uint64_t hot_marks_generation()
{
    return generation;
}

static inline bool fits(float v)
{
    return v > -32768.0f && v < 32768.0f;
}

// The bounds widened to take v: a NaN replaces the bound and stays.
static inline void widen(float &lo, float &hi, float v)
{
    if (lo == lo && !(v >= lo))
        lo = v;
    if (hi == hi && !(v <= hi))
        hi = v;
}

// `created`: record i is new, and what it held before painted nothing.
static inline void copy_spot(int i, const Instance &r, bool created)
{
    HotSpot s;
    if (r.type == KIND_CRATE && r.id == i && fits(r.x) && fits(r.y)) {
        s.x = (int16_t)(int)r.x;
        s.y = (int16_t)(int)r.y;
    } else {
        s.x = HOT_FAR;
        s.y = 0;
    }
    // A crate without a spot is read from its record, which may have moved;
    // no other kind paints, and no record changes between a crate and another
    // kind.
    bool crate = r.type == KIND_CRATE;
    if (created ? crate : s.x != hot_spot[i].x || s.y != hot_spot[i].y || (s.x == HOT_FAR && crate))
        generation++;
    hot_spot[i] = s;
}

static inline void copy_rest(int i, const Instance &r)
{
    uint64_t bit = (uint64_t)1 << (i % HOT_BLOCK);
    uint64_t &w = hot_rests[i / HOT_BLOCK];
    if (r.type == KIND_CRATE && crate_rests(r))
        w |= bit;
    else
        w &= ~bit;
}

static void update(int i, bool created)
{
    if (!kept || i < 0 || i >= MAX_INSTANCES)
        return;
    const Instance &r = obj[i];
    copy_spot(i, r, created);
    copy_rest(i, r);
    HotBounds &b = hot_bounds[i / HOT_BLOCK];
    widen(b.x0, b.x1, r.x);
    widen(b.y0, b.y1, r.y);
}

void hot_update(int i)
{
    update(i, false);
}

// Records [0, n) copied anew.
static void copy_all(int n)
{
    kept = true;
    generation++;
    for (int i = 0; i < n; i++) {
        if (i % HOT_BLOCK == 0)
            hot_bounds[i / HOT_BLOCK] = {obj[i].x, obj[i].x, obj[i].y, obj[i].y};
        hot_update(i);
    }
}

void hot_created(int i)
{
    if (!kept) {
        if (i + 1 >= HOT_FROM)
            copy_all(i + 1);
        return;
    }
    if (i % HOT_BLOCK == 0) {
        const Instance &r = obj[i];
        hot_bounds[i / HOT_BLOCK] = {r.x, r.x, r.y, r.y};
    }
    update(i, true);
}

void hot_bounds_exact(int b)
{
    const Instance *r = &obj[b * HOT_BLOCK];
    HotBounds n = {r[0].x, r[0].x, r[0].y, r[0].y};
    for (int j = 1; j < HOT_BLOCK; j++) {
        widen(n.x0, n.x1, r[j].x);
        widen(n.y0, n.y1, r[j].y);
    }
    hot_bounds[b] = n;
}

void hot_rebuild()
{
    int n = obiects < MAX_INSTANCES ? obiects : MAX_INSTANCES;
    kept = false;
    generation++;
    if (n >= HOT_FROM)
        copy_all(n);
}

// What the loops over the store share: the gathered indices, the choice
// between the index and a straight pass, the culling area and the part of the
// step every kind shares.
//
// Owned by the store's own files (store, marks, step); nothing else includes
// it.
#ifndef TARVELLO_PASSES_H
#define TARVELLO_PASSES_H

#include <stdint.h>
#include <string.h>

#include "instances/store.h"

enum {
    // Up to this many records a straight pass over the store costs no more
    // than the index.
    SMALL_STORE = 4096,
    // Most records one gathered pass holds.
    GATHER_CAP = MAX_INSTANCES,
};

// Gathered record indices.
extern int (&gathered)[GATHER_CAP];

// Files the records anew when obiects was written directly.
void index_current();

enum Way { STRAIGHT, GATHERED };

// How a pass over records [from, to) near the view should find them: through
// the index, or straight through the store.
Way choose_way(double x0, double x1, double y0, double y1, int from, int to, float vx, float vy);

// Keeps the entries of gathered[0, n) for which keep() holds; their count.
template <class Keep>
inline int filter_gathered(int n, Keep keep)
{
    int k = 0;
    for (int c = 0; c < n; c++)
        if (keep(obj[gathered[c]]))
            gathered[k++] = gathered[c];
    return k;
}

// The centre lies inside the screen widened by 100 pixels on every side.
inline bool in_culling_area(const Instance &r, float vx, float vy)
{
    return (double)r.x + 100 > (double)vx && (double)r.x - 100 < (double)vx + 800 &&
           (double)r.y + 100 > (double)vy && (double)r.y - 100 < (double)vy + 600;
}

// The culling area as four float bounds: for every float x and y,
// in_culling_area holds exactly when x0 < x <= x1 and y0 < y <= y1 (NaN in
// none). False where the view gives no such bounds.
struct CullBounds {
    float x0, x1, y0, y1;
};
bool cull_bounds(float vx, float vy, CullBounds *b);

inline bool in_bounds(const Instance &r, const CullBounds &b)
{
    return r.x > b.x0 && r.x <= b.x1 && r.y > b.y0 && r.y <= b.y1;
}

// Same bits: tells +0 from -0 and a NaN from another.
inline bool same_bits(float a, float b)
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
inline bool crate_rests(const Instance &r)
{
    return r.xspeed == 0 && r.yspeed == 0 && same_bits(r.xprevious, r.x) &&
           same_bits(r.yprevious, r.y) && same_bits(r.x + r.xspeed, r.x) &&
           same_bits(r.y + r.yspeed, r.y);
}

// The step of a record inside the culling area that is not a resting crate.
void step_active(Instance &r);

#endif

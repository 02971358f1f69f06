// The generator's fixed-seed random numbers and its colour mixing.
#include "paint.h"

#include <allegro.h>

// xorshift32: tiny, and the same sequence on every platform.
static uint32_t rng_state = 0x7a3c91e5u;

static uint32_t rng_next()
{
    uint32_t x = rng_state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    rng_state = x;
    return x;
}

double rng_unit() { return (rng_next() >> 8) * (1.0 / 16777216.0); }

int rng_range(int lo, int hi) { return lo + (int)(rng_unit() * (hi - lo + 1)); }

int clamp255(double v)
{
    if (v < 0)
        return 0;
    if (v > 255)
        return 255;
    return (int)(v + 0.5);
}

Rgb mix(Rgb a, Rgb b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb shade(Rgb c, double f) { return {c.r * f, c.g * f, c.b * f}; }

int colour(Rgb c) { return makecol(clamp255(c.r), clamp255(c.g), clamp255(c.b)); }

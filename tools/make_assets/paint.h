// What every image of the generator is painted with: the fixed-seed
// generator all its randomness comes from, and colours mixed as doubles and
// rounded to the library's colours at the end.
#ifndef TARVELLO_ASSETS_PAINT_H
#define TARVELLO_ASSETS_PAINT_H

#include <stdint.h>

// Uniform in [0, 1).
double rng_unit();
// Uniform integer in [lo, hi].
int rng_range(int lo, int hi);

int clamp255(double v);

struct Rgb {
    double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t);
Rgb shade(Rgb c, double f);
int colour(Rgb c);

const int MASK_R = 255, MASK_G = 0, MASK_B = 255;

#endif

// Angle and vector helpers. All arithmetic is done in double and rounded to
// float only on return.
#include "geometry/geometry.h"

#include <cmath>

float degtorad(float deg)
{
    return (float)((double)deg * 3.14 / 180.0);
}

float point_direction(float x1, float y1, float x2, float y2)
{
    double dy = (double)y2 - (double)y1;
    double dx = (double)x2 - (double)x1;
    return (float)(std::atan2(dy, dx) / 3.14 * 180.0);
}

float point_distance(float x1, float y1, float x2, float y2)
{
    double dx = (double)x2 - (double)x1;
    double dy = (double)y2 - (double)y1;
    return (float)std::sqrt(dx * dx + dy * dy);
}

float lengthdir_x(float length, float direction)
{
    float r = degtorad(direction);
    return (float)(std::cos((double)r) * (double)length);
}

float lengthdir_y(float length, float direction)
{
    float r = degtorad(direction);
    return (float)(std::sin((double)r) * (double)length);
}

// Ordered comparisons only: a signed zero or a NaN comes back unchanged.
float sign_x(float v)
{
    if (v > 0)
        return 1;
    if (v < 0)
        return -1;
    return v;
}

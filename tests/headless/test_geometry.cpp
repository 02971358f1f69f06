// Angle and vector helpers: the game's degrees (3.14, not pi), float results
// computed in double, and the values that the rest of the world relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "geometry/geometry.h"

namespace {

struct Value {
    const char *name;
    std::function<float()> got;
    double want;
    // Half a unit of the last digit given, or a few float steps where the
    // value is a whole number.
    double tolerance;
};

void PrintTo(const Value &v, std::ostream *os) { *os << v.name; }

class GeometryValue : public ::testing::TestWithParam<Value> {};

TEST_P(GeometryValue, MatchesToItsDigits)
{
    const Value &v = GetParam();
    EXPECT_NEAR(v.got(), v.want, v.tolerance);
}

// A direction handed back to lengthdir with the distance reproduces the
// vector between the two points.
float back_x(float x2, float y2, float length)
{
    return lengthdir_x(length, point_direction(0, 0, x2, y2));
}
float back_y(float x2, float y2, float length)
{
    return lengthdir_y(length, point_direction(0, 0, x2, y2));
}

const Value values[] = {
    {"direction_right", [] { return point_direction(0, 0, 1, 0); }, 0, 0},
    {"direction_down", [] { return point_direction(0, 0, 0, 1); }, 90.04565, 5e-6},
    {"direction_up", [] { return point_direction(0, 0, 0, -1); }, -90.04565, 5e-6},
    {"direction_left", [] { return point_direction(0, 0, -1, 0); }, 180.0913, 5e-5},
    // Only a dy of -0 reaches the negative end of the range.
    {"direction_left_negative_zero_dy", [] { return point_direction(0, 0, -1, -0.0f); },
     -180.0913, 5e-5},
    {"direction_diagonal", [] { return point_direction(0, 0, 1, 1); }, 45.02282, 5e-6},
    {"direction_3_4", [] { return point_direction(0, 0, 3, 4); }, 53.15705, 5e-6},
    {"direction_equal_points", [] { return point_direction(7.5f, -3, 7.5f, -3); }, 0, 0},
    {"distance_3_4", [] { return point_distance(0, 0, 3, 4); }, 5, 0},
    {"distance_offset", [] { return point_distance(10, 20, 13, 16); }, 5, 0},
    {"back_3_4_x", [] { return back_x(3, 4, 5); }, 3, 2e-6},
    {"back_3_4_y", [] { return back_y(3, 4, 5); }, 4, 2e-6},
    {"back_down_x", [] { return back_x(0, 1, 1); }, 0.000000075, 1e-9},
    {"back_down_y", [] { return back_y(0, 1, 1); }, 1, 1e-7},
    {"lengthdir_x_1_0", [] { return lengthdir_x(1, 0); }, 1, 0},
    {"lengthdir_y_1_0", [] { return lengthdir_y(1, 0); }, 0, 0},
    // A literal 90 is not quite vertical; the radians are rounded to float
    // before the cosine (in double they would give 0.0183155).
    {"lengthdir_x_23_90", [] { return lengthdir_x(23, 90); }, 0.018314, 5e-7},
    {"lengthdir_y_23_90", [] { return lengthdir_y(23, 90); }, 22.999992, 2e-6},
    {"lengthdir_x_1_90", [] { return lengthdir_x(1, 90); }, 0.00079627, 5e-9},
    {"lengthdir_y_1_90", [] { return lengthdir_y(1, 90); }, 0.9999997, 5e-8},
    {"lengthdir_x_1_180", [] { return lengthdir_x(1, 180); }, -0.9999987, 5e-8},
    {"lengthdir_y_1_180", [] { return lengthdir_y(1, 180); }, 0.0015925, 5e-8},
};

INSTANTIATE_TEST_SUITE_P(Geometry, GeometryValue, ::testing::ValuesIn(values),
                         [](const ::testing::TestParamInfo<Value> &i) { return i.param.name; });

TEST(Geometry, DegreesToRadiansUses314)
{
    // Exactly the float nearest 3.14 and 1.57, not pi and pi / 2.
    EXPECT_EQ(degtorad(180), 3.14f);
    EXPECT_EQ(degtorad(90), 1.57f);
    EXPECT_EQ(degtorad(0), 0.0f);
    EXPECT_EQ(degtorad(-180), -3.14f);
}

TEST(Geometry, SignKeepsZerosAndNaN)
{
    EXPECT_EQ(sign_x(2.5f), 1.0f);
    EXPECT_EQ(sign_x(-0.001f), -1.0f);
    EXPECT_EQ(sign_x(std::numeric_limits<float>::infinity()), 1.0f);

    float pz = sign_x(0.0f);
    EXPECT_EQ(pz, 0.0f);
    EXPECT_FALSE(std::signbit(pz));

    float nz = sign_x(-0.0f);
    EXPECT_EQ(nz, 0.0f);
    EXPECT_TRUE(std::signbit(nz));

    EXPECT_TRUE(std::isnan(sign_x(std::numeric_limits<float>::quiet_NaN())));
}

} // namespace

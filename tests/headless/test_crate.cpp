// Crates: friction, the corner probes and their order, the hand-over of half
// the speed, the step back, and the map's edge as an obstacle.
#include "harness.h"

#include <cmath>

#include "app/lifecycle.h"
#include "collision/colmap.h"
#include "instances/store.h"
#include "render/display.h"
#include "render/view.h"

namespace {

int make_crate(float x, float y, float xspeed = 0, float yspeed = 0)
{
    return create_record(KIND_CRATE, x, y, xspeed, yspeed);
}

// Index 0 reads back as nothing, so tests that need a crate to be found
// put something else there first.
void take_index_0() { instance_create(KIND_CRATE, -100000, -100000); }

class Crate : public World {};

TEST_F(Crate, FrictionSlowsBothAxesBy07InDouble)
{
    int c = make_crate(300, 300, 3, -3);
    const double moves[] = {3, 2.1, 1.47, 1.029};
    float v = 3, v_single = 3;
    for (int t = 1; t <= 40; t++) {
        float x = obj[c].x, y = obj[c].y;
        run_ticks(1);
        // Moved by the speed it had at the start of the step.
        ASSERT_EQ(obj[c].x, x + v) << "tick " << t;
        ASSERT_EQ(obj[c].y, y - v) << "tick " << t;
        if (t <= 4) {
            EXPECT_NEAR(obj[c].x - x, moves[t - 1], 1e-4) << "tick " << t;
            EXPECT_NEAR(obj[c].y - y, -moves[t - 1], 1e-4) << "tick " << t;
        }
        v = (float)(v * 0.7);
        v_single = v_single * 0.7f;
        ASSERT_EQ(obj[c].xspeed, v) << "tick " << t;
        ASSERT_EQ(obj[c].yspeed, -v) << "tick " << t;
    }
    EXPECT_NE(v, v_single);
    EXPECT_NEAR(obj[c].x, 310, 0.001);
    EXPECT_NEAR(obj[c].y, 290, 0.001);
}

// A crate next to the map's edge has its probes outside the map, where every
// query would answer 65280; only a non-zero speed may ask.
TEST_F(Crate, OnlyANonZeroSpeedProbes)
{
    struct Case {
        const char *name;
        float xspeed, yspeed;
        float x_after, y_after;
        float edge_xspeed, edge_yspeed; // record 65280 afterwards
    };
    const Case cases[] = {
        {"at rest", 0, 0, -95, -95, 5, 5},
        {"negative zero", -0.0f, -0.0f, -95, -95, 5, 5},
        {"moving left", -1, 0, -95, -95, (float)(-1 * 0.7) / 2, 5},
        {"moving up", 0, -1, -95, -95, 5, (float)(-1 * 0.7) / 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset_world();
        obj[COLISION_OUTSIDE].xspeed = 5;
        obj[COLISION_OUTSIDE].yspeed = 5;
        int k = make_crate(-95, -95, c.xspeed, c.yspeed);
        run_ticks(1);
        EXPECT_EQ(obj[k].x, c.x_after);
        EXPECT_EQ(obj[k].y, c.y_after);
        EXPECT_EQ(obj[COLISION_OUTSIDE].xspeed, c.edge_xspeed);
        EXPECT_EQ(obj[COLISION_OUTSIDE].yspeed, c.edge_yspeed);
    }
}

// The mover is created last; receivers have lower indices, so they have
// already stepped in this tick and keep exactly what they were handed.
TEST_F(Crate, LeadingCornersAreProbedUpperOrLeftFirst)
{
    struct Case {
        const char *name;
        float vx, vy;
        float first_x, first_y;   // crate on the corner probed first
        float second_x, second_y; // crate on the other corner
        bool with_first, with_second;
        int receiver; // 1 first, 2 second
    };
    const Case cases[] = {
        {"right, both corners", 10, 0, 125, 85, 125, 115, true, true, 1},
        {"right, lower corner only", 10, 0, 125, 85, 125, 115, false, true, 2},
        {"left, both corners", -10, 0, 75, 85, 75, 115, true, true, 1},
        {"down, both corners", 0, 10, 85, 125, 115, 125, true, true, 1},
        {"down, right corner only", 0, 10, 85, 125, 115, 125, false, true, 2},
        {"up, both corners", 0, -10, 85, 75, 115, 75, true, true, 1},
        {"up, right corner only", 0, -10, 85, 75, 115, 75, false, true, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset_world();
        take_index_0();
        int first = make_crate(c.with_first ? c.first_x : -100000, c.first_y);
        int second = make_crate(c.with_second ? c.second_x : -100000, c.second_y);
        int mover = make_crate(100, 100, c.vx, c.vy);
        run_ticks(1);

        const float half_x = (float)(c.vx * 0.7) / 2, half_y = (float)(c.vy * 0.7) / 2;
        int got = c.receiver == 1 ? first : second;
        int missed = c.receiver == 1 ? second : first;
        EXPECT_EQ(obj[got].xspeed, half_x);
        EXPECT_EQ(obj[got].yspeed, half_y);
        EXPECT_EQ(obj[missed].xspeed, 0.0f);
        EXPECT_EQ(obj[missed].yspeed, 0.0f);
        EXPECT_EQ(obj[mover].xspeed, half_x);
        EXPECT_EQ(obj[mover].yspeed, half_y);
        EXPECT_EQ(obj[mover].x, 100.0f);
        EXPECT_EQ(obj[mover].y, 100.0f);
    }
}

TEST_F(Crate, AHitStepsBackOnItsOwnAxisOnly)
{
    struct Case {
        const char *name;
        float vx, vy, other_x, other_y;
        bool along_x;
    };
    const Case cases[] = {
        {"hit along x while moving down", 10, 2, 125, 95, true},
        {"hit along y while moving right", 2, 10, 95, 125, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset_world();
        take_index_0();
        int other = make_crate(c.other_x, c.other_y);
        int mover = make_crate(100, 100, c.vx, c.vy);
        run_ticks(1);

        const float hit_half = (float)((c.along_x ? c.vx : c.vy) * 0.7) / 2;
        const float free_speed = (float)((c.along_x ? c.vy : c.vx) * 0.7);
        const float free_pos = 100 + (c.along_x ? c.vy : c.vx);
        const Instance &m = obj[mover];
        EXPECT_EQ(c.along_x ? m.x : m.y, 100.0f);
        EXPECT_EQ(c.along_x ? m.y : m.x, free_pos);
        EXPECT_EQ(c.along_x ? m.xspeed : m.yspeed, hit_half);
        EXPECT_EQ(c.along_x ? m.yspeed : m.xspeed, free_speed);
        const Instance &o = obj[other];
        EXPECT_EQ(c.along_x ? o.xspeed : o.yspeed, hit_half);
        EXPECT_EQ(c.along_x ? o.yspeed : o.xspeed, 0.0f);
        // It had stepped already; it moves with the new speed next tick.
        EXPECT_EQ(o.x, c.other_x);
        EXPECT_EQ(o.y, c.other_y);
        run_ticks(1);
        EXPECT_EQ(c.along_x ? o.x : o.y, (c.along_x ? c.other_x : c.other_y) + hit_half);
    }
}

// The probes lie 8 out on both axes, the marks reach 7: crates on the same
// whole-number row pass each other's marks one pixel above and below.
TEST_F(Crate, WholeNumberOffsetsOf1To15AcrossTheMotionCanStop)
{
    const int offsets[] = {-16, -15, -1, 0, 1, 15, 16};
    for (int along_x = 0; along_x <= 1; along_x++) {
        for (int d : offsets) {
            SCOPED_TRACE(::testing::Message() << (along_x ? "along x" : "along y") << ", offset " << d);
            reset_world();
            take_index_0();
            // Fractions that keep the whole numbers 100 and 100 + d apart.
            const float across = 100.7f, other_across = 100 + d + 0.2f;
            int other = along_x ? make_crate(125, other_across) : make_crate(other_across, 125);
            int mover = along_x ? make_crate(100, across, 10, 0) : make_crate(across, 100, 0, 10);
            run_ticks(1);
            bool hit = (d >= 1 && d <= 15) || (d <= -1 && d >= -15);
            float pos = along_x ? obj[mover].x : obj[mover].y;
            float got = along_x ? obj[other].xspeed : obj[other].yspeed;
            EXPECT_EQ(pos, hit ? 100.0f : 110.0f);
            EXPECT_EQ(got, hit ? (float)(10 * 0.7) / 2 : 0.0f);
        }
    }
}

// The marks are painted with the view of the previous tick and probed with
// the view the player has just set: walking right 3 pixels a tick, a mark is
// found 3 pixels further right than its crate was painted.
TEST_F(Crate, MarksAreFoundShiftedByTheViewsMovementInTheTick)
{
    struct Case {
        bool walking;
        float mover_x; // its probe lands 18 pixels on, after a move of 10
        bool hit;
    };
    const Case cases[] = {
        {false, 276, true},  // probe at 294: inside 293..307
        {true, 276, false},  // the mark now answers at 296..310
        {false, 291, false}, // probe at 309
        {true, 291, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.walking ? "walking" : "standing") << ", from " << c.mover_x);
        reset_world();
        instance_create(KIND_PLAYER, 200, 200);
        if (c.walking) {
            obj[0].xspeed = 3;
            key[KEY_D] = 1;
        }
        run_ticks(1);
        int other = make_crate(300, 300);
        int mover = make_crate(c.mover_x, 290, 10, 0);
        float view_before = view_x;
        run_ticks(1);
        ASSERT_EQ(view_x - view_before, c.walking ? 3.0f : 0.0f);
        EXPECT_EQ(obj[mover].x, c.hit ? c.mover_x : c.mover_x + 10);
        EXPECT_EQ(obj[other].xspeed, c.hit ? (float)(10 * 0.7) / 2 : 0.0f);
    }
}

TEST_F(Crate, TheMapsEdgeStopsACrateAndRecord65280TakesHalf)
{
    struct Case {
        const char *name;
        float x, y, vx, vy;
    };
    const Case cases[] = {
        {"right", 890, 300, 5, 0},
        {"left", -90, 300, -5, 0},
        {"top", 300, -90, 0, -5},
        {"bottom", 300, 690, 0, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset_world();
        int k = make_crate(c.x, c.y, c.vx, c.vy);
        run_ticks(1);
        EXPECT_EQ(obj[k].x, c.x);
        EXPECT_EQ(obj[k].y, c.y);
        EXPECT_EQ(obj[COLISION_OUTSIDE].xspeed, (float)(c.vx * 0.7) / 2);
        EXPECT_EQ(obj[COLISION_OUTSIDE].yspeed, (float)(c.vy * 0.7) / 2);
        EXPECT_EQ(obj[k].xspeed, (float)(c.vx * 0.7) / 2);
        EXPECT_EQ(obj[k].yspeed, (float)(c.vy * 0.7) / 2);
        // It keeps pressing against the edge: whenever its leading probe
        // would leave the map it is stepped back, and the edge takes half
        // again.
        const float first_push = c.vx != 0 ? obj[COLISION_OUTSIDE].xspeed : obj[COLISION_OUTSIDE].yspeed;
        for (int t = 0; t < 60; t++) {
            run_ticks(1);
            const Instance &m = obj[k];
            int column = (int)(m.x + (c.vx > 0 ? 8 : c.vx < 0 ? -8 : 0)) + 100;
            int row = (int)(m.y + (c.vy > 0 ? 8 : c.vy < 0 ? -8 : 0)) + 100;
            ASSERT_TRUE(column >= 0 && column < 1000 && row >= 0 && row < 800) << "tick " << t;
        }
        EXPECT_NE(c.vx != 0 ? obj[COLISION_OUTSIDE].xspeed : obj[COLISION_OUTSIDE].yspeed, first_push);
    }
}

} // namespace

// Bullets: the march over the path just flown, the push on the first record
// found, the burst of sparks, and what a spent bullet still does.
#include "harness.h"

#include <cmath>

#include "app/lifecycle.h"
#include "collision/colmap.h"
#include "geometry/geometry.h"
#include "instances/store.h"
#include "particles/particles.h"
#include "render/display.h"

namespace {

int make(int kind, float x, float y, float xspeed = 0, float yspeed = 0)
{
    return create_record(kind, x, y, xspeed, yspeed);
}

int make_crate(float x, float y) { return make(KIND_CRATE, x, y); }
int make_bullet(float x, float y, float vx, float vy) { return make(KIND_BULLET, x, y, vx, vy); }

// Index 0 reads back as nothing: keep it away from the crates under test.
void take_index_0() { make(KIND_SPENT_BULLET, -100000, -100000); }

bool any_yellow(BITMAP *b, int x0, int y0, int x1, int y1)
{
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            if (rgb_at(b, x, y) == Rgb{255, 255, 0})
                return true;
    return false;
}

class Bullet : public World {};

TEST_F(Bullet, BurstOf20SparksAtTheNewPosition)
{
    const int speeds[20] = {12, 7, 16, 10, 9, 16, 8, 10, 16, 7, 12, 15, 7, 14, 14, 7, 15, 12, 7, 16};
    struct Case {
        const char *name;
        float dir;
        float crate_x, crate_y;
        int first_direction; // of spark 0; spark j has this + j
    };
    const Case cases[] = {
        {"along +x", 0, 110, 100, -190},
        // -144.5 truncates toward zero.
        {"at 45.5 degrees", 45.5f, 108, 108, -144},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset_world();
        take_index_0();
        int crate = make_crate(c.crate_x, c.crate_y);
        int b = make_bullet(100, 100, lengthdir_x(23, c.dir), lengthdir_y(23, c.dir));
        run_ticks(1);

        ASSERT_EQ(obj[b].type, KIND_SPENT_BULLET);
        EXPECT_NEAR(point_direction(100, 100, obj[b].x, obj[b].y), c.dir, 1e-3);
        EXPECT_NEAR(obj[crate].xspeed, 3 * std::cos(c.dir * 3.14 / 180), 1e-5);
        EXPECT_NEAR(obj[crate].yspeed, 3 * std::sin(c.dir * 3.14 / 180), 1e-5);
        ASSERT_EQ(particles, 20);
        for (int j = 0; j < 20; j++) {
            SCOPED_TRACE(j);
            EXPECT_TRUE(particle_exist[j]);
            EXPECT_EQ(p[j].x, (float)(int)obj[b].x);
            EXPECT_EQ(p[j].y, (float)(int)obj[b].y);
            EXPECT_EQ(p[j].alpha, 255.0f);
            EXPECT_EQ(p[j].xspeed, lengthdir_x((float)speeds[j], (float)(c.first_direction + j)));
            EXPECT_EQ(p[j].yspeed, lengthdir_y((float)speeds[j], (float)(c.first_direction + j)));
            EXPECT_NEAR(std::hypot(p[j].xspeed, p[j].yspeed), speeds[j], 1e-4);
        }
    }
}

// A bullet moving d pixels samples the map at 0, 2, ... below d from where
// it was; the point it arrives at is not sampled.
TEST_F(Bullet, TheMarchSamplesEveryTwoPixelsBelowTheDistance)
{
    struct Case {
        const char *name;
        float speed;
        float crate_x; // square from crate_x - 7 to crate_x + 7
        bool hit;
    };
    const Case cases[] = {
        {"square ends just before the start", 23, 92, false},
        {"square ends on the start", 23, 93, true},
        {"only sample 22 reaches it", 23, 129, true},
        {"only the new position would", 23, 130, false},
        {"22 pixels: sample 20 reaches it", 22, 127, true},
        {"22 pixels: sample 22 is not taken", 22, 129, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset_world();
        take_index_0();
        int crate = make_crate(c.crate_x, 100);
        int b = make_bullet(100, 100, c.speed, 0);
        run_ticks(1);
        EXPECT_EQ(obj[b].x, 100 + c.speed);
        if (c.hit) {
            EXPECT_EQ(obj[b].type, KIND_SPENT_BULLET);
            EXPECT_EQ(obj[crate].xspeed, 3.0f);
            EXPECT_EQ(particles, 20);
            EXPECT_FALSE(any_yellow(screen, 90, 90, 140, 110));
        } else {
            EXPECT_EQ(obj[b].type, KIND_BULLET);
            EXPECT_EQ(obj[crate].xspeed, 0.0f);
            EXPECT_EQ(particles, 0);
            // The streak, drawn over the crate's sprite.
            EXPECT_EQ(rgb_at(screen, 110, 100), (Rgb{255, 255, 0}));
        }
    }
}

TEST_F(Bullet, OnlyTheFirstRecordAlongThePathIsPushed)
{
    for (int near_first = 0; near_first <= 1; near_first++) {
        SCOPED_TRACE(near_first ? "near crate has the lower index" : "near crate has the higher index");
        reset_world();
        take_index_0();
        int near_crate, far_crate;
        if (near_first) {
            near_crate = make_crate(108, 100);
            far_crate = make_crate(123, 100);
        } else {
            far_crate = make_crate(123, 100);
            near_crate = make_crate(108, 100);
        }
        make_bullet(100, 100, 23, 0);
        run_ticks(1);
        EXPECT_EQ(obj[near_crate].xspeed, 3.0f);
        EXPECT_EQ(obj[far_crate].xspeed, 0.0f);
        EXPECT_EQ(particles, 20);
    }
}

TEST_F(Bullet, PushesAddUp)
{
    take_index_0();
    int crate = make_crate(125, 100);
    make_bullet(100, 100, 23, 0);
    make_bullet(100, 101, 23, 0);
    run_ticks(1);
    EXPECT_EQ(obj[crate].xspeed, 6.0f);
    EXPECT_EQ(obj[crate].yspeed, 0.0f);
    EXPECT_EQ(particles, 40);

    // A third, from below, adds its own push on both axes.
    const float up = -80;
    make_bullet(125, 125, lengthdir_x(23, up), lengthdir_y(23, up));
    float xs = obj[crate].xspeed, ys = obj[crate].yspeed;
    instance_colision_mark();
    obj[last_created_id].step();
    EXPECT_EQ(obj[last_created_id].type, KIND_SPENT_BULLET);
    EXPECT_NEAR(obj[crate].xspeed - xs, 3 * std::cos(up * 3.14 / 180), 1e-5);
    EXPECT_NEAR(obj[crate].yspeed - ys, 3 * std::sin(up * 3.14 / 180), 1e-5);
}

TEST_F(Bullet, FiredNextToACrateItHitsInTheSameTickUndrawn)
{
    instance_create(KIND_PLAYER, 200, 200);
    mouse_x = 600;
    mouse_y = 300;
    run_ticks(1); // the view settles on the player
    int crate = make_crate(215, 200);
    mouse_b = 1;
    run_ticks(1);

    ASSERT_EQ(obiects, 3);
    const Instance &b = obj[2];
    EXPECT_EQ(b.type, KIND_SPENT_BULLET);
    EXPECT_EQ(b.x, 223.0f);
    EXPECT_EQ(obj[crate].xspeed, 3.0f);
    EXPECT_FALSE(any_yellow(screen, 380, 280, 440, 320));
    // The sparks are first stepped and drawn in the next tick.
    ASSERT_EQ(particles, 20);
    EXPECT_EQ(p[0].x, 223.0f);
    EXPECT_EQ(p[0].xprevious, 0.0f);
    run_ticks(1);
    EXPECT_EQ(p[0].xprevious, 223.0f);
    EXPECT_NE(p[0].x, 223.0f);
}

TEST_F(Bullet, ASpentBulletFliesOnUndrawnUntilCulled)
{
    take_index_0();
    make_crate(110, 100);
    int second = make_crate(140, 100); // on the spent bullet's next path
    int b = make_bullet(100, 100, 23, 0);
    run_ticks(1);
    ASSERT_EQ(obj[b].type, KIND_SPENT_BULLET);
    ASSERT_EQ(obj[b].x, 123.0f);

    float x = 123;
    for (int t = 2; t <= 40; t++) {
        run_ticks(1);
        // Stepped while x - 100 < 800, then frozen.
        if (x < 900)
            x += 23;
        ASSERT_EQ(obj[b].x, x) << "tick " << t;
        ASSERT_EQ(obj[b].type, KIND_SPENT_BULLET);
        ASSERT_FALSE(any_yellow(screen, 200, 95, 799, 105)) << "tick " << t;
    }
    EXPECT_EQ(x, 905.0f);
    EXPECT_EQ(obj[second].xspeed, 0.0f);
    EXPECT_EQ(particles, 20);
}

// The map reaches 100 pixels past the screen; a sample beyond it reads
// 65280, a hit like any other.
TEST_F(Bullet, TheMapsEdgeIsHitAndRecord65280Pushed)
{
    struct Case {
        float from;
        bool hit;
    };
    const Case cases[] = {
        {877, false}, // last sample at 899; arrives at 900, past the culling area
        {878, true},  // sample 22 at 900, map column 1000
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from);
        reset_world();
        int b = make_bullet(c.from, 300, 23, 0);
        run_ticks(1);
        EXPECT_EQ(obj[b].x, c.from + 23);
        if (c.hit) {
            EXPECT_EQ(obj[b].type, KIND_SPENT_BULLET);
            EXPECT_EQ(obj[COLISION_OUTSIDE].xspeed, 3.0f);
            ASSERT_EQ(particles, 20);
            EXPECT_EQ(p[0].x, 901.0f);
        } else {
            EXPECT_EQ(obj[b].type, KIND_BULLET);
            EXPECT_EQ(obj[COLISION_OUTSIDE].xspeed, 0.0f);
            EXPECT_EQ(particles, 0);
            // Still a bullet, frozen beyond the culling area.
            run_ticks(3);
            EXPECT_EQ(obj[b].x, 900.0f);
            EXPECT_EQ(obj[b].xprevious, 877.0f);
            EXPECT_EQ(obj[b].type, KIND_BULLET);
        }
    }
}

} // namespace

// Crowds played both ways: 100,000 crates in the view that the player walks
// and shoots through, a shallow crowd, a crowd with a worker that comes late,
// a crowd among far records with a walk to stacks and beyond, and more crates
// in the view than a run's batch holds.
#include "differential.h"

#include "pixels/pixels.h"
#include "render/view.h"

namespace {

using namespace differential;

// A crowd: 100,000 crates over the first view, a few thousand of them sliding,
// and bullets in flight among them.
void build_crowd()
{
    create_opening_scene();
    for (int i = 0; i < 100000; i++)
        instance_create(KIND_CRATE, rng_range(-200, 599), rng_range(-100, 499));
    for (int i = 0; i < 3000; i++) {
        instance_create(KIND_CRATE, rng_range(-200, 599), rng_range(-100, 499));
        instance_set_xspeed(speed_value());
        instance_set_yspeed(speed_value());
    }
    for (int i = 0; i < 50; i++) {
        instance_create(KIND_BULLET, rng_range(-200, 599), rng_range(-100, 499));
        instance_set_xspeed(speed_value() * 6);
        instance_set_yspeed(speed_value() * 6);
    }
}

// A shallow crowd, as crowd_10k: 10,000 crates over the first view, piles
// three to five deep, so that sprites and squares are drawn in order; a few
// hundred sliding, bullets among them.
void build_shallow_crowd()
{
    create_opening_scene();
    for (int i = 0; i < 10000; i++)
        instance_create(KIND_CRATE, rng_range(-200, 599), rng_range(-100, 499));
    for (int i = 0; i < 300; i++) {
        instance_create(KIND_CRATE, rng_range(-200, 599), rng_range(-100, 499));
        instance_set_xspeed(speed_value());
        instance_set_yspeed(speed_value());
    }
    for (int i = 0; i < 20; i++) {
        instance_create(KIND_BULLET, rng_range(-200, 599), rng_range(-100, 499));
        instance_set_xspeed(speed_value() * 6);
        instance_set_yspeed(speed_value() * 6);
    }
}

// In the crowd: the player walks through it in spells, the pointer sweeps and
// jumps, a click comes every few ticks (chains of pushes), F and B now and
// then.
struct CrowdScript {
    Input in = {false, false, false, false, false, false, 400, 300, 0};
    int walk_left = 0;

    Input next(float px, float py)
    {
        if (--walk_left <= 0) {
            walk_left = rng_range(10, 40);
            in.w = rng_chance(3);
            in.s = rng_chance(3);
            in.a = rng_chance(3);
            in.d = rng_chance(3);
            // Keep within the crowd.
            if (px > 500)
                in.a = true, in.d = false;
            if (px < -100)
                in.d = true, in.a = false;
            if (py > 400)
                in.w = true, in.s = false;
            if (py < 0)
                in.s = true, in.w = false;
        }
        in.button = rng_chance(3) ? 1 : 0;
        in.f = rng_chance(8);
        in.b = rng_chance(6);
        if (rng_chance(10)) {
            in.mx = rng_range(0, 799);
            in.my = rng_range(0, 599);
        } else {
            in.mx = std::min(799, std::max(0, in.mx + rng_range(-30, 30)));
            in.my = std::min(599, std::max(0, in.my + rng_range(-30, 30)));
        }
        return in;
    }
};

// A crowd of 32,000 crates over the first view, a second player among them,
// 200,000 records far away (six times the crowd and more), and 50,000 crates
// stacked on 25 points 1,300 pixels to the right: enough there that a pass
// near them goes straight through the store, where near the crowd it gathers,
// and beyond them, in the empty field, it gathers a few.
enum { NEAR_CROWD = 32000, FAR_RECORDS = 200000, CLUSTER_X = 1450, CLUSTER_POINT = 2000 };

void build_crowd_among_far_records()
{
    create_opening_scene();
    for (int i = 0; i < NEAR_CROWD; i++) {
        // Halfway through, a second player: its sprite and laser and the
        // view it sets come in the middle of the pass.
        if (i == NEAR_CROWD / 2)
            instance_create(KIND_PLAYER, 230, 215);
        instance_create(KIND_CRATE, rng_range(-200, 599), rng_range(-100, 499));
        if (rng_chance(20)) {
            instance_set_xspeed(speed_value());
            instance_set_yspeed(speed_value());
        }
    }
    for (int i = 0; i < FAR_RECORDS; i++) {
        int x = rng_range(-60000, 60000), y = rng_range(-60000, 60000);
        instance_create(rng_chance(2) ? KIND_CRATE : KIND_SPENT_BULLET, x, y);
        instance_set_xspeed(speed_value());
    }
    for (int k = 0; k < 25 * CLUSTER_POINT; k++)
        instance_create(KIND_CRATE, CLUSTER_X + 50 * (k % 5), 80 + 50 * (k / 5 % 5));
}

// Stands in the crowd for a second, walks right to the stacks, stands there
// for a second and walks on into the empty field beyond them; the pointer
// drifts and jumps, clicks come often, F and B now and then.
// Where the stacks' cells have left the area a pass looks at.
enum { BEYOND_X = CLUSTER_X + 950 };

struct AcrossScript {
    Input in = {false, false, false, false, false, false, 400, 300, 0};
    int t = 0, at_stacks = 0;

    Input next(float px, float)
    {
        if (px >= CLUSTER_X + 150)
            at_stacks++;
        in.d = t >= 60 && (px < CLUSTER_X + 150 || (at_stacks > 60 && px < BEYOND_X));
        in.button = rng_chance(4);
        in.f = rng_chance(10);
        in.b = rng_chance(12);
        if (rng_chance(10)) {
            in.mx = rng_range(0, 799);
            in.my = rng_range(0, 599);
        } else {
            in.mx = std::min(799, std::max(0, in.mx + rng_range(-30, 30)));
            in.my = std::min(599, std::max(0, in.my + rng_range(-30, 30)));
        }
        t++;
        return in;
    }
};

// More crates in the view than a run's batch holds.
void build_overflowing_crowd()
{
    create_opening_scene();
    for (int i = 0; i < PIX_BATCH_CAP + 5000; i++)
        instance_create(KIND_CRATE, rng_range(-200, 599), rng_range(-100, 499));
}

TEST_P(Differential, ACrowdInTheViewMatchesTheStraightforwardWay)
{
    uint32_t seed;
    ASSERT_TRUE(seed_game(0x6c8e9cf5u, &seed));
    SCOPED_TRACE(replay_line(seed));
    build_crowd();

    int f_ticks = 0, walking_ticks = 0;
    std::string diff = play_both_ways<CrowdScript>(240, [&](int, const Input &in) {
        f_ticks += in.f;
        walking_ticks += in.w || in.a || in.s || in.d;
    });
    ASSERT_EQ(diff, "");

    // The crowd was in view and on the move: crates crowd the screen, many
    // have slid or been pushed, sparks flew.
    int in_view = 0, moved = 0;
    for (int i = 1; i < obiects; i++) {
        const Instance &r = obj[i];
        in_view += r.type == KIND_CRATE && r.x > view_x && r.x < view_x + 800 && r.y > view_y &&
                   r.y < view_y + 600;
        moved += r.type == KIND_CRATE && (r.x != (float)(int)r.x || r.y != (float)(int)r.y);
    }
    EXPECT_GT(in_view, 50000);
    EXPECT_GT(moved, 500);
    EXPECT_GT(f_ticks, 10);
    EXPECT_GT(walking_ticks, 100);
    EXPECT_GT(particles, 100);
}

TEST_P(Differential, AShallowCrowdMatchesTheStraightforwardWay)
{
    uint32_t seed;
    ASSERT_TRUE(seed_game(0x51ed2701u, &seed));
    SCOPED_TRACE(replay_line(seed));
    build_shallow_crowd();

    int walking_ticks = 0, first_in_view = 0;
    std::string diff = play_both_ways<CrowdScript>(150, [&](int t, const Input &in) {
        walking_ticks += in.w || in.a || in.s || in.d;
        for (int i = 1; t == 0 && i < obiects; i++) {
            const Instance &r = obj[i];
            first_in_view += r.type == KIND_CRATE && r.x > view_x && r.x < view_x + 800 &&
                             r.y > view_y && r.y < view_y + 600;
        }
    });
    ASSERT_EQ(diff, "");
    // Enough crates in view that two threads split the sprites drawn in
    // order, and the player walked in it.
    EXPECT_GT(first_in_view, 8192);
    EXPECT_GT(walking_ticks, 50);
}

// A worker that comes late to a tick's passes, or not at all, leaves the
// same world: held, it leaves both bands to the main thread; released, it
// wakes to passes that have ended, then helps again.
TEST_P(Differential, ACrowdWithALateWorkerMatchesTheStraightforwardWay)
{
    if (GetParam() < 2)
        GTEST_SKIP() << "one thread has no worker to be late";
    uint32_t seed;
    ASSERT_TRUE(seed_game(0x1b873593u, &seed));
    SCOPED_TRACE(replay_line(seed));
    build_crowd();
    late_worker = true;

    std::string diff = play_both_ways<CrowdScript>(90, [](int, const Input &) {});
    ASSERT_EQ(diff, "");
    int in_view = 0;
    for (int i = 1; i < obiects; i++)
        in_view += obj[i].type == KIND_CRATE && obj[i].x > view_x && obj[i].x < view_x + 800 &&
                   obj[i].y > view_y && obj[i].y < view_y + 600;
    // Enough to split the passes into bands.
    EXPECT_GT(in_view, 50000);
}

TEST_P(Differential, ACrowdAmongFarRecordsAndAWalkToStacksMatchTheStraightforwardWay)
{
    uint32_t seed;
    ASSERT_TRUE(seed_game(0x51ed270bu, &seed));
    SCOPED_TRACE(replay_line(seed));
    build_crowd_among_far_records();

    int most_near = 0, least_near = obiects;
    int arrived = -1, beyond = -1;
    std::string diff = play_both_ways<AcrossScript>(1050, [&](int t, const Input &) {
        // Squares on the map before the next tick marks: the crowd's part.
        int near = 0;
        for (int i = 1; i < 1 + NEAR_CROWD + 5; i++)
            near += obj[i].type == KIND_CRATE && obj[i].x > view_x - 110 &&
                    obj[i].x < view_x + 909 && obj[i].y > view_y - 110 && obj[i].y < view_y + 709;
        if (t < 60)
            most_near = std::max(most_near, near), least_near = std::min(least_near, near);
        if (arrived < 0 && obj[0].x >= CLUSTER_X)
            arrived = t;
        if (beyond < 0 && obj[0].x >= BEYOND_X)
            beyond = t;
    });
    ASSERT_EQ(diff, "");

    // Near the crowd, the map held enough squares to paint from the top with
    // six times as many records elsewhere; the player reached the stacks in
    // time to stand among them, and the empty field in time to walk in it.
    EXPECT_GE(least_near, 28445);
    EXPECT_GE((long)obiects, 6L * most_near);
    EXPECT_GE(arrived, 0);
    EXPECT_LT(arrived, 560);
    EXPECT_GE(beyond, 0);
    EXPECT_LT(beyond, 1030);
    EXPECT_GT(particles, 50);
}

TEST_P(Differential, MoreCratesInTheViewThanABatchHoldsMatchTheStraightforwardWay)
{
    uint32_t seed;
    ASSERT_TRUE(seed_game(0x0b5e55edu, &seed));
    SCOPED_TRACE(replay_line(seed));
    build_overflowing_crowd();

    std::string diff = play_both_ways<CrowdScript>(4, [](int, const Input &) {});
    ASSERT_EQ(diff, "");
    // Stepped, and so batched, in the last tick: the crates in the culling
    // area.
    int stepped = 0;
    for (int i = 1; i < obiects; i++) {
        const Instance &r = obj[i];
        stepped += r.type == KIND_CRATE && r.x + 100 > view_x && r.x - 100 < view_x + 800 &&
                   r.y + 100 > view_y && r.y - 100 < view_y + 600;
    }
    EXPECT_GT(stepped, PIX_BATCH_CAP);
}

} // namespace

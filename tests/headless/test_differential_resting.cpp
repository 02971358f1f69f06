// Resting crowds played both ways: crates woken ahead of their turn and
// behind it, creations landing among them, the view moving while half the
// crowd slides, the whole store in view, and odd records in a large crowd.
#include "differential.h"

#include <cmath>

#include "render/view.h"

namespace {

using namespace differential;

// Resting crowds: `crates` crates over the first view that rest after their
// first step, with `movers` sliding crates created before them (they wake
// crates ahead of them in the pass) and as many after them (they wake crates
// already visited), and bullets among them. With `moving_share` the first
// that many of every hundred crowd crates slide too; with `second_player` a
// player in the middle of the store moves the view halfway through the pass.
void build_resting_crowd(int crates, int movers, int moving_share, bool second_player)
{
    create_opening_scene();
    auto mover = [](int speed_scale) {
        instance_create(KIND_CRATE, rng_range(-200, 599), rng_range(-100, 499));
        instance_set_xspeed(speed_value() * (float)speed_scale);
        instance_set_yspeed(speed_value() * (float)speed_scale);
    };
    for (int i = 0; i < movers; i++)
        mover(2);
    for (int i = 0; i < crates; i++) {
        if (second_player && i == crates / 2)
            instance_create(KIND_PLAYER, rng_range(0, 399), rng_range(0, 299));
        if (i % 100 < moving_share) {
            mover(1);
            continue;
        }
        instance_create(KIND_CRATE, rng_range(-200, 599), rng_range(-100, 499));
    }
    for (int i = 0; i < movers; i++)
        mover(2);
    for (int i = 0; i < 20; i++) {
        instance_create(KIND_BULLET, rng_range(-200, 599), rng_range(-100, 499));
        instance_set_xspeed(speed_value() * 6);
        instance_set_yspeed(speed_value() * 6);
    }
}

// The player stands (or walks, with `walking`) while the pointer circles and
// clicks often; with `creating`, B is held over the crowd.
template <bool walking, bool creating>
struct RestScript {
    int t = 0;
    Input next(float, float)
    {
        Input in = {false, false, false, false, creating, false, 400, 300, 0};
        int side = (t / 15) % 4;
        in.d = walking && side == 0;
        in.s = walking && side == 1;
        in.a = walking && side == 2;
        in.w = walking && side == 3;
        in.mx = 400 + (int)(300 * cos(t / 7.0));
        in.my = 300 + (int)(220 * sin(t / 7.0));
        in.button = t % 3 == 0;
        in.f = t % 11 == 0;
        t++;
        return in;
    }
};

// Crates woken ahead of their turn and behind it in the same pass, some by
// two pushes; the records that rest are found before the pass.
TEST_P(Differential, ARestingCrowdWokenFromBelowAndAboveMatchesTheStraightforwardWay)
{
    uint32_t seed;
    ASSERT_TRUE(seed_game(0x7a3d5e11u, &seed));
    SCOPED_TRACE(replay_line(seed));
    build_resting_crowd(60000, 400, 0, false);

    std::string diff = play_both_ways<RestScript<false, false>>(60, [](int, const Input &) {});
    ASSERT_EQ(diff, "");
    // Most of the crowd rests, and many of it were woken and moved.
    int resting = 0, moved = 0;
    for (int i = 401; i < 60401; i++) {
        const Instance &r = obj[i];
        resting += r.xspeed == 0 && r.yspeed == 0 && r.x == r.xprevious && r.y == r.yprevious;
        moved += r.x != (float)(int)r.x || r.y != (float)(int)r.y;
    }
    EXPECT_GT(resting, 50000);
    EXPECT_GT(moved, 200);
}

TEST_P(Differential, CreationsLandingInARestingCrowdMatchTheStraightforwardWay)
{
    uint32_t seed;
    ASSERT_TRUE(seed_game(0x19c0ffeeu, &seed));
    SCOPED_TRACE(replay_line(seed));
    build_resting_crowd(50000, 100, 0, false);
    int before = obiects;

    std::string diff = play_both_ways<RestScript<false, true>>(60, [](int, const Input &) {});
    ASSERT_EQ(diff, "");
    EXPECT_GE(obiects, before + 60);
}

// The view moves at the first record and again halfway through the store,
// while half the crowd slides.
TEST_P(Differential, TheViewMovingWhileHalfTheCrowdMovesMatchesTheStraightforwardWay)
{
    uint32_t seed;
    ASSERT_TRUE(seed_game(0x2b7e1516u, &seed));
    SCOPED_TRACE(replay_line(seed));
    build_resting_crowd(60000, 100, 50, true);

    float first_view = view_x;
    std::string diff = play_both_ways<RestScript<true, false>>(60, [](int, const Input &) {});
    ASSERT_EQ(diff, "");
    EXPECT_NE(view_x, first_view);
    int sliding = 0;
    for (int i = 1; i < obiects; i++)
        sliding += obj[i].type == KIND_CRATE && (obj[i].xspeed != 0 || obj[i].yspeed != 0);
    EXPECT_GT(sliding, 20000);
}

// Every record of the store over the first view, a few ticks.
TEST_P(Differential, TheWholeStoreInViewMatchesTheStraightforwardWay)
{
    uint32_t seed;
    ASSERT_TRUE(seed_game(0x3243f6a8u, &seed));
    SCOPED_TRACE(replay_line(seed));
    // The last creations are refused: the store is full.
    build_resting_crowd(MAX_INSTANCES - 1000, 500, 0, false);
    ASSERT_EQ(obiects, MAX_INSTANCES);

    std::string diff = play_both_ways<RestScript<false, false>>(3, [](int, const Input &) {});
    ASSERT_EQ(diff, "");
}

// A large resting crowd with odd records among it: speeds of -0 and NaN,
// crates beyond 16-bit coordinates and at fractional points, ids that are
// not their records' indices, so that the packed copy's far spots, resting
// bits and NaN bounds all come into play.
// With the player moved far out, the view follows it there: among crates
// beyond 16 bits, or so far that the map's tile tables cannot serve while
// the crowd's squares still count as deep.
TEST_P(Differential, OddRecordsInALargeCrowdMatchTheStraightforwardWay)
{
    const struct {
        const char *name;
        uint32_t seed;
        float far_x;
    } cases[] = {
        {"the crowd in view", 0x5bd1e995u, 0},
        {"the view among crates beyond 16 bits", 0x1b873593u, 40000},
        {"the view beyond the tile tables", 0xcc9e2d51u, 1.5e9f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reset_world();
        uint32_t seed;
        ASSERT_TRUE(seed_game(c.seed, &seed));
        SCOPED_TRACE(replay_line(seed));
        build_resting_crowd(70000, 200, 0, false);
        const float odd[] = {-0.0f, NAN, 0.0f, -NAN, 0.75f};
        for (int i = 0; i < 3000; i++) {
            bool far = i % 3 == 0;
            instance_create(KIND_CRATE, far ? rng_range(-40000, 40000) : rng_range(-200, 599),
                            far ? rng_range(-40000, 40000) : rng_range(-100, 499));
            instance_set_xspeed(odd[i % 5]);
            instance_set_yspeed(odd[(i / 5) % 5]);
        }
        // Ids written behind the store's back, past 65,280 among them.
        for (int i = 1000; i < obiects; i += 11)
            obj[i].id = (int)((i * 7919u) % MAX_INSTANCES);
        instances_reindex();
        if (c.far_x != 0) {
            for (int i = 0; i < 400; i++)
                instance_create(KIND_CRATE, (int)c.far_x + rng_range(-500, 500),
                                rng_range(-200, 500));
            ASSERT_EQ(obj[0].type, KIND_PLAYER);
            obj[0].x = obj[0].xprevious = c.far_x;
            instances_reindex();
            // The view stands where the player's step would set it.
            view_x = c.far_x - 400;
        }
        std::string diff = play_both_ways<RestScript<false, true>>(12, [](int, const Input &) {});
        ASSERT_EQ(diff, "");
        // Crates with NaN speeds stay on the move near the first view, and
        // far ones stay put.
        int nan_moving = 0, far = 0;
        for (int i = 0; i < obiects; i++) {
            const Instance &r = obj[i];
            nan_moving += (std::isnan(r.xspeed) || std::isnan(r.yspeed)) && r.x > -400 &&
                          r.x < 800 && r.y > -300 && r.y < 700;
            far += r.type == KIND_CRATE && (std::fabs(r.x) >= 32768 || std::fabs(r.y) >= 32768);
        }
        EXPECT_GT(far, 300);
        if (c.far_x == 0)
            EXPECT_GT(nan_moving, 300);
        else
            EXPECT_GT(view_x, c.far_x - 1000);
    }
}

} // namespace

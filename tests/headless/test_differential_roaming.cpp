// Scripted random games played both ways while the player roams the field:
// 20,000 ticks over more than 65,000 records spread far and wide, and the
// opening scene grown by bursts of B; and the seed that replays a game.
#include "differential.h"

#include <stdlib.h>

namespace {

using namespace differential;

// Walks in spells of random keys, turned home when far out; the pointer
// drifts and jumps; presses come one to a few ticks long; B comes in bursts,
// mostly under a still pointer (stacks of crates); F now and then.
struct Script {
    Input in = {false, false, false, false, false, false, 400, 300, 0};
    int walk_left = 0, button_left = 0, b_left = 0, f_left = 0;

    Input next(float px, float py)
    {
        if (--walk_left <= 0) {
            walk_left = rng_range(10, 120);
            in.w = rng_chance(3);
            in.s = rng_chance(3);
            in.a = rng_chance(3);
            in.d = rng_chance(3);
            if (px > 1500)
                in.a = true, in.d = false;
            if (px < -1100)
                in.d = true, in.a = false;
            if (py > 1300)
                in.w = true, in.s = false;
            if (py < -900)
                in.s = true, in.w = false;
        }
        if (--button_left <= 0) {
            in.button = in.button ? 0 : 1;
            button_left = in.button ? rng_range(1, 3) : rng_range(3, 40);
        }
        if (b_left > 0) {
            b_left--;
        } else if (rng_chance(250)) {
            // The player stands, so that crates pile up under a still pointer.
            b_left = rng_range(8, 40);
            in.w = in.a = in.s = in.d = false;
            walk_left = b_left + rng_range(0, 20);
        }
        in.b = b_left > 0;
        if (f_left > 0)
            f_left--;
        else if (rng_chance(150))
            f_left = rng_range(1, 20);
        in.f = f_left > 0;
        if (!in.b || rng_chance(4)) {
            if (rng_chance(25)) {
                in.mx = rng_range(0, 799);
                in.my = rng_range(0, 599);
            } else {
                in.mx = std::min(799, std::max(0, in.mx + rng_range(-9, 9)));
                in.my = std::min(599, std::max(0, in.my + rng_range(-9, 9)));
            }
        }
        return in;
    }
};

// 65,000 records: crates and bullets, spent and flying, where the
// player roams, stacks on single points (some on cell corners), crates along
// the index's cell borders and across negative coordinates, and most of the
// store far away. B bursts carry the store past index 65280.
void build_world()
{
    create_opening_scene();
    for (int i = 0; i < 1200; i++)
        instance_create(KIND_CRATE, rng_range(-1200, 1600), rng_range(-1000, 1400));
    const int stacks[][2] = {{600, 250}, {-300, 800}, {1024, 512}, {256, -256}, {0, 0}};
    for (const auto &s : stacks)
        for (int i = 0; i < 60; i++)
            instance_create(KIND_CRATE, s[0], s[1]);
    for (int k = -4; k <= 6; k++) {
        for (int i = 0; i < 40; i++) {
            instance_create(KIND_CRATE, 256 * k + rng_range(-1, 1), rng_range(-1000, 1400));
            instance_create(KIND_CRATE, rng_range(-1200, 1600), 256 * k + rng_range(-1, 1));
        }
    }
    for (int i = 0; i < 1500; i++) {
        instance_create(KIND_SPENT_BULLET, rng_range(-1200, 1600), rng_range(-1000, 1400));
        instance_set_xspeed(speed_value());
        instance_set_yspeed(speed_value());
    }
    for (int i = 0; i < 300; i++) {
        instance_create(KIND_BULLET, rng_range(-1200, 1600), rng_range(-1000, 1400));
        instance_set_xspeed(speed_value() * 6);
        instance_set_yspeed(speed_value() * 6);
    }
    while (obiects < 65000) {
        int x = rng_range(-60000, 60000), y = rng_range(-60000, 60000);
        instance_create(rng_chance(2) ? KIND_CRATE : KIND_SPENT_BULLET, x, y);
        instance_set_xspeed(speed_value());
    }
}

// The bad values are rows of the tools' options test: they stop the program.
TEST(DifferentialSeed, TheOverrideSeedsTheGame)
{
    const char *before = getenv("TARVELLO_DIFF_SEED");
    std::string saved = before ? before : "";
    struct Case {
        const char *value;
        uint32_t seed;
    } cases[] = {{"1234", 1234}, {"4294967295", 4294967295u}, {"1", 1}, {"", 77}};
    for (const Case &c : cases) {
        setenv("TARVELLO_DIFF_SEED", c.value, 1);
        uint32_t seed = 0;
        ASSERT_TRUE(seed_game(77, &seed));
        EXPECT_EQ(seed, c.seed) << "\"" << c.value << "\"";
        EXPECT_EQ(rng_state, c.seed) << "\"" << c.value << "\"";
    }
    if (before)
        setenv("TARVELLO_DIFF_SEED", saved.c_str(), 1);
    else
        unsetenv("TARVELLO_DIFF_SEED");
}

TEST_P(Differential, EveryTickMatchesTheStraightforwardWay)
{
    uint32_t seed;
    ASSERT_TRUE(seed_game(0x2f6b1d93u, &seed));
    SCOPED_TRACE(replay_line(seed));
    build_world();
    ASSERT_GE(obiects, 50000);

    int f_ticks = 0, stacked_b_ticks = 0;
    std::string diff = play_both_ways<Script>(20000, [&](int, const Input &in) {
        f_ticks += in.f;
        if (in.b && obj[obiects - 1].x == obj[obiects - 2].x &&
            obj[obiects - 1].y == obj[obiects - 2].y)
            stacked_b_ticks++;
    });
    ASSERT_EQ(diff, "");

    int high_crates = 0;
    for (int i = COLISION_OUTSIDE + 1; i < obiects; i++)
        high_crates += obj[i].type == KIND_CRATE;
    // The game went where it was meant to go.
    EXPECT_GT(f_ticks, 100);
    EXPECT_GT(stacked_b_ticks, 200);
    EXPECT_GT(high_crates, 100);
    EXPECT_GT(particles, 100);
}

TEST_P(Differential, TheOpeningSceneMatchesTheStraightforwardWay)
{
    uint32_t seed;
    ASSERT_TRUE(seed_game(0x3c6ef372u, &seed));
    SCOPED_TRACE(replay_line(seed));
    create_opening_scene();

    int b_ticks = 0;
    std::string diff = play_both_ways<Script>(2000, [&](int, const Input &in) { b_ticks += in.b; });
    ASSERT_EQ(diff, "");
    // A small store, grown by B bursts.
    EXPECT_GT(b_ticks, 60);
    EXPECT_LT(obiects, 4096);
    EXPECT_GT(particles, 20);
}

} // namespace

// Long runs of the real tick under seeded random input, checking the world's
// invariants after every tick.
//
// The long random run is split into RANDOM_RUNS independent runs, each from
// the opening scene with a seed of its own, so that CTest can run them side
// by side; together they play TARVELLO_SOAK_TICKS ticks (default 100000,
// at least 40000).
//
// The seed is printed at the start of each run and taken from
// TARVELLO_SOAK_SEED when set (every run then plays the same game), so a
// failure replays exactly:
//   TARVELLO_SOAK_SEED=1234 ./tarvello_soak_tests --gtest_filter='Split/RandomPlay.*/0'
//
// Every record the run created and every pool slot is checked after every
// tick: a few thousand records and 3,000 slots cost far less than the tick
// itself (the nearly-full run leaves out its own far-away filler).
#include <allegro.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <random>
#include <string>

#include "app/lifecycle.h"
#include "tick.h"
#include "collision/colmap.h"
#include "render/display.h"
#include "harness.h"
#include "../support/settings.h"
#include "instances/store.h"
#include "particles/particles.h"
#include "render/view.h"

namespace {

// Printed seeds are taken back as they are: the limits hold every seed a run
// picks itself. Below 10,000 ticks a run, a game often makes too few crates
// for the run's own check of what the input reached.
NumberSetting soak_seed_setting("TARVELLO_SOAK_SEED", 0, 4294967295L);
NumberSetting soak_ticks_setting("TARVELLO_SOAK_TICKS", 40000, 100000000);

unsigned long soak_seed()
{
    return seed_value(soak_seed_setting);
}

// Seeded random play: walking in every direction (opposite keys together
// too), the pointer still, drifting, sweeping, jumping to the edges and far
// beyond them, clicks, long holds, rapid clicks, the other buttons, long B
// bursts and F. Each behaviour lasts a random number of ticks.
class Player {
public:
    Player(unsigned long seed, double b_share) : rng_(seed), b_share_(b_share) {}

    void next_tick()
    {
        walk();
        aim();
        buttons();
        hold(KEY_B, b_left_, [&] { return chance(b_share_ / 150) ? span(1, 300) : 0; });
        hold(KEY_F, f_left_, [&] { return chance(0.004) ? span(1, 90) : 0; });
    }

private:
    std::mt19937_64 rng_;
    double b_share_;
    int walk_left_ = 0, aim_left_ = 0, aim_mode_ = 0, button_left_ = 0, button_mode_ = 0;
    int b_left_ = 0, f_left_ = 0;
    double angle_ = 0, sweep_ = 0;

    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    int span(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    template <class Start> void hold(int k, int &left, Start start)
    {
        if (left <= 0)
            left = start();
        key[k] = left > 0;
        if (left > 0)
            left--;
    }

    void walk()
    {
        if (--walk_left_ > 0)
            return;
        walk_left_ = span(1, 240);
        if (chance(0.5)) {
            // Toward a point of the field, so that the player keeps meeting
            // the crates it made.
            const Instance &pl = obj[0];
            float tx = (float)span(0, 1360), ty = (float)span(0, 1020);
            key[KEY_A] = tx < pl.x - 20;
            key[KEY_D] = tx > pl.x + 20;
            key[KEY_W] = ty < pl.y - 20;
            key[KEY_S] = ty > pl.y + 20;
        } else {
            key[KEY_W] = chance(0.35);
            key[KEY_A] = chance(0.35);
            key[KEY_S] = chance(0.35);
            key[KEY_D] = chance(0.35);
        }
    }

    void aim()
    {
        if (--aim_left_ <= 0) {
            aim_left_ = span(1, 200);
            aim_mode_ = span(0, 5);
            angle_ = span(0, 359) * M_PI / 180;
            sweep_ = (span(0, 1) ? 1 : -1) * span(1, 20) * M_PI / 180;
            if (aim_mode_ == 4) {
                // The window's edges, its corners, just past them and far.
                static const int xs[] = {0, 799, -1, 800, 400, -100000, 1000000, 0, 799};
                static const int ys[] = {0, 599, -1, 600, 300, -100000, 1000000, 599, 0};
                int i = span(0, 8), j = span(0, 8);
                mouse_x = xs[i];
                mouse_y = ys[j];
            } else if (aim_mode_ == 5) {
                mouse_x = span(-50, 850);
                mouse_y = span(-50, 650);
            }
        }
        switch (aim_mode_) {
        case 0: // still
            break;
        case 1: // drifting
            mouse_x = std::min(900, std::max(-100, mouse_x + span(-6, 6)));
            mouse_y = std::min(700, std::max(-100, mouse_y + span(-6, 6)));
            break;
        case 2: // sweeping round the player: aiming everywhere
        case 3:
            angle_ += sweep_;
            mouse_x = 400 + (int)(std::cos(angle_) * (aim_mode_ == 2 ? 150 : 380));
            mouse_y = 300 + (int)(std::sin(angle_) * (aim_mode_ == 2 ? 150 : 290));
            break;
        default: // a jump, then still
            break;
        }
    }

    void buttons()
    {
        if (--button_left_ <= 0) {
            button_left_ = span(1, 120);
            button_mode_ = span(0, 5);
        }
        int other = chance(0.05) ? span(1, 3) << 1 : 0;
        int left = 0;
        switch (button_mode_) {
        case 0: // up
            break;
        case 1: // a click now and then
            left = button_left_ % 7 < 2;
            break;
        case 2: // held
            left = 1;
            break;
        case 3: // as fast as the detector can see
            left = button_left_ & 1;
            break;
        case 4: // only the other buttons
            other |= 2;
            break;
        default: // random
            left = chance(0.5);
            break;
        }
        mouse_b = left | other;
    }
};

bool finite(float v) { return std::isfinite(v); }

::testing::AssertionResult record_ok(int i)
{
    const Instance &r = obj[i];
    if (r.id != i)
        return ::testing::AssertionFailure() << "record " << i << " has id " << r.id;
    if (r.type != KIND_SPENT_BULLET && r.type != KIND_CRATE && r.type != KIND_PLAYER &&
        r.type != KIND_BULLET)
        return ::testing::AssertionFailure() << "record " << i << " has kind " << r.type;
    if (!finite(r.x) || !finite(r.y) || !finite(r.xprevious) || !finite(r.yprevious) ||
        !finite(r.xspeed) || !finite(r.yspeed) || !finite(r.direction))
        return ::testing::AssertionFailure()
               << "record " << i << " not finite: x " << r.x << " y " << r.y << " speed "
               << r.xspeed << ", " << r.yspeed << " direction " << r.direction;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult slot_ok(int s)
{
    const Particle &q = p[s];
    if (q.id != s)
        return ::testing::AssertionFailure() << "particle slot " << s << " has id " << q.id;
    if (!finite(q.x) || !finite(q.y) || !finite(q.xspeed) || !finite(q.yspeed) || !finite(q.alpha))
        return ::testing::AssertionFailure() << "particle slot " << s << " not finite";
    if (particle_exist[s] && (q.alpha < 0 || q.alpha > 255))
        return ::testing::AssertionFailure() << "live particle " << s << " alpha " << q.alpha;
    return ::testing::AssertionSuccess();
}

// A run of ticks with its invariant checks. Records below `first_checked`
// (other than the opening scene's) are filler made by the test itself.
class Soak {
public:
    Soak(unsigned long seed, int first_checked, double b_share)
        : seed_(seed), player_(seed, b_share), first_checked_(first_checked),
          last_obiects_(obiects), last_particles_(particles), rng_(seed ^ 0x5eedUL)
    {
        scratch_ = create_bitmap(24, 24);
    }
    ~Soak() { destroy_bitmap(scratch_); }

    int crates_found = 0;
    int refused = 0;
    // Holds B on every tick, over whatever the random player does.
    bool hold_b = false;

    // One tick as the main loop runs it: the timer has raised speed by one
    // and the tick lowers it again.
    ::testing::AssertionResult tick(long n)
    {
        player_.next_tick();
        if (hold_b)
            key[KEY_B] = 1;
        speed.fetch_add(1);
        int before = obiects;
        bool b_held = key[KEY_B] != 0;
        game_tick();
        if (speed.load() != 0)
            return fail(n) << "speed " << speed.load() << " after the tick";
        if (b_held && obiects == before)
            refused++;
        if (auto r = check_store(n, before, b_held); !r)
            return r;
        if (auto r = full_check(n); !r)
            return r;
        if (auto r = check_exact_colours(n); !r)
            return r;
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult full_check(long n)
    {
        for (int i = 0; i < 5 && i < obiects; i++)
            if (auto r = record_ok(i); !r)
                return fail(n) << r.message();
        for (int i = std::max(5, first_checked_); i < obiects; i++)
            if (auto r = record_ok(i); !r)
                return fail(n) << r.message();
        return check_pool(n);
    }

private:
    unsigned long seed_;
    Player player_;
    int first_checked_;
    int last_obiects_;
    int last_particles_;
    std::mt19937 rng_;
    BITMAP *scratch_;

    ::testing::AssertionResult fail(long n)
    {
        return ::testing::AssertionFailure() << "tick " << n << " (seed " << seed_ << "): ";
    }

    ::testing::AssertionResult check_store(long n, int before, bool b_held)
    {
        if (obiects > MAX_INSTANCES)
            return fail(n) << "obiects " << obiects << " above the store's size";
        if (obiects < last_obiects_)
            return fail(n) << "obiects lowered from " << last_obiects_ << " to " << obiects;
        last_obiects_ = obiects;

        // A crate made under B in this tick is the highest crate: painted
        // again over every other crate it is found at its centre as itself,
        // whatever its index. The map is cleared afterwards, as the tick
        // leaves it.
        if (b_held && obiects > before && obj[before].type == KIND_CRATE) {
            const Instance &c = obj[before];
            int column = (int)((double)((int)c.x + COLMAP_MARGIN) - (double)view_x);
            int row = (int)((double)((int)c.y + COLMAP_MARGIN) - (double)view_y);
            if (column >= 0 && column < COLMAP_W && row >= 0 && row < COLMAP_H) {
                for (int i = 0; i < 5 && i < obiects; i++)
                    obj[i].colmark();
                for (int i = first_checked_; i < obiects; i++)
                    obj[i].colmark();
                int found = Get_colision_id((int)c.x, (int)c.y);
                clear_to_color(colbitmap, makecol(0, 0, 0));
                if (found != before)
                    return fail(n) << "crate " << before << " at (" << c.x << ", " << c.y
                                   << ") found as " << found;
                crates_found++;
            }
        }
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult check_pool(long n)
    {
        if (particles > MAX_PARTICLES)
            return fail(n) << "particles " << particles << " above the pool's size";
        if (particles < last_particles_)
            return fail(n) << "particles lowered from " << last_particles_ << " to " << particles;
        last_particles_ = particles;
        for (int s = particles; s < MAX_PARTICLES; s++)
            if (particle_exist[s])
                return fail(n) << "slot " << s << " in use at or above particles = " << particles;
        for (int s = 0; s < particles; s++)
            if (auto r = slot_ok(s); !r)
                return fail(n) << r.message();
        return ::testing::AssertionSuccess();
    }

    // Whatever drawing state the tick left, a filled rectangle writes its
    // colour exactly, over a background of another colour, and nothing
    // outside it; an id colour reads back as its id.
    ::testing::AssertionResult check_exact_colours(long n)
    {
        int background = makecol(17, 34, 51);
        clear_to_color(scratch_, background);
        int id = std::uniform_int_distribution<int>(1, MAX_INSTANCES - 1)(rng_);
        int colour = (n & 1) ? colision_colour(id)
                             : makecol(rng_() & 255, rng_() & 255, rng_() & 255);
        int x1 = 2 + rng_() % 8, y1 = 2 + rng_() % 8;
        int x2 = x1 + rng_() % 10, y2 = y1 + rng_() % 10;
        rectfill(scratch_, x1, y1, x2, y2, colour);
        for (int y = 0; y < 24; y++)
            for (int x = 0; x < 24; x++) {
                bool inside = x >= x1 && x <= x2 && y >= y1 && y <= y2;
                int want = inside ? colour : background;
                int got = getpixel(scratch_, x, y) & 0xFFFFFF;
                if (got != (want & 0xFFFFFF))
                    return fail(n) << "rectfill pixel (" << x << ", " << y << ") is " << std::hex
                                   << got << ", not " << (want & 0xFFFFFF) << std::dec;
            }
        if ((n & 1) && colision_decode(getpixel(scratch_, x1, y1)) != id)
            return fail(n) << "id " << id << " reads back as "
                           << colision_decode(getpixel(scratch_, x1, y1));
        return ::testing::AssertionSuccess();
    }
};

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

class SoakRun : public World {};

const int RANDOM_RUNS = 4;

class RandomPlay : public World, public ::testing::WithParamInterface<int> {};

TEST_P(RandomPlay, KeepsTheInvariants)
{
    unsigned long seed = soak_seed();
    // The first run takes the remainder, so the runs add up to the total.
    long total = setting_value(soak_ticks_setting, 100000);
    long ticks = total / RANDOM_RUNS + (GetParam() == 0 ? total % RANDOM_RUNS : 0);
    printf("soak run %d of %d: seed %lu, %ld ticks (TARVELLO_SOAK_SEED=%lu "
           "--gtest_filter='Split/RandomPlay.*/0' replays it)\n",
           GetParam() + 1, RANDOM_RUNS, seed, ticks, seed);
    fflush(stdout);
    create_opening_scene();

    Soak soak(seed, 0, 0.08);
    auto t0 = std::chrono::steady_clock::now();
    for (long n = 1; n <= ticks; n++) {
        ::testing::AssertionResult r = soak.tick(n);
        ASSERT_TRUE(r);
    }
    ASSERT_TRUE(soak.full_check(ticks));
    printf("soak seed %lu: %ld ticks in %.1f s; %d records, %d particle slots, "
           "%d new crates found as themselves\n",
           seed, ticks, seconds_since(t0), obiects, particles, soak.crates_found);
    // The input reached what it is meant to: crates made and found, bullets
    // that hit them and burst into sparks.
    EXPECT_GT(soak.crates_found, ticks / 500);
    if (ticks >= 20000) {
        EXPECT_GT(particles, 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Split, RandomPlay, ::testing::Range(0, RANDOM_RUNS));

TEST_F(SoakRun, NearlyFullStoreRefusesCreationsAndFindsHighIndices)
{
    unsigned long seed = soak_seed();
    printf("nearly-full soak seed %lu (TARVELLO_SOAK_SEED=%lu replays it)\n", seed, seed);
    fflush(stdout);
    create_opening_scene();
    // Filler far outside every view: culled, never painted, costs only the
    // two visits per tick. What the run creates lies above it.
    const int start = MAX_INSTANCES - 1500;
    while (obiects < start)
        instance_create(KIND_SPENT_BULLET, -1000000, -1000000);

    Soak soak(seed, start, 0.6);
    auto t0 = std::chrono::steady_clock::now();
    long n = 1;
    for (; obiects < MAX_INSTANCES - 2; n++) {
        ASSERT_LT(n, 20000) << "the store did not fill";
        ASSERT_TRUE(soak.tick(n));
    }
    // The last record: a filler far away whose speeds must stay zero, so a
    // refused bullet's speeds would show on it.
    while (obiects < MAX_INSTANCES)
        instance_create(KIND_SPENT_BULLET, -1000000, -1000000);
    const Instance &last = obj[MAX_INSTANCES - 1];
    // With the store full, B held in every tick must be refused in every
    // tick; left to the random player it may hardly be held at all.
    int refused_before = soak.refused;
    soak.hold_b = true;
    for (long end = n + 600; n < end; n++) {
        ASSERT_TRUE(soak.tick(n));
        ASSERT_EQ(obiects, MAX_INSTANCES);
        ASSERT_EQ(last_created_id, MAX_INSTANCES - 1);
        ASSERT_EQ(last.xspeed, 0.0f) << "tick " << n;
        ASSERT_EQ(last.yspeed, 0.0f) << "tick " << n;
    }
    ASSERT_TRUE(soak.full_check(n));
    printf("nearly-full soak seed %lu: %ld ticks in %.1f s; %d crates found as themselves, "
           "%d creations under B refused\n",
           seed, n - 1, seconds_since(t0), soak.crates_found, soak.refused);
    EXPECT_GT(soak.crates_found, 100);
    EXPECT_GT(soak.refused - refused_before, 50);
}

} // namespace

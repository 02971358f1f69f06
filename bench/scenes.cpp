// The scenes: each builds its store from the opening scene or on its own,
// and drives the input as a player would, the same on every run.
#include "scenes.h"

#include <allegro.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "headless_world.h"
#include "instances/store.h"
#include "measure.h"
#include "pixels/pixels.h"
#include "tick.h"

static uint32_t rng_state;
static uint32_t rng_next() { return xorshift32(rng_state); }
static int rng_range(int lo, int hi) { return lo + (int)(rng_next() % (uint32_t)(hi - lo + 1)); }

// Walks a square loop (right, down, left, up, 120 ticks each) with the
// pointer circling the player, and clicks every `fire_every` ticks.
static void walk_loop_input(int t, int fire_every)
{
    int side = (t / 120) % 4;
    key[KEY_D] = side == 0;
    key[KEY_S] = side == 1;
    key[KEY_A] = side == 2;
    key[KEY_W] = side == 3;
    mouse_x = 400 + (int)(250 * cos(t / 40.0));
    mouse_y = 300 + (int)(200 * sin(t / 40.0));
    mouse_b = (t % fire_every == 0) ? 1 : 0;
}

static void opening_setup() { create_opening_scene(); }
static void opening_input(int t) { walk_loop_input(t, 30); }

// Crates and spent bullets scattered over a square 300,000 pixels on a side,
// about 40 of them in any area of the culling area's size.
enum { FULL_STORE_RECORDS = 4499000, FULL_STORE_HALF_SIDE = 150000 };

static void full_store_setup()
{
    create_opening_scene();
    rng_state = 0x2545f491u;
    while (obiects < FULL_STORE_RECORDS) {
        int x = rng_range(-FULL_STORE_HALF_SIDE, FULL_STORE_HALF_SIDE);
        int y = rng_range(-FULL_STORE_HALF_SIDE, FULL_STORE_HALF_SIDE);
        if (rng_next() & 1) {
            instance_create(KIND_CRATE, x, y);
        } else {
            instance_create(KIND_SPENT_BULLET, x, y);
            instance_set_xspeed((float)rng_range(-3, 3));
            instance_set_yspeed((float)rng_range(-3, 3));
        }
    }
}
static void full_store_input(int t) { walk_loop_input(t, 30); }

// A still pointer over a stack of 20,000 crates, as holding B there leaves
// them; the player stands and fires into it every 10 ticks.
enum { STACK_CRATES = 20000, STACK_SCREEN_X = 600, STACK_SCREEN_Y = 300 };

static void stack_setup()
{
    create_opening_scene();
    // The player's first step puts the view at (-200, -100).
    int wx = STACK_SCREEN_X - 200, wy = STACK_SCREEN_Y - 100;
    for (int i = 0; i < STACK_CRATES; i++)
        instance_create(KIND_CRATE, wx, wy);
}
static void stack_input(int t)
{
    mouse_x = STACK_SCREEN_X;
    mouse_y = STACK_SCREEN_Y;
    mouse_b = (t % 10 == 0) ? 1 : 0;
}

// 3,000 crates in a grid 10 pixels apart over the view, with room left
// around the player; the pointer sweeps the grid and fires every 5 ticks.
enum { BATTLE_CRATES = 3000 };

static void battle_setup()
{
    instance_create(KIND_PLAYER, 200, 200);
    for (int r = 0; r < 60 && obiects <= BATTLE_CRATES; r++) {
        for (int c = 0; c < 79 && obiects <= BATTLE_CRATES; c++) {
            int x = -190 + 10 * c, y = -90 + 10 * r;
            if (abs(x - 200) < 60 && abs(y - 200) < 60)
                continue;
            instance_create(KIND_CRATE, x, y);
        }
    }
}
static void battle_input(int t)
{
    mouse_x = 400 + (int)(380 * cos(t / 97.0));
    mouse_y = 300 + (int)(280 * sin(t / 61.0));
    mouse_b = (t % 5 == 0) ? 1 : 0;
}

// A crowd: the opening scene and `crowd_crates` crates at random whole-number
// points spread over the first view's screen area (world x from -200 to 599,
// y from -100 to 499). The player stands; the pointer circles it and a bullet
// is fired every 10 ticks.
int crowd_crates;

void crowd_place(int crates)
{
    rng_state = 0x9e3779b9u;
    for (int i = 0; i < crates; i++)
        instance_create(KIND_CRATE, rng_range(-200, 599), rng_range(-100, 499));
}

void crowd_setup()
{
    create_opening_scene();
    crowd_place(crowd_crates);
}
void crowd_input(int t)
{
    mouse_x = 400 + (int)(300 * cos(t / 30.0));
    mouse_y = 300 + (int)(220 * sin(t / 30.0));
    mouse_b = (t % 10 == 0) ? 1 : 0;
}
static void crowd_10k() { crowd_crates = 10000; crowd_setup(); }
static void crowd_100k() { crowd_crates = 100000; crowd_setup(); }
static void crowd_1m() { crowd_crates = 1000000; crowd_setup(); }
// The store filled up but for the room of the bullets its run fires (one
// every 10 ticks: 995 records, enough for 9,950 ticks; past that the store
// refuses them and the shots stop).
static void crowd_4m5() { crowd_crates = CROWD_4M5_CRATES; crowd_setup(); }

// From the opening scene, B held with the pointer sweeping the whole screen
// back and forth, row after row, and a bullet every 20 ticks: the crates pile
// up as a player holding B leaves them.
static void sweep_setup() { create_opening_scene(); }
static void sweep_input(int t)
{
    key[KEY_B] = 1;
    int across = t % 1600, row = (t / 1600) % 12;
    mouse_x = across < 800 ? across : 1599 - across;
    mouse_y = 25 + 50 * row;
    mouse_b = (t % 20 == 0) ? 1 : 0;
}

// full_store's straightforward run is timed over its first 120 ticks only:
// every one of them visits all 4.5 million records twice and the median
// settles long before that; likewise crowd_1m's over its first 30 and
// crowd_4m5's over its first 5 (about 5 s a tick that way). crowd_4m5 plays
// 120 ticks, each about as slow as the store is large, three times.
// sweep times its last 2,000 ticks of 20,000; its straightforward run plays
// the first 19,500 the usual way and times the last 500.
const Scenario scenarios[] = {
    {"opening", 3000, 3000, 3000, false, opening_setup, opening_input},
    {"full_store", 600, 600, 120, false, full_store_setup, full_store_input},
    {"stack_20k", 600, 600, 600, false, stack_setup, stack_input},
    {"battle_3k", 3000, 3000, 3000, false, battle_setup, battle_input},
    {"crowd_10k", 600, 600, 600, false, crowd_10k, crowd_input},
    {"crowd_100k", 600, 600, 200, false, crowd_100k, crowd_input},
    {"crowd_1m", 120, 120, 30, false, crowd_1m, crowd_input},
    {"crowd_4m5", 120, 120, 5, false, crowd_4m5, crowd_input},
    {"sweep", 20000, 2000, 500, true, sweep_setup, sweep_input},
};
const int scenario_count = (int)(sizeof scenarios / sizeof scenarios[0]);

const Scenario *scenario_named(const char *name)
{
    for (const Scenario &s : scenarios)
        if (strcmp(s.name, name) == 0)
            return &s;
    return NULL;
}

bool is_crowd(const Scenario &s) { return strncmp(s.name, "crowd_", 6) == 0; }

std::vector<double> play_scene(const Scenario &s, bool plain, int ticks, int timed)
{
    reset_world();
    s.setup();
    std::vector<double> times;
    times.reserve((size_t)timed);
    for (int t = 0; t < ticks; t++) {
        bool timing = t >= ticks - timed;
        tick_plain = plain && timing;
        s.input(t);
        Clock::time_point t0 = Clock::now();
        game_tick();
        if (timing)
            times.push_back(ms_since(t0));
    }
    tick_plain = false;
    return times;
}

// Tick times of the game's own tick function on scripted scenes, run headless
// (memory bitmap as the screen, input written straight into key[], mouse_x,
// mouse_y and mouse_b), each scene once the usual way and once with
// tick_plain set, which visits every record and draws every sprite by the
// general routines. Prints one line per scene, then the cost of the pixel
// work that no tick can avoid, done with memset and memcpy.
//
//   build/tarvello_bench [--only=SCENARIO] [--fast-only] [--ticks=N] [assets-directory]
//
// The options narrow a run down for profiling.
#include <allegro.h>
#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app.h"
#include "collision.h"
#include "imagefile.h"
#include "instances.h"
#include "particles.h"
#include "render.h"
#include "headless_world.h"

static std::string assets_dir = TARVELLO_ASSETS;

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

struct Scenario {
    const char *name;
    int ticks;
    int plain_ticks;
    void (*setup)();
    void (*input)(int t);
};

// full_store's straightforward run is timed over its first 120 ticks only:
// every one of them visits all 4.5 million records twice and the median
// settles long before that.
static const Scenario scenarios[] = {
    {"opening", 3000, 3000, opening_setup, opening_input},
    {"full_store", 600, 120, full_store_setup, full_store_input},
    {"stack_20k", 600, 600, stack_setup, stack_input},
    {"battle_3k", 3000, 3000, battle_setup, battle_input},
};

typedef std::chrono::steady_clock Clock;

static double ms_since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

static double percentile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    size_t i = (size_t)(q * (double)(v.size() - 1) + 0.5);
    return v[i];
}

static std::vector<double> run(const Scenario &s, bool plain, int ticks)
{
    reset_world();
    s.setup();
    tick_plain = plain;
    std::vector<double> times;
    times.reserve((size_t)ticks);
    for (int t = 0; t < ticks; t++) {
        s.input(t);
        Clock::time_point t0 = Clock::now();
        game_tick();
        times.push_back(ms_since(t0));
    }
    tick_plain = false;
    return times;
}

static double peak_rss_mib()
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return (double)ru.ru_maxrss / 1024.0;
}

// Clear the back buffer, copy a field into it, copy it to the screen, clear
// the map: plain memory work of the same sizes as one tick's.
static double floor_median_ms()
{
    const size_t screen_bytes = 800 * 600 * 4, map_bytes = 1000 * 800 * 4;
    std::vector<unsigned char> back(screen_bytes), field(screen_bytes), out(screen_bytes),
        map(map_bytes);
    for (size_t i = 0; i < field.size(); i++)
        field[i] = (unsigned char)(i * 7);
    std::vector<double> times;
    for (int rep = 0; rep < 3000; rep++) {
        Clock::time_point t0 = Clock::now();
        memset(back.data(), 0x96, screen_bytes);
        memcpy(back.data(), field.data(), screen_bytes);
        memcpy(out.data(), back.data(), screen_bytes);
        memset(map.data(), 0, map_bytes);
        asm volatile("" : : "r"(back.data()), "r"(out.data()), "r"(map.data()) : "memory");
        times.push_back(ms_since(t0));
    }
    return percentile(times, 0.5);
}

int main(int argc, char **argv)
{
    const char *only = NULL;
    bool fast_only = false;
    int ticks_override = 0;
    const char *usage =
        "usage: tarvello_bench [--only=SCENE] [--fast-only] [--ticks=N] [ASSETS_DIR]\n";
    int folders = 0;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            printf("%s"
                   "Times the game's tick on scripted scenes, the usual way and the\n"
                   "straightforward way, and prints one line per scene.\n"
                   "  --only=SCENE  run one scene:",
                   usage);
            for (const Scenario &s : scenarios)
                printf(" %s", s.name);
            printf("\n"
                   "  --fast-only   skip the straightforward runs\n"
                   "  --ticks=N     N ticks for every scene and run\n"
                   "  ASSETS_DIR    the four images (default: the source tree's assets/)\n");
            return 0;
        } else if (strncmp(argv[i], "--only=", 7) == 0) {
            only = argv[i] + 7;
            bool known = false;
            for (const Scenario &s : scenarios)
                known = known || strcmp(only, s.name) == 0;
            if (!known) {
                fprintf(stderr, "no scene named \"%s\"\n%s", only, usage);
                return 2;
            }
        } else if (strcmp(argv[i], "--fast-only") == 0) {
            fast_only = true;
        } else if (strncmp(argv[i], "--ticks=", 8) == 0) {
            char *end = NULL;
            long n = strtol(argv[i] + 8, &end, 10);
            if (n <= 0 || n > 100000000 || *end != '\0' || end == argv[i] + 8) {
                fprintf(stderr, "--ticks takes a whole number above 0\n%s", usage);
                return 2;
            }
            ticks_override = (int)n;
        } else if (argv[i][0] != '-' && ++folders == 1) {
            assets_dir = argv[i];
        } else {
            fprintf(stderr, "%s", usage);
            return 2;
        }
    }
    if (!headless_start(assets_dir.c_str()))
        return 1;

    for (const Scenario &s : scenarios) {
        if (only && strcmp(only, s.name) != 0)
            continue;
        int ticks = ticks_override > 0 ? ticks_override : s.ticks;
        int plain_ticks = ticks_override > 0 ? ticks_override : s.plain_ticks;
        std::vector<double> fast = run(s, false, ticks);
        int records = obiects;
        std::vector<double> plain = fast_only ? fast : run(s, true, plain_ticks);
        double median = percentile(fast, 0.5);
        double p95 = percentile(fast, 0.95);
        double plain_median = percentile(plain, 0.5);
        printf("%s ticks=%d records=%d median_ms=%.3f p95_ms=%.3f plain_median_ms=%.3f "
               "speedup=%.2f rss_mb=%.1f\n",
               s.name, ticks, records, median, p95, plain_median, plain_median / median,
               peak_rss_mib());
        fflush(stdout);
    }
    printf("floor median_ms=%.3f\n", floor_median_ms());
    return 0;
}

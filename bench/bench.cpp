// Tick times of the game's own tick function on scripted scenes, run headless
// (memory bitmap as the screen, input written straight into key[], mouse_x,
// mouse_y and mouse_b), each scene once the usual way and once with
// tick_plain set, which visits every record and draws every sprite by the
// general routines. Prints one line per scene, then the cost of the pixel
// work that no tick can avoid, done with memset and memcpy.
//
// A crowd's lines also give floor_ratio: its median over the floor the
// machine allows for it, measured in the same run: one straight pass over the
// scene's records reading what a resting crate's tick must read (printed as
// its own floor_records line), plus the pixel work.
//
//   build/tarvello_bench [--only=SCENE] [--fast-only] [--ticks=N] [--threads=N]
//                        [--curve] [assets-directory]
//
// The options narrow a run down for profiling; --curve prints the tick time
// against the number of crates in view instead of the scenes.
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

#include "app/lifecycle.h"
#include "app/loop.h"
#include "headless_world.h"
#include "instances/store.h"
#include "pixels/pixels.h"
#include "render/view.h"
#include "tick.h"
#include "worker/worker.h"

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

// A crowd: the opening scene and `crowd_crates` crates at random whole-number
// points spread over the first view's screen area (world x from -200 to 599,
// y from -100 to 499). The player stands; the pointer circles it and a bullet
// is fired every 10 ticks.
static int crowd_crates;

static void crowd_setup()
{
    create_opening_scene();
    rng_state = 0x9e3779b9u;
    for (int i = 0; i < crowd_crates; i++)
        instance_create(KIND_CRATE, rng_range(-200, 599), rng_range(-100, 499));
}
static void crowd_input(int t)
{
    mouse_x = 400 + (int)(300 * cos(t / 30.0));
    mouse_y = 300 + (int)(220 * sin(t / 30.0));
    mouse_b = (t % 10 == 0) ? 1 : 0;
}
static void crowd_10k() { crowd_crates = 10000; crowd_setup(); }
static void crowd_100k() { crowd_crates = 100000; crowd_setup(); }
static void crowd_1m() { crowd_crates = 1000000; crowd_setup(); }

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

struct Scenario {
    const char *name;
    int ticks;
    // Ticks timed at the end of the run; the ones before only build the scene.
    int timed;
    // Ticks the straightforward run times. With plain_lead set it first plays
    // the untimed ticks the usual way, which leaves the same records and
    // pixels, then the last plain_ticks of the scene the straightforward way;
    // otherwise it times the first plain_ticks of the scene.
    int plain_ticks;
    bool plain_lead;
    void (*setup)();
    void (*input)(int t);
};

// full_store's straightforward run is timed over its first 120 ticks only:
// every one of them visits all 4.5 million records twice and the median
// settles long before that; likewise crowd_1m's over its first 30.
// sweep times its last 2,000 ticks of 20,000; its straightforward run plays
// the first 19,500 the usual way and times the last 500.
static const Scenario scenarios[] = {
    {"opening", 3000, 3000, 3000, false, opening_setup, opening_input},
    {"full_store", 600, 600, 120, false, full_store_setup, full_store_input},
    {"stack_20k", 600, 600, 600, false, stack_setup, stack_input},
    {"battle_3k", 3000, 3000, 3000, false, battle_setup, battle_input},
    {"crowd_10k", 600, 600, 600, false, crowd_10k, crowd_input},
    {"crowd_100k", 600, 600, 200, false, crowd_100k, crowd_input},
    {"crowd_1m", 120, 120, 30, false, crowd_1m, crowd_input},
    {"sweep", 20000, 2000, 500, true, sweep_setup, sweep_input},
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

// What a resting crate's tick must read of each record, in one straight
// pass: its kind, position, previous position and speeds (marking reads the
// kind and position, the step the rest to find it resting). Counts the
// resting crates without a branch, so that every field read counts and the
// pass runs at the speed of the memory, not of the tests.
static_assert(sizeof(Instance) == 9 * sizeof(uint32_t), "the record is nine words");
__attribute__((noinline)) static int resting_crates(const Instance *r, int n)
{
    int count = 0;
    for (int i = 0; i < n; i++) {
        uint32_t w[9];
        memcpy(w, &r[i], sizeof w);
        // x, y, xprevious, yprevious, xspeed, yspeed, direction, id, type:
        // both speeds zero (either sign), at rest where it was, a crate.
        count += (((w[4] | w[5]) << 1) == 0) & (w[2] == w[0]) & (w[3] == w[1]) &
                 (w[8] == KIND_CRATE);
    }
    return count;
}

// The median time of that pass over the store as it stands, records 0 to
// obiects - 1, repeated often enough to settle.
static double records_floor_ms()
{
    int reps = std::max(20, std::min(400, 40000000 / std::max(obiects, 1)));
    std::vector<double> times;
    for (int rep = 0; rep < reps; rep++) {
        Clock::time_point t0 = Clock::now();
        int count = resting_crates(obj, obiects);
        // The count is used and the store may have changed in between, so the
        // pass can neither be dropped nor hoisted out of the repetitions.
        asm volatile("" : : "r"(count) : "memory");
        times.push_back(ms_since(t0));
    }
    return percentile(times, 0.5);
}

// The record floor of the store as it stands, printed as its own line with
// the bandwidth it stands for; the whole floor, the pixel work added.
static double crowd_floor_ms(double pixel_floor)
{
    double records = records_floor_ms();
    printf("floor_records n=%d median_ms=%.3f gb_per_s=%.1f\n", obiects, records,
           (double)obiects * sizeof(Instance) / (records * 1e6));
    return records + pixel_floor;
}

// Plays `ticks` ticks of the scene and times the last `timed` of them; the
// ticks before those run the usual way.
static std::vector<double> run(const Scenario &s, bool plain, int ticks, int timed)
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

// Tick time against the number of crates in view, both ways, the usual way
// on one thread and on two, and the floor (the record pass and the pixel
// work): crowds of growing size, each played briefly. `threads` is what the
// rest of the run draws with.
static void print_curve(double pixel_floor, int threads)
{
    static const int sizes[] = {1000, 3000, 10000, 30000, 100000, 300000, 1000000};
    for (int n : sizes) {
        crowd_crates = n;
        Scenario s = {"curve", 120, 120, n >= 300000 ? 10 : 30, false, crowd_setup, crowd_input};
        pix_threads_set(1);
        std::vector<double> one = run(s, false, s.ticks, s.timed);
        double floor_ms = records_floor_ms() + pixel_floor;
        pix_threads_set(2);
        std::vector<double> two = run(s, false, s.ticks, s.timed);
        pix_threads_set(threads);
        std::vector<double> plain = run(s, true, s.plain_ticks, s.plain_ticks);
        printf("curve crates=%d median_ms=%.3f plain_median_ms=%.3f floor_ms=%.3f "
               "threads2_median_ms=%.3f\n",
               n, percentile(one, 0.5), percentile(plain, 0.5), floor_ms, percentile(two, 0.5));
        fflush(stdout);
    }
}

// A million crates on the screen played live: the game's own tick timer
// (start_tick_timer, increment_speed at 60 a second) and its own main loop,
// for `seconds` seconds. After each tick the backlog left in speed is
// counted; prints its histogram. The crowd is built headless, its first tick
// included: a million crates appearing at once (which play never does, B
// makes one a tick) make that tick take the first page faults of the
// drawing passes' scratch lists, about 20 ms more; its time is printed.
static long backlog_count[64];
static int live_ticks_left, live_ticks_run;
// The largest backlog in each 10 seconds of ticks.
static int backlog_peak[64];

static std::vector<double> live_times;

static void live_tick()
{
    Clock::time_point t0 = Clock::now();
    game_tick();
    live_times.push_back(ms_since(t0));
    int backlog = speed.load();
    backlog_count[std::min(std::max(backlog, 0), 63)]++;
    int stretch = std::min(live_ticks_run++ / 600, 63);
    backlog_peak[stretch] = std::max(backlog_peak[stretch], backlog);
    if (--live_ticks_left == 0)
        key[KEY_ESC] = 1;
}

static void run_live(int seconds, int threads)
{
    reset_world();
    pix_threads_set(threads);
    crowd_crates = 1000000;
    crowd_setup();
    speed = 1;
    Clock::time_point first = Clock::now();
    game_tick();
    double first_ms = ms_since(first);
    live_ticks_left = 60 * seconds;
    live_times.reserve((size_t)live_ticks_left);
    start_tick_timer();
    Clock::time_point t0 = Clock::now();
    speed = 0;
    run_main_loop(live_tick);
    double wall_s = ms_since(t0) / 1000.0;
    printf("live crates=%d ticks=%d seconds=%.2f ticks_per_s=%.2f threads=%d tick_median_ms=%.3f "
           "tick_p95_ms=%.3f\n",
           crowd_crates, 60 * seconds, wall_s, 60 * seconds / wall_s, pix_threads(),
           percentile(live_times, 0.5), percentile(live_times, 0.95));
    printf("live first_tick_ms=%.3f (played before the timer starts)\n", first_ms);
    for (int b = 0; b < 64; b++)
        if (backlog_count[b])
            printf("live backlog=%d%s ticks=%ld\n", b, b == 63 ? "+" : "", backlog_count[b]);
    for (int k = 0; k < std::min((live_ticks_run + 599) / 600, 64); k++)
        printf("live seconds=%d-%d max_backlog=%d\n", 10 * k, 10 * k + 10, backlog_peak[k]);
}

static const char USAGE[] =
    "usage: tarvello_bench [--only=SCENE] [--fast-only] [--ticks=N] [--threads=N] [--curve]\n"
    "                      [--live=SECONDS] [ASSETS_DIR]\n";

// More ticks than this would run for hours the straightforward way.
// An hour of live play at most; longer runs are a mistake, not a measurement.
enum { MAX_TICKS = 100000, MAX_LIVE_SECONDS = 3600 };

static bool known_scene(const char *name)
{
    for (const Scenario &s : scenarios)
        if (strcmp(s.name, name) == 0)
            return true;
    return false;
}

// A whole number from 1 to most, nothing before or after it.
static bool parse_whole(const char *text, long most, int *value)
{
    if (*text < '0' || *text > '9')
        return false;
    errno = 0;
    char *end = NULL;
    long n = strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || n < 1 || n > most)
        return false;
    *value = (int)n;
    return true;
}

// Refuses a bad value of an option with its name: false after the message.
static bool whole_option(const char *arg, const char *name, long most, int *value)
{
    const char *text = arg + strlen(name) + 1;
    if (parse_whole(text, most, value))
        return true;
    fprintf(stderr, "tarvello_bench: %s: \"%s\" is not a whole number from 1 to %ld\n%s", name,
            text, most, USAGE);
    return false;
}

int main(int argc, char **argv)
{
    const char *only = NULL;
    bool fast_only = false, curve = false;
    int live_seconds = 0;
    int ticks_override = 0;
    int threads = pix_threads_for_this_process();
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            printf("%s"
                   "Times the game's tick on scripted scenes, the usual way and the\n"
                   "straightforward way, and prints one line per scene.\n"
                   "  --only=SCENE  run one scene (opening, full_store, stack_20k, battle_3k,\n"
                   "                crowd_10k, crowd_100k, crowd_1m, sweep)\n"
                   "  --fast-only   leave out the straightforward runs\n"
                   "  --ticks=N     play N ticks of each scene and time them all (1 to %d)\n"
                   "  --threads=N   1 or 2 drawing threads for the usual lines (default: the\n"
                   "                game's own choice for this process's processors)\n"
                   "  --curve       tick time against crates in view, both ways (the usual way\n"
                   "                on one thread and on two) and the floor\n"
                   "  --live=S      a million crates played for S seconds (1 to %d) through the game's\n"
                   "                own 60-a-second timer and main loop; the histogram of\n"
                   "                the backlog in speed after each tick\n"
                   "  ASSETS_DIR    where the four images are (default: the source's assets/)\n",
                   USAGE, MAX_TICKS, MAX_LIVE_SECONDS);
            return 0;
        }
        if (strncmp(argv[i], "--only=", 7) == 0) {
            only = argv[i] + 7;
            if (!known_scene(only)) {
                fprintf(stderr, "tarvello_bench: --only: no scene named \"%s\"\n%s", only, USAGE);
                return 2;
            }
        } else if (strcmp(argv[i], "--fast-only") == 0) {
            fast_only = true;
        } else if (strncmp(argv[i], "--live=", 7) == 0) {
            if (!whole_option(argv[i], "--live", MAX_LIVE_SECONDS, &live_seconds))
                return 2;
        } else if (strcmp(argv[i], "--curve") == 0) {
            curve = true;
        } else if (strncmp(argv[i], "--ticks=", 8) == 0) {
            if (!whole_option(argv[i], "--ticks", MAX_TICKS, &ticks_override))
                return 2;
        } else if (strncmp(argv[i], "--threads=", 10) == 0) {
            if (!whole_option(argv[i], "--threads", 2, &threads))
                return 2;
        } else if (argv[i][0] == '-') {
            fprintf(stderr, "tarvello_bench: unknown option %s\n%s", argv[i], USAGE);
            return 2;
        } else {
            assets_dir = argv[i];
        }
    }
    // The live run needs the library's own timer, which its X system driver
    // has and SYSTEM_NONE has not.
    if (!headless_start(assets_dir.c_str(), live_seconds > 0))
        return 1;
    if (live_seconds > 0) {
        run_live(live_seconds, threads);
        return 0;
    }
    double pixel_floor = floor_median_ms();
    if (curve) {
        print_curve(pixel_floor, threads);
        return 0;
    }

    for (const Scenario &s : scenarios) {
        if (only && strcmp(only, s.name) != 0)
            continue;
        int ticks = ticks_override > 0 ? ticks_override : s.ticks;
        int timed = ticks_override > 0 ? ticks_override : s.timed;
        int plain_ticks = ticks_override > 0 ? ticks_override : s.plain_ticks;
        pix_threads_set(threads);
        std::vector<double> fast = run(s, false, ticks, timed);
        int records = obiects;
        // A crowd is held to its floor, measured on the records it left.
        bool crowd = strncmp(s.name, "crowd_", 6) == 0;
        double floor_ms = crowd ? crowd_floor_ms(pixel_floor) : 0;
        std::vector<double> plain;
        if (fast_only)
            plain = fast;
        else if (s.plain_lead)
            plain = run(s, true, ticks, plain_ticks);
        else
            plain = run(s, true, plain_ticks, plain_ticks);
        double median = percentile(fast, 0.5);
        double p95 = percentile(fast, 0.95);
        double plain_median = percentile(plain, 0.5);
        printf("%s ticks=%d records=%d median_ms=%.3f p95_ms=%.3f plain_median_ms=%.3f "
               "speedup=%.2f rss_mb=%.1f threads=%d",
               s.name, ticks, records, median, p95, plain_median, plain_median / median,
               peak_rss_mib(), threads);
        if (crowd)
            printf(" floor_ratio=%.2f", median / floor_ms);
        printf("\n");
        fflush(stdout);
        // The crowds again with each thread count.
        if (crowd) {
            for (int n = 1; n <= PIX_MAX_THREADS; n++) {
                pix_threads_set(n);
                std::vector<double> each = run(s, false, ticks, timed);
                double each_median = percentile(each, 0.5);
                printf("%s threads=%d median_ms=%.3f p95_ms=%.3f floor_ratio=%.2f\n", s.name, n,
                       each_median, percentile(each, 0.95), each_median / floor_ms);
                fflush(stdout);
            }
        }
    }
    printf("floor median_ms=%.3f\n", pixel_floor);
    return 0;
}

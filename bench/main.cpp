// Tick times of the game's own tick function on scripted scenes, run headless
// (memory bitmap as the screen, input written straight into key[], mouse_x,
// mouse_y and mouse_b), each scene once the usual way and once with
// tick_plain set, which visits every record and draws every sprite by the
// general routines. Prints a header line, one line per scene, then the cost
// of the pixel work that no tick can avoid, done with memset and memcpy. Each
// scene runs in a process of its own, so that its rss_mb is its own peak.
//
// A crowd's lines also give floor_ratio: its median over the floor the
// machine allows for it, measured in the same run: one straight pass over the
// scene's records reading what a resting crate's tick must read (printed as
// its own floor_records line), plus the pixel work.
//
//   build/tarvello_bench [--only=SCENE] [--fast-only] [--ticks=N] [--threads=N]
//                        [--curve] [--live=SECONDS [--window] [--crates=N]]
//                        [assets-directory]
//
// The options narrow a run down for profiling; --curve prints the tick time
// against the number of crates in view instead of the scenes; --live plays a
// crowd in real time, --window in the game's own window.
//
// The parts: scenes (what each scene builds and plays), measure (the clock
// and the floors), live (the real-time runs), options, header (the run's
// first line).
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "header.h"
#include "headless_world.h"
#include "instances/store.h"
#include "live.h"
#include "measure.h"
#include "options.h"
#include "scenes.h"
#include "worker/worker.h"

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
        std::vector<double> one = play_scene(s, false, s.ticks, s.timed);
        double floor_ms = records_floor_ms() + pixel_floor;
        pix_threads_set(2);
        std::vector<double> two = play_scene(s, false, s.ticks, s.timed);
        pix_threads_set(threads);
        std::vector<double> plain = play_scene(s, true, s.plain_ticks, s.plain_ticks);
        printf("curve crates=%d median_ms=%.3f plain_median_ms=%.3f floor_ms=%.3f "
               "threads2_median_ms=%.3f\n",
               n, percentile(one, 0.5), percentile(plain, 0.5), floor_ms, percentile(two, 0.5));
        fflush(stdout);
    }
}

// How many times a crowd is played with each thread count.
enum { THREAD_ROUNDS = 3 };

// One scene the usual way and the straightforward way, a crowd also with
// each thread count.
static void print_scene(const BenchOptions &o, const Scenario &s, double pixel_floor)
{
    int ticks = o.ticks > 0 ? o.ticks : s.ticks;
    int timed = o.ticks > 0 ? o.ticks : s.timed;
    int plain_ticks = o.ticks > 0 ? o.ticks : s.plain_ticks;
    pix_threads_set(o.threads);
    std::vector<double> fast = play_scene(s, false, ticks, timed);
    int records = obiects;
    // A crowd is held to its floor, measured on the records it left.
    bool crowd = is_crowd(s);
    double floor_ms = crowd ? crowd_floor_ms(pixel_floor) : 0;
    std::vector<double> plain;
    if (o.fast_only)
        plain = fast;
    else if (s.plain_lead)
        plain = play_scene(s, true, ticks, plain_ticks);
    else
        plain = play_scene(s, true, plain_ticks, plain_ticks);
    double median = percentile(fast, 0.5);
    double p95 = percentile(fast, 0.95);
    double plain_median = percentile(plain, 0.5);
    printf("%s ticks=%d records=%d median_ms=%.3f p95_ms=%.3f plain_median_ms=%.3f "
           "speedup=%.2f rss_mb=%.1f threads=%d",
           s.name, ticks, records, median, p95, plain_median, plain_median / median,
           peak_rss_mib(), o.threads);
    if (crowd)
        printf(" floor_ratio=%.2f", median / floor_ms);
    printf("\n");
    fflush(stdout);
    // The crowds again with each thread count, in turns (one, two, one,
    // two, ...): a change in what else the machine runs then falls on both
    // counts alike, not on whichever played while it lasted.
    if (crowd) {
        std::vector<double> each[PIX_MAX_THREADS + 1];
        for (int round = 0; round < THREAD_ROUNDS; round++) {
            for (int n = 1; n <= PIX_MAX_THREADS; n++) {
                pix_threads_set(n);
                std::vector<double> t = play_scene(s, false, ticks, timed);
                each[n].insert(each[n].end(), t.begin(), t.end());
            }
        }
        for (int n = 1; n <= PIX_MAX_THREADS; n++) {
            double each_median = percentile(each[n], 0.5);
            printf("%s threads=%d median_ms=%.3f p95_ms=%.3f floor_ratio=%.2f\n", s.name, n,
                   each_median, percentile(each[n], 0.95), each_median / floor_ms);
        }
        fflush(stdout);
    }
}

// One scene's lines, in a child process of its own: its peak memory is then
// its own, not that of the largest scene before it, whose pages the store
// keeps. False when the child could not be made or did not end well.
static bool in_own_process(const BenchOptions &o, const Scenario &s, double pixel_floor)
{
    fflush(stdout);
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        print_scene(o, s, pixel_floor);
        fflush(stdout);
        _exit(0);
    }
    int status;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Each scene (or the one of --only), then the pixel floor; false when a
// scene's process failed.
static bool print_scenes(const BenchOptions &o, double pixel_floor)
{
    bool all = true;
    for (int k = 0; k < scenario_count; k++) {
        const Scenario &s = scenarios[k];
        if (o.only && strcmp(o.only, s.name) != 0)
            continue;
        all = in_own_process(o, s, pixel_floor) && all;
    }
    printf("floor median_ms=%.3f\n", pixel_floor);
    return all;
}

int main(int argc, char **argv)
{
    BenchOptions o;
    o.assets_dir = TARVELLO_ASSETS;
    int status = parse_bench_options(argc, argv, o);
    if (status >= 0)
        return status;
    print_header_line();

    // The game's own start-up opens the window and starts the worker.
    if (o.live_seconds > 0 && o.window)
        return run_live_window(o);

    if (o.threads == 0)
        o.threads = pix_threads_for_this_process();
    // The live run needs the library's own timer, which its X system driver
    // has and SYSTEM_NONE has not.
    if (!headless_start(o.assets_dir.c_str(), o.live_seconds > 0))
        return 1;
    if (o.live_seconds > 0) {
        run_live(o);
        return 0;
    }
    double pixel_floor = floor_median_ms();
    if (o.curve) {
        print_curve(pixel_floor, o.threads);
        return 0;
    }
    return print_scenes(o, pixel_floor) ? 0 : 1;
}

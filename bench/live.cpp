// The live runs. Each times every tick and the backlog left in speed after
// it; the windowed run also prints what each second of the clock held.
#include "live.h"

#include <allegro.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "app/lifecycle.h"
#include "app/loop.h"
#include "app/signals.h"
#include "collision/colmap.h"
#include "headless_world.h"
#include "instances/store.h"
#include "measure.h"
#include "scenes.h"
#include "tick.h"
#include "worker/worker.h"

// The tick times of the run, reserved before it so that no tick allocates.
static std::vector<double> live_times;
static std::vector<double> second_scratch;
static int live_max_backlog;

// The headless run: the backlog after each tick in a histogram, and the
// largest of each 10 seconds of ticks.
static long backlog_count[64];
static int live_ticks_left, live_ticks_run;
static int backlog_peak[64];

// The crates among the records: records are never removed and a crate stays
// a crate, so only the records created since the last count are read.
static int crates_counted, records_counted;

static int crates_in_store()
{
    for (; records_counted < obiects; records_counted++)
        crates_counted += obj[records_counted].type == KIND_CRATE;
    return crates_counted;
}

// Times one tick and returns the backlog it left.
static int timed_tick()
{
    Clock::time_point t0 = Clock::now();
    game_tick();
    double ms = ms_since(t0);
    if (live_times.size() < live_times.capacity())
        live_times.push_back(ms);
    int backlog = speed.load();
    live_max_backlog = std::max(live_max_backlog, backlog);
    return backlog;
}

static void live_tick()
{
    int backlog = timed_tick();
    backlog_count[std::min(std::max(backlog, 0), 63)]++;
    int stretch = std::min(live_ticks_run++ / 600, 63);
    backlog_peak[stretch] = std::max(backlog_peak[stretch], backlog);
    if (--live_ticks_left == 0)
        key[KEY_ESC] = 1;
}

// The crowd's first tick, played and timed before the timer's ticks count:
// a crowd that appears at once makes it take the first page faults of the
// drawing passes' scratch lists, which play never meets (B makes one crate a
// tick).
static double first_tick_ms()
{
    speed = 1;
    Clock::time_point first = Clock::now();
    game_tick();
    return ms_since(first);
}

static void reserve_ticks(int seconds)
{
    // Ticks are due 60 a second; a few more come while a backlog runs down.
    live_times.clear();
    live_times.reserve((size_t)seconds * 60 + 600);
    second_scratch.reserve(live_times.capacity());
}

static void print_summary(double wall_s)
{
    int ticks = (int)live_times.size();
    printf("live summary crates=%d records=%d ticks=%d seconds=%.2f ticks_per_s=%.2f "
           "tick_median_ms=%.3f tick_p95_ms=%.3f max_backlog=%d threads=%d rss_mb=%.1f\n",
           crates_in_store(), obiects, ticks, wall_s, ticks / wall_s,
           ticks ? percentile(live_times, 0.5) : 0.0, ticks ? percentile(live_times, 0.95) : 0.0,
           live_max_backlog, pix_threads(), peak_rss_mib());
    fflush(stdout);
}

void run_live(const BenchOptions &o)
{
    reset_world();
    pix_threads_set(o.threads);
    crowd_crates = o.live_crates;
    crowd_setup();
    double first_ms = first_tick_ms();
    live_ticks_left = 60 * o.live_seconds;
    reserve_ticks(o.live_seconds);
    start_tick_timer();
    Clock::time_point t0 = Clock::now();
    speed = 0;
    run_main_loop(live_tick);
    double wall_s = ms_since(t0) / 1000.0;
    printf("live crates=%d ticks=%d seconds=%.2f ticks_per_s=%.2f threads=%d tick_median_ms=%.3f "
           "tick_p95_ms=%.3f\n",
           crowd_crates, 60 * o.live_seconds, wall_s, 60 * o.live_seconds / wall_s, pix_threads(),
           percentile(live_times, 0.5), percentile(live_times, 0.95));
    printf("live first_tick_ms=%.3f (played before the timer starts)\n", first_ms);
    for (int b = 0; b < 64; b++)
        if (backlog_count[b])
            printf("live backlog=%d%s ticks=%ld\n", b, b == 63 ? "+" : "", backlog_count[b]);
    for (int k = 0; k < std::min((live_ticks_run + 599) / 600, 64); k++)
        printf("live seconds=%d-%d max_backlog=%d\n", 10 * k, 10 * k + 10, backlog_peak[k]);
    print_summary(wall_s);
}

// The windowed run's clock: its start, its end, and the second being counted.
static Clock::time_point window_t0, window_end, second_t0;
static size_t second_first_tick;
static int second_number, second_max_backlog;

// The median and 95th percentile of the ticks since second_first_tick, in
// the scratch reserved for them.
static void second_percentiles(double *median, double *p95)
{
    second_scratch.assign(live_times.begin() + (long)second_first_tick, live_times.end());
    std::sort(second_scratch.begin(), second_scratch.end());
    size_t n = second_scratch.size();
    *median = n ? second_scratch[(size_t)(0.5 * (double)(n - 1) + 0.5)] : 0.0;
    *p95 = n ? second_scratch[(size_t)(0.95 * (double)(n - 1) + 0.5)] : 0.0;
}

// The line of the second that began at second_t0 and ends now; the last one
// of a run may be shorter.
static void print_second(Clock::time_point now)
{
    double span_s = std::chrono::duration<double>(now - second_t0).count();
    double median, p95;
    second_percentiles(&median, &p95);
    size_t ticks = live_times.size() - second_first_tick;
    printf("live second=%d crates=%d ticks_per_s=%.2f tick_median_ms=%.3f tick_p95_ms=%.3f "
           "max_backlog=%d threads=%d\n",
           ++second_number, crates_in_store(), (double)ticks / span_s, median, p95,
           second_max_backlog, pix_threads());
    fflush(stdout);
    second_t0 = now;
    second_first_tick = live_times.size();
    second_max_backlog = 0;
}

static void window_tick()
{
    int backlog = timed_tick();
    second_max_backlog = std::max(second_max_backlog, backlog);
    Clock::time_point now = Clock::now();
    if (now - second_t0 >= std::chrono::seconds(1))
        print_second(now);
    // The loop ends as if Escape were held, right after this tick.
    if (now >= window_end)
        key[KEY_ESC] = 1;
}

int run_live_window(const BenchOptions &o)
{
    // The game loads its images from its working folder.
    if (chdir(o.assets_dir.c_str()) != 0) {
        fprintf(stderr, "cannot enter %s: %s\n", o.assets_dir.c_str(), strerror(errno));
        return 1;
    }
    // Start-up, the game's own, then its scene and the crowd.
    start(LIVE_WINDOW_TITLE);
    if (o.threads)
        pix_threads_set(o.threads);
    install_colisions();
    create_opening_scene();
    crowd_place(o.live_crates);
    crates_in_store();
    double first_ms = first_tick_ms();
    printf("live first_tick_ms=%.3f (played before the timer starts)\n", first_ms);
    reserve_ticks(o.live_seconds);
    stop_signals_catch();

    // The game's own main loop, timed.
    speed = 0;
    window_t0 = second_t0 = Clock::now();
    window_end = window_t0 + std::chrono::seconds(o.live_seconds);
    run_main_loop(window_tick);
    // What is left of the last second, when the run ended inside it.
    Clock::time_point last = Clock::now();
    if (live_times.size() > second_first_tick && last - second_t0 >= std::chrono::milliseconds(100))
        print_second(last);
    print_summary(ms_since(window_t0) / 1000.0);

    // Shutdown, the game's own; after a stop signal the process ends by it.
    end();
    stop_signals_end();
    return 0;
}

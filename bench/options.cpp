// The options, their ranges, the usage and the help text.
#include "options.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "header.h"
#include "instances/store.h"
#include "scenes.h"

static const char USAGE[] =
    "usage: tarvello_bench [--only=SCENE] [--fast-only] [--ticks=N] [--threads=N]\n"
    "                      [--curve] [--live=SECONDS [--window] [--crates=N]]\n"
    "                      [ASSETS_DIR]\n"
    "       tarvello_bench --help | --version\n";

// More ticks than this would run for hours the straightforward way.
// An hour of live play at most; longer runs are a mistake, not a measurement.
// A live crowd fills the store at most, beside the opening scene.
enum {
    MAX_TICKS = 100000,
    MAX_LIVE_SECONDS = 3600,
    MAX_LIVE_CRATES = MAX_INSTANCES - OPENING_RECORDS,
};

static void print_help()
{
    printf("%s"
           "Times the game's tick on scripted scenes, the usual way and the\n"
           "straightforward way (every record visited, every sprite drawn by the\n"
           "library's general routines), and prints one line per scene.\n"
           "\n"
           "  --only=SCENE  run one scene:\n"
           "                  opening     the opening scene walking and firing (3,000 ticks)\n"
           "                  full_store  4,499,000 records spread far beyond the view (600)\n"
           "                  stack_20k   20,000 crates on one point, fired into (600)\n"
           "                  battle_3k   3,000 crates in a grid, a bullet every 5 ticks\n"
           "                              (3,000)\n"
           "                  crowd_10k, crowd_100k, crowd_1m, crowd_4m5\n"
           "                              the opening scene and 10,000, 100,000, 1,000,000\n"
           "                              or 4,499,000 crates (the store full) at random\n"
           "                              whole points over the first view's screen area,\n"
           "                              a bullet every 10 ticks (600 ticks; crowd_1m and\n"
           "                              crowd_4m5 120)\n"
           "                  sweep       B held over the whole screen, 20,000 ticks, the\n"
           "                              last 2,000 timed\n"
           "  --fast-only   leave out the straightforward runs\n"
           "  --ticks=N     play N ticks of each scene and time them all (1 to %d)\n"
           "  --threads=N   1 or 2 drawing threads (default: the game's own choice, 2 where\n"
           "                this process may use two processors or more)\n"
           "  --curve       tick time against crates in view, both ways (the usual way\n"
           "                on one thread and on two) and the floor\n"
           "  --live=S      a crowd played in real time through the game's own 60-a-second\n"
           "                timer and main loop, 60 x S ticks (1 to %d); needs an X\n"
           "                display but opens no window\n"
           "  --crates=N    the live crowd's crates (0 to %d, default 1,000,000; 0 is\n"
           "                the opening scene alone)\n"
           "  --window      the live run in the game's own window, titled\n"
           "                \"" LIVE_WINDOW_TITLE "\", with its controls\n"
           "                (W A S D walk, the pointer aims, the left button fires, B makes\n"
           "                crates, F shows the collision map, Escape ends the run early),\n"
           "                for S seconds of the clock\n"
           "  --version     print \"tarvello_bench VERSION\"\n"
           "  ASSETS_DIR    where the four images are (default: the source's assets/)\n"
           "\n"
           "Output, one line each, key=value fields, times in ms a tick:\n"
           "  bench version= commit= build= compiler=\"\" cpu=\"\" cpus= cpu_list= date=\n"
           "      first on every run: the version, the commit built from (unknown outside\n"
           "      a git checkout), the build type, the compiler, the processor model, the\n"
           "      processors this process may use (count and list) and the UTC date\n"
           "  SCENE ticks= records= median_ms= p95_ms= plain_median_ms= speedup= rss_mb=\n"
           "        threads= [floor_ratio=]\n"
           "      each scene: its ticks, the records it leaves, the usual way's median and\n"
           "      95th percentile, the straightforward way's median, their ratio, the peak\n"
           "      resident MiB so far, the drawing threads; a crowd's median over its floor\n"
           "  floor_records n= median_ms= gb_per_s=\n"
           "      before a crowd's line: one straight pass over its records\n"
           "  SCENE threads=N median_ms= p95_ms= floor_ratio=\n"
           "      after a crowd's line: the crowd again on 1 and on 2 threads\n"
           "  floor median_ms=\n"
           "      last: the pixel work no tick can avoid (memset and memcpy)\n"
           "  curve crates= median_ms= plain_median_ms= floor_ms= threads2_median_ms=\n"
           "      --curve, instead of the scenes: crowds of 1,000 to 1,000,000\n"
           "  live crates= ticks= seconds= ticks_per_s= threads= tick_median_ms=\n"
           "       tick_p95_ms=\n"
           "  live backlog=B ticks=          how many ticks left B more due behind them\n"
           "  live seconds=A-B max_backlog=  the largest backlog of each 10 seconds\n"
           "      --live without --window\n"
           "  live first_tick_ms=\n"
           "      --live: the crowd's first tick, played before the timer's ticks count\n"
           "  live second= crates= ticks_per_s= tick_median_ms= tick_p95_ms= max_backlog=\n"
           "       threads=\n"
           "      --window, once a second: that second's figures\n"
           "  live summary crates= records= ticks= seconds= ticks_per_s= tick_median_ms=\n"
           "       tick_p95_ms= max_backlog= threads= rss_mb=\n"
           "      last of either live run: the whole run's figures\n"
           "\n"
           "Status: 0 at the end of a run (an early Escape included), 1 when the images or\n"
           "the library cannot be loaded, 2 for a bad option; a stop signal during a run\n"
           "with --window ends it by that signal, as it ends the game.\n",
           USAGE, MAX_TICKS, MAX_LIVE_SECONDS, MAX_LIVE_CRATES);
}

// A whole number from least to most, nothing before or after it.
static bool parse_whole(const char *text, long least, long most, int *value)
{
    if (*text < '0' || *text > '9')
        return false;
    errno = 0;
    char *end = NULL;
    long n = strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || n < least || n > most)
        return false;
    *value = (int)n;
    return true;
}

// Refuses a bad value of an option with its name: false after the message.
static bool whole_option(const char *arg, const char *name, long least, long most, int *value)
{
    const char *text = arg + strlen(name) + 1;
    if (parse_whole(text, least, most, value))
        return true;
    fprintf(stderr, "tarvello_bench: %s: \"%s\" is not a whole number from %ld to %ld\n%s", name,
            text, least, most, USAGE);
    return false;
}

static bool starts(const char *arg, const char *prefix)
{
    return strncmp(arg, prefix, strlen(prefix)) == 0;
}

int parse_bench_options(int argc, char **argv, BenchOptions &o)
{
    bool crates_given = false;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
            print_help();
            return 0;
        }
        if (strcmp(a, "--version") == 0) {
            printf("tarvello_bench %s\n", bench_version());
            return 0;
        }
        if (starts(a, "--only=")) {
            o.only = a + 7;
            if (!scenario_named(o.only)) {
                fprintf(stderr, "tarvello_bench: --only: no scene named \"%s\"\n%s", o.only, USAGE);
                return 2;
            }
        } else if (strcmp(a, "--fast-only") == 0) {
            o.fast_only = true;
        } else if (starts(a, "--live=")) {
            if (!whole_option(a, "--live", 1, MAX_LIVE_SECONDS, &o.live_seconds))
                return 2;
        } else if (starts(a, "--crates=")) {
            if (!whole_option(a, "--crates", 0, MAX_LIVE_CRATES, &o.live_crates))
                return 2;
            crates_given = true;
        } else if (strcmp(a, "--window") == 0) {
            o.window = true;
        } else if (strcmp(a, "--curve") == 0) {
            o.curve = true;
        } else if (starts(a, "--ticks=")) {
            if (!whole_option(a, "--ticks", 1, MAX_TICKS, &o.ticks))
                return 2;
        } else if (starts(a, "--threads=")) {
            if (!whole_option(a, "--threads", 1, 2, &o.threads))
                return 2;
        } else if (a[0] == '-') {
            fprintf(stderr, "tarvello_bench: unknown option %s\n%s", a, USAGE);
            return 2;
        } else {
            struct stat st;
            if (stat(a, &st) != 0 || !S_ISDIR(st.st_mode)) {
                fprintf(stderr, "tarvello_bench: ASSETS_DIR: \"%s\" is not a folder\n%s", a,
                        USAGE);
                return 2;
            }
            o.assets_dir = a;
        }
    }
    // Taken silently they would do nothing: a run that ignores them would be
    // mistaken for one that used them.
    if ((crates_given || o.window) && o.live_seconds == 0) {
        fprintf(stderr, "tarvello_bench: %s: only with --live=SECONDS\n%s",
                o.window ? "--window" : "--crates", USAGE);
        return 2;
    }
    return -1;
}

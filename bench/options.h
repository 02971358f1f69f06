// The benchmark's command line.
#ifndef TARVELLO_BENCH_OPTIONS_H
#define TARVELLO_BENCH_OPTIONS_H

#include <string>

// The title of the live run's window, which its help names: it is the
// benchmark, not the game, though what it shows inside is the game's frame
// alone.
#define LIVE_WINDOW_TITLE "Tarvello test: benchmark live run"

struct BenchOptions {
    const char *only = nullptr;  // one scene, or all
    bool fast_only = false;
    bool curve = false;
    int ticks = 0;               // 0: each scene's own
    int threads = 0;             // 0: the game's own choice
    int live_seconds = 0;        // 0: no live run
    int live_crates = 1000000;
    bool window = false;
    std::string assets_dir;
};

// Reads argv into o. Returns -1 to go on, or the status to end with at once:
// 0 after --help or --version, 2 after a refusal (its message and the usage
// on standard error).
int parse_bench_options(int argc, char **argv, BenchOptions &o);

#endif

// The live runs: a crowd played in real time through the game's own tick
// timer and main loop, headless or in the game's own window.
#ifndef TARVELLO_BENCH_LIVE_H
#define TARVELLO_BENCH_LIVE_H

#include "options.h"

// Without a window, on the library's own system driver, already started,
// with o.threads drawing threads: 60 x seconds ticks; the histogram of the backlog and its peaks, then the
// summary.
void run_live(const BenchOptions &o);

// In the game's window, through the game's own start-up and shutdown (its
// choice of drawing threads, unless o.threads sets one), for
// `seconds` of the clock or until Escape: a line each second, then the
// summary. Returns the status to end with; after a stop signal the process
// ends by it instead.
int run_live_window(const BenchOptions &o);

#endif

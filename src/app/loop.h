// The fixed-rate main loop.
#ifndef TARVELLO_LOOP_H
#define TARVELLO_LOOP_H

// Runs one tick for each unit of speed (the tick lowers it), busy polling
// while none is due, until Escape is held or a stop signal came. Both are
// tested before any tick and after each one, so that a held Escape ends the
// loop even while ticks take longer than 1/60 s and the backlog never runs
// down. Before each tick the X input that has arrived is worked off, so that
// a flood of it cannot pile up behind the library's input thread. Returns the
// stop signal, or 0 for Escape.
int run_main_loop(void (*tick)());

#endif

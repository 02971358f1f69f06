// Start-up, presentation and shutdown, and the tick counter.
//
// Owns speed: the timer thread raises it, the tick lowers it; it is the only
// datum shared between threads.
#ifndef TARVELLO_LIFECYCLE_H
#define TARVELLO_LIFECYCLE_H

#include <atomic>

extern std::atomic<int> speed;

// The library, the timer counting ticks at 60 a second, keyboard, mouse, the
// 800 x 600 window, the back buffer and the four images. Every failure is
// fatal, with its own message, and ends the process with status 1. A stop
// signal ends the process at once by that signal, and a lost X display is
// fatal, from before the library opens the display on; the window's
// shared-memory segment goes whichever way the process ends. The window
// bears `window_title`.
void start(const char *window_title = "Tarvello test");

// The library's timer, with increment_speed raising speed 60 times a second:
// part of start, on its own for a world without a window.
void start_tick_timer();

// The timer callback.
void increment_speed();

// The back buffer copied to the screen, then cleared to light green.
void generuj_bufor();

// The library's input stopped, the back buffer destroyed, the library shut
// down.
void end();

#endif

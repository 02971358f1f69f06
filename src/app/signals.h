// The stop signals: SIGTERM, SIGINT and SIGHUP.
//
// From before the library starts to the process's end they are blocked in
// every thread but the worker (src/worker), which takes them, so that the
// library's own handlers (which shut it down from inside the handler, or
// abort) never see one and no call of the game or the library is ever
// interrupted by one.
// Until the loop begins the first one ends the process at once by that
// signal, also while the library waits on the display; from then on the
// first one is recorded for the loop, and the process ends by it once the
// library is shut down, whenever it came, or half a second after it came if
// the shutdown has not finished by then (a display server that no longer
// answers holds it); a second one ends the process at once. A signal that was
// ignored when the process started stays ignored. A program the library
// starts (the message box) ends with the process.
//
// Owns the recorded signal: the worker writes it, the main thread reads it.
#ifndef TARVELLO_SIGNALS_H
#define TARVELLO_SIGNALS_H

// Before allegro_init, before any other thread: the stop signals blocked and
// the worker started to take them.
void stop_signals_watch();

// After allegro_init: the library's handlers for them taken away again (the
// default action, or ignored as at start), for the programs it starts.
void stop_signals_after_library_start();

// Just before the loop: from here on a stop signal is recorded, not acted on.
void stop_signals_catch();

// The first stop signal recorded, or 0.
int stop_signal();

// After shutdown: the process ends by the first stop signal recorded; from
// here on one ends it at once. Returns when none came.
void stop_signals_end();

// The process ended by sig with its default action.
[[noreturn]] void end_by_signal(int sig);

#endif

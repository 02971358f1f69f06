// The stop signals: SIGTERM, SIGINT and SIGHUP.
//
// While the library starts they are held back, so that its own handlers (which
// shut it down from inside the handler, or abort) never see one; from then
// until the loop begins they end the process at once by their default action;
// during the loop one of them asks the loop to stop after its tick, and the
// process ends by that signal once the library is shut down. A signal that
// was ignored when the process started stays ignored throughout.
#ifndef TARVELLO_SIGNALS_H
#define TARVELLO_SIGNALS_H

// Before allegro_init: the stop signals blocked.
void stop_signals_hold();

// After allegro_init: each stop signal back to its default action (or ignored,
// as it was at start) and unblocked; one that came meanwhile ends the process
// here.
void stop_signals_default();

// Just before the loop: a stop signal is recorded for the loop to see; a
// second one, while the first is being acted on, takes its default action at
// once.
void stop_signals_catch();

// The first stop signal caught, or 0.
int stop_signal();

// The process ended by sig with its default action.
[[noreturn]] void end_by_signal(int sig);

#endif

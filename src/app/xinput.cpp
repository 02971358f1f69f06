// The library reads X events on its own thread, at most 50 every 10 ms. A
// pointer or keyboard that sends more than 5,000 a second (a fast gaming
// mouse moved steadily comes near) piles them up in Xlib's queue: memory
// grows, and every key, Escape too, waits behind seconds of old pointer
// moves. The main loop therefore lets the library's routine work the queue
// off before each tick as well, for a bounded time; and whoever runs the
// routine cuts a backlog that it leaves (a flood faster than the game is
// given the processor for) down to the newest pointer move.
#include "app/xinput.h"

#include <allegro.h>
#include <xalleg.h>
#include <allegro/platform/aintunix.h>
#include <time.h>

// Time for the library's routine in one tick: a sixteenth of a tick at 60 a
// second. Each call takes up to 50 events.
static const long MOST_DRAIN_NS = 1000000;

// Events left queued after a call of the routine, beyond which the queued
// pointer moves are cut down: some 10 ms of a flood of 100,000 moves a second.
static const int MOST_QUEUED = 1000;

static long elapsed_ns(const struct timespec &since)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - since.tv_sec) * 1000000000L + (now.tv_nsec - since.tv_nsec);
}

// Every queued pointer move but the newest dropped, the newest put first in
// the queue: the pointer ends where the flood left it, and the keys and
// buttons queued behind the moves come next, in their order.
static void keep_the_last_move(Display *display)
{
    XEvent event, last;
    bool moved = false;
    while (XCheckTypedEvent(display, MotionNotify, &event)) {
        last = event;
        moved = true;
    }
    if (moved)
        XPutBackEvent(display, &last);
}

// The library's routine, called under its lock by its thread and by the
// drain: the queue kept short even while the main thread is not run for a
// while.
static void handle_input_bounded()
{
    _xwin_private_handle_input();
    Display *display = _xwin.display;
    if (display && XEventsQueued(display, QueuedAlready) > MOST_QUEUED)
        keep_the_last_move(display);
}

void bound_x_input()
{
    XLOCK();
    _xwin_input_handler = handle_input_bounded;
    XUNLOCK();
}

void drain_x_input()
{
    Display *display = _xwin.display;
    if (!display)
        return;
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    // The routine reads what the server has sent, handles it under the
    // library's own lock and leaves the rest queued.
    while (XEventsQueued(display, QueuedAfterReading) > 0 && elapsed_ns(start) < MOST_DRAIN_NS)
        _xwin_handle_input();
}

static void ignore_input()
{
}

void stop_x_input()
{
    // The routine reads the pointer under the library's lock.
    XLOCK();
    _xwin_input_handler = ignore_input;
    XUNLOCK();
}

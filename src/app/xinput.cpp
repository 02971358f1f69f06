// The library reads X events on its own thread, at most 50 every 10 ms. A
// pointer or keyboard that sends more than 5,000 a second (a fast gaming
// mouse moved steadily comes near) piles them up in Xlib's queue: memory
// grows, and every key, Escape too, waits behind seconds of old pointer
// moves. The main loop therefore lets the library's routine work the queue
// off before each tick as well.
#include "app/xinput.h"

#include <allegro.h>
#include <xalleg.h>
#include <allegro/platform/aintunix.h>

// Each call takes 50 events: enough calls for 3,200 events a tick, 192,000 a
// second, and a bound, so that even a faster flood cannot hold the tick back.
static const int MOST_CALLS = 64;

void drain_x_input()
{
    Display *display = _xwin.display;
    if (!display)
        return;
    // The routine reads what the server has sent, handles it under the
    // library's own lock and leaves the rest queued.
    for (int i = 0; i < MOST_CALLS && XEventsQueued(display, QueuedAfterReading) > 0; i++)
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

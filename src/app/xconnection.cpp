// Losing the X display or the window: a fatal failure with a message, never
// a signal.
#include "app/xconnection.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>

#include "app/segment.h"

static const char LOST[] = "Lost the connection to the X display!\n";

// The library's shutdown, which would remove the window's segment, is not
// run: every segment of the process is released before it ends.
[[noreturn]] static void end_with_status_1()
{
    segments_release();
    _exit(1);
}

static void say(const char *text, size_t length)
{
    ssize_t written = write(STDERR_FILENO, text, length);
    (void)written;
}

// Xlib ends the process itself if this returns, through exit(), which would
// run the library's shutdown on this thread while the other one draws.
static int on_io_error(Display *)
{
    say(LOST, sizeof LOST - 1);
    end_with_status_1();
}

// Xlib's own handler prints the error and calls exit(), with the same danger.
// The game's only drawable is its window: once another client destroys it,
// every frame fails with BadDrawable.
static int on_x_error(Display *dpy, XErrorEvent *error)
{
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        say(LOST, sizeof LOST - 1);
        end_with_status_1();
    }
    char reason[256], text[400];
    XGetErrorText(dpy, error->error_code, reason, sizeof reason);
    int length = snprintf(text, sizeof text, "X error: %s (request %d.%d)\n", reason,
                          error->request_code, error->minor_code);
    // snprintf gives the length it would have needed; say what fits.
    say(text, length < 0 ? 0 : std::min((size_t)length, sizeof text - 1));
    end_with_status_1();
}

void watch_x_connection()
{
    // A write to a connection that the server has closed then fails and
    // reaches the handler, rather than ending the process by SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    XSetIOErrorHandler(on_io_error);
    XSetErrorHandler(on_x_error);
}

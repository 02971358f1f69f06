// Losing the X display: a fatal failure with a message, never a signal.
#include "app/xconnection.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

static const char LOST[] = "Lost the connection to the X display!\n";

// Xlib ends the process itself if this returns; it must not, since exit()
// would run the library's shutdown on this thread while the other one draws.
static int on_io_error(Display *)
{
    ssize_t written = write(STDERR_FILENO, LOST, sizeof LOST - 1);
    (void)written;
    _exit(1);
}

void watch_x_connection()
{
    // A write to a closed connection then fails and reaches the handler,
    // rather than ending the process by SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    XSetIOErrorHandler(on_io_error);
}

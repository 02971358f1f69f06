// Start-up, presentation and shutdown.
#include "app/lifecycle.h"

#include <allegro.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include "app/library_error.h"
#include "app/segment.h"
#include "app/signals.h"
#include "app/xconnection.h"
#include "app/xinput.h"
#include "render/display.h"
#include "worker/worker.h"

std::atomic<int> speed(0);

// A failed library call that has no message of its own: name it and add the
// library's reason.
[[noreturn]] static void fatal_call(const char *what)
{
    char text[ALLEGRO_ERROR_SIZE + 64];
    snprintf(text, sizeof text, "%s%s%s", what, allegro_error[0] ? " " : "", allegro_error);
    fatal_startup(text);
}

void increment_speed()
{
    speed.fetch_add(1);
}
END_OF_FUNCTION(increment_speed)

void start_tick_timer()
{
    if (install_timer() != 0)
        fatal_call("Cannot install the timer!");
    LOCK_FUNCTION(increment_speed);
    if (install_int_ex(increment_speed, BPS_TO_TIMER(60)) != 0)
        fatal_call("Cannot start the tick timer!");
}

void start(const char *window_title)
{
    // The library opens the display here, and installs handlers of its own
    // for SIGTERM and SIGINT: a stop signal or a lost display must already
    // end the process the game's way.
    segments_prepare();
    stop_signals_watch();
    watch_x_connection();
    library_room_check();
    errno = 0;
    int started = allegro_init();
    int error = errno;
    stop_signals_after_library_start();
    if (started != 0)
        library_start_failed(error);
    // The display is open and the window created.
    bound_x_input();
    start_tick_timer();
    if (install_keyboard() != 0)
        fatal_call("Cannot install the keyboard!");
    if (install_mouse() < 0)
        fatal_call("Cannot install the mouse!");
    set_color_depth(32);
    segments_check_server();
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 800, 600, 0, 0) != 0)
        fatal_call("Cannot open the 800x600 window!");
    set_window_title(window_title);
    display_load();
    // A second drawing thread only where a second processor may run it.
    pix_threads_set(pix_threads_for_this_process());
}

void generuj_bufor()
{
    blit(bufor, screen, 0, 0, 0, 0, 800, 600);
    clear_to_color(bufor, makecol(150, 255, 150));
}

void end()
{
    stop_x_input();
    destroy_bitmap(bufor);
    allegro_exit();
}

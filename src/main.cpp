// Entry point: start-up, the opening scene, the fixed-rate main loop and
// shutdown.
#include <allegro.h>

#include "app/lifecycle.h"
#include "app/loop.h"
#include "app/signals.h"
#include "tick.h"
#include "collision/colmap.h"
#include "instances/opening.h"

int main()
{
    // Start-up.
    start();
    install_colisions();
    create_opening_scene();
    stop_signals_catch();

    // Main loop: a busy poll; due ticks run back to back until Escape or a
    // stop signal.
    run_main_loop(game_tick);

    // Shutdown; after a stop signal, whenever it came, the process ends by
    // that signal.
    end();
    stop_signals_end();
    return 0;
}
END_OF_MAIN()

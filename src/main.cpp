// Entry point: start-up, the opening scene, the fixed-rate main loop and
// shutdown.
#include <allegro.h>

#include "app/lifecycle.h"
#include "tick.h"
#include "collision/colmap.h"
#include "instances/store.h"

int main()
{
    // Start-up.
    start();
    install_colisions();
    instance_create(KIND_PLAYER, 200, 200);
    instance_create(KIND_CRATE, 300, 300);
    instance_create(KIND_CRATE, 320, 284);
    instance_create(KIND_CRATE, 1000, 284);
    instance_create(KIND_CRATE, 340, 268);

    // Main loop: busy poll. Escape is tested only when no tick is due; due
    // ticks run back to back, each lowering speed by one.
    while (!key[KEY_ESC]) {
        while (speed.load() > 0)
            game_tick();
    }

    // Shutdown.
    end();
    return 0;
}
END_OF_MAIN()

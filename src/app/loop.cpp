// The main loop: no sleep, no yield, no bound on the backlog in speed.
#include "app/loop.h"

#include <allegro.h>

#include "app/lifecycle.h"
#include "app/signals.h"
#include "app/xinput.h"

static const int GO_ON = -1;

// A stop signal first: whoever sent it expects the process to end by it.
static int reason_to_stop()
{
    if (int sig = stop_signal())
        return sig;
    return key[KEY_ESC] ? 0 : GO_ON;
}

int run_main_loop(void (*tick)())
{
    for (;;) {
        int why = reason_to_stop();
        if (why != GO_ON)
            return why;
        while (speed.load() > 0) {
            drain_x_input();
            tick();
            why = reason_to_stop();
            if (why != GO_ON)
                return why;
        }
    }
}

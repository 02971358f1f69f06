// The press detector and its debug line. The left button is bit 0 of
// mouse_b; the other bits are not read.
#include "app/mouse.h"

#include <allegro.h>

#include "render/display.h"

unsigned char lpm_last = 0;
unsigned char lpm_pressed = 0;

void mouse_step()
{
    int down = mouse_b & 1;
    textprintf_ex(bufor, font, 10, 64, makecol(0, 0, 0), -1, "MB %d , %d", down, lpm_last);
    if (down) {
        lpm_pressed = lpm_last ? 0 : 1;
        lpm_last = 1;
    } else {
        lpm_last = 0;
        lpm_pressed = 0;
    }
}

bool mouse_lpm_press()
{
    return lpm_pressed != 0;
}

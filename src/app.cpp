// Start-up, one tick of the world in its fixed order, presentation and
// shutdown; and the left-button press detector with its debug line.
#include "app.h"

#include <allegro.h>
#include <stdio.h>
#include <stdlib.h>

#include "collision.h"
#include "imagefile.h"
#include "instances.h"
#include "particles.h"
#include "render.h"

std::atomic<int> speed(0);

BITMAP *bufor = NULL;
BITMAP *wall = NULL;
BITMAP *player = NULL;
BITMAP *cross = NULL;
BITMAP *grass = NULL;

const char TITLE_LINE[] = "Tarvello test   WSAD-chodzimy LPM-strzelamy B-tworzenie skrzynek F-mapa kolizji";

unsigned char lpm_last = 0;
unsigned char lpm_pressed = 0;

void fatal_startup(const char *message)
{
    set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    allegro_message("%s", message);
    allegro_exit();
    exit(1);
}

// A failed library call that has no message of its own: name it and add the
// library's reason.
[[noreturn]] static void fatal_call(const char *what)
{
    char text[ALLEGRO_ERROR_SIZE + 64];
    snprintf(text, sizeof text, "%s %s", what, allegro_error);
    fatal_startup(text);
}

void increment_speed()
{
    speed.fetch_add(1);
}
END_OF_FUNCTION(increment_speed)

void start()
{
    if (allegro_init() != 0) {
        // Without the library there is no message box and no safe way to
        // call it again: report on standard error.
        // Its usual reason is a missing X display, and it gives no text then.
        const char *display = getenv("DISPLAY");
        if (allegro_error[0])
            fprintf(stderr, "Cannot start the library! %s\n", allegro_error);
        else
            fprintf(stderr, "Cannot start the library! No X display could be opened (DISPLAY=%s).\n",
                    display ? display : "unset");
        exit(1);
    }
    if (install_timer() != 0)
        fatal_call("Cannot install the timer!");
    LOCK_FUNCTION(increment_speed);
    if (install_int_ex(increment_speed, BPS_TO_TIMER(60)) != 0)
        fatal_call("Cannot start the tick timer!");
    if (install_keyboard() != 0)
        fatal_call("Cannot install the keyboard!");
    if (install_mouse() < 0)
        fatal_call("Cannot install the mouse!");
    set_color_depth(32);
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 800, 600, 0, 0) != 0)
        fatal_call("Cannot open the 800x600 window!");
    set_window_title("Tarvello test");

    bufor = create_bitmap(800, 600);
    if (!bufor)
        fatal_startup("VGA error!");
    wall = load_checked_bmp("wall.bmp");
    if (!wall)
        fatal_startup("Cannot load wall image!");
    player = load_checked_bmp("player.bmp");
    if (!player)
        fatal_startup("Cannot load player image!");
    cross = load_checked_bmp("cross.bmp");
    if (!cross)
        fatal_startup("Cannot load cross image!");
    grass = load_checked_bmp("grass.bmp");
    if (!grass)
        fatal_startup("Cannot load grass image!");
}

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

// The pointer's world position, each sum truncated toward zero.
static int pointer_world_x() { return (int)(mouse_x + (double)view_x); }
static int pointer_world_y() { return (int)(mouse_y + (double)view_y); }

void game_tick()
{
    Draw_map();
    textout_ex(bufor, font, TITLE_LINE, 10, 10, makecol(0, 0, 0), -1);
    mouse_step();
    if (key[KEY_B])
        instance_create(KIND_CRATE, pointer_world_x(), pointer_world_y());
    particles_step();
    instance_colision_mark();
    instance_step();
    textprintf_ex(bufor, font, mouse_x + 16, mouse_y + 16, makecol(0, 0, 0), -1, "MOUSE ID: %d",
                  Get_colision_id(pointer_world_x(), pointer_world_y()));
    Draw_cross(mouse_x, mouse_y);
    generuj_bufor();
    clean_collision_bufor();
    speed.fetch_sub(1);
}

void generuj_bufor()
{
    blit(bufor, screen, 0, 0, 0, 0, 800, 600);
    clear_to_color(bufor, makecol(150, 255, 150));
}

void end()
{
    destroy_bitmap(bufor);
    allegro_exit();
}

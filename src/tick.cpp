// The tick. Everything before the instance steps uses the view the previous
// tick left; the player's step (the first instance) sets the new one. The
// collision map holds the crates as marked at the start of the tick until it
// is cleared at the end.
#include "tick.h"

#include <allegro.h>

#include "app/lifecycle.h"
#include "app/mouse.h"
#include "collision/colmap.h"
#include "instances/store.h"
#include "particles/particles.h"
#include "render/display.h"
#include "render/sprites.h"
#include "render/view.h"

const char TITLE_LINE[] = "Tarvello test   WSAD-chodzimy LPM-strzelamy B-tworzenie skrzynek F-mapa kolizji";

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

// Creation and loading of the back buffer and the images, and the fatal
// report that every start-up failure goes through.
#include "render/display.h"

#include <allegro.h>
#include <stdlib.h>

#include "imagefile/imagefile.h"

BITMAP *bufor = NULL;
BITMAP *wall = NULL;
BITMAP *player = NULL;
BITMAP *cross = NULL;
BITMAP *grass = NULL;

void fatal_startup(const char *message)
{
    set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    allegro_message("%s", message);
    allegro_exit();
    exit(1);
}

void display_load()
{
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

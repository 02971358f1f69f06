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
    // In this order; the first that does not load ends the start-up.
    const struct {
        BITMAP **image;
        const char *file, *message;
    } images[] = {
        {&wall, "wall.bmp", "Cannot load wall image!"},
        {&player, "player.bmp", "Cannot load player image!"},
        {&cross, "cross.bmp", "Cannot load cross image!"},
        {&grass, "grass.bmp", "Cannot load grass image!"},
    };
    for (const auto &im : images) {
        *im.image = load_checked_bmp(im.file);
        if (!*im.image)
            fatal_startup(im.message);
    }
}

// Headless start-up and the world reset.
#include "headless_world.h"

#include <allegro.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "app/lifecycle.h"
#include "app/mouse.h"
#include "collision/colmap.h"
#include "imagefile/imagefile.h"
#include "instances/store.h"
#include "particles/particles.h"
#include "render/display.h"
#include "render/view.h"

static bool load_image(BITMAP *&image, const char *assets_dir, const char *name)
{
    std::string path = std::string(assets_dir) + "/" + name;
    image = load_checked_bmp(path.c_str());
    if (!image)
        fprintf(stderr, "cannot load %s\n", path.c_str());
    return image != NULL;
}

bool headless_start(const char *assets_dir, bool library_driver)
{
    if (install_allegro(library_driver ? SYSTEM_AUTODETECT : SYSTEM_NONE, &errno, atexit) != 0) {
        fprintf(stderr, "cannot start the library: %s\n", allegro_error);
        return false;
    }
    _rgb_r_shift_32 = 16;
    _rgb_g_shift_32 = 8;
    _rgb_b_shift_32 = 0;
    set_color_depth(32);
    screen = create_bitmap(800, 600);
    bufor = create_bitmap(800, 600);
    if (!screen || !bufor) {
        fprintf(stderr, "cannot create the bitmaps\n");
        return false;
    }
    install_colisions();
    return load_image(wall, assets_dir, "wall.bmp") && load_image(player, assets_dir, "player.bmp") &&
           load_image(cross, assets_dir, "cross.bmp") && load_image(grass, assets_dir, "grass.bmp");
}

void reset_world()
{
    // Records past obiects are written only by pushes, at most up to 65280.
    int used = std::max(obiects, COLISION_OUTSIDE + 1);
    memset(obj, 0, sizeof(Instance) * (size_t)std::min(used, (int)MAX_INSTANCES));
    obiects = 0;
    last_created_id = 0;
    instances_reindex();
    memset(p, 0, sizeof p);
    memset(particle_exist, 0, sizeof particle_exist);
    particles = 0;
    view_x = 0;
    view_y = 0;
    lpm_last = 0;
    lpm_pressed = 0;
    speed = 0;
    for (int k = 0; k < KEY_MAX; k++)
        key[k] = 0;
    mouse_x = 0;
    mouse_y = 0;
    mouse_b = 0;
    solid_mode();
    set_trans_blender(0, 0, 0, 255);
    clear_to_color(screen, makecol(150, 255, 150));
    clear_to_color(bufor, makecol(150, 255, 150));
    clear_to_color(colbitmap, makecol(0, 0, 0));
}

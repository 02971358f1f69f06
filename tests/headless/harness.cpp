// Library start-up for the headless tests and the world reset between them.
#include "harness.h"

#include <errno.h>
#include <string.h>

#include <algorithm>

#include "app.h"
#include "collision.h"
#include "imagefile.h"
#include "instances.h"
#include "particles.h"
#include "render.h"

std::ostream &operator<<(std::ostream &os, const Rgb &c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

Rgb rgb_of(int colour)
{
    return {getr32(colour), getg32(colour), getb32(colour)};
}

Rgb rgb_at(BITMAP *bmp, int x, int y)
{
    return rgb_of(getpixel(bmp, x, y));
}

std::string asset_path(const char *name)
{
    return std::string(TARVELLO_ASSETS) + "/" + name;
}

static BITMAP *must_load(const char *name)
{
    BITMAP *b = load_checked_bmp(asset_path(name).c_str());
    if (!b) {
        fprintf(stderr, "cannot load %s\n", asset_path(name).c_str());
        abort();
    }
    return b;
}

void reset_world()
{
    int used = std::max(obiects, COLISION_OUTSIDE + 1);
    memset(obj, 0, sizeof(Instance) * (size_t)std::min(used, (int)MAX_INSTANCES));
    obiects = 0;
    last_created_id = 0;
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

void create_opening_scene()
{
    instance_create(KIND_PLAYER, 200, 200);
    instance_create(KIND_CRATE, 300, 300);
    instance_create(KIND_CRATE, 320, 284);
    instance_create(KIND_CRATE, 1000, 284);
    instance_create(KIND_CRATE, 340, 268);
}

void run_ticks(int n)
{
    for (int i = 0; i < n; i++)
        game_tick();
}

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        fprintf(stderr, "cannot start the library: %s\n", allegro_error);
        return 1;
    }
    // Pack colours as the X window does (red in bits 16 to 23), so that
    // headless pixels and the blender's rounding match the real window.
    _rgb_r_shift_32 = 16;
    _rgb_g_shift_32 = 8;
    _rgb_b_shift_32 = 0;
    set_color_depth(32);
    screen = create_bitmap(800, 600);
    bufor = create_bitmap(800, 600);
    install_colisions();
    wall = must_load("wall.bmp");
    player = must_load("player.bmp");
    cross = must_load("cross.bmp");
    grass = must_load("grass.bmp");
    return RUN_ALL_TESTS();
}

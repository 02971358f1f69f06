// Library start-up for the headless tests and the world reset between them.
#include "harness.h"

#include <errno.h>
#include <string.h>

#include <allegro/internal/aintern.h>
#include <stdint.h>

#include <algorithm>
#include <sstream>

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

Picture copy_of(BITMAP *bmp)
{
    Picture c(create_bitmap(bmp->w, bmp->h));
    blit(bmp, c.get(), 0, 0, 0, 0, bmp->w, bmp->h);
    return c;
}

int trans_blend(int src, int dst, int weight)
{
    uint32_t x = (uint32_t)src & 0xFFFFFFu;
    uint32_t y = (uint32_t)dst & 0xFFFFFFu;
    uint32_t n = weight ? (uint32_t)weight + 1 : 0;
    uint32_t rb = ((x & 0xFF00FFu) - (y & 0xFF00FFu)) * n / 256 + y;
    uint32_t g = ((x & 0xFF00u) - (y & 0xFF00u)) * n / 256 + (y & 0xFF00u);
    return (int)((rb & 0xFF00FFu) | (g & 0xFF00u));
}

int current_drawing_mode() { return _drawing_mode; }
int current_trans_weight() { return _blender_alpha; }

static uint32_t &pixel_ref(BITMAP *b, int x, int y)
{
    return ((uint32_t *)b->line[y])[x];
}

Picture expected_after_lines(BITMAP *before, const std::vector<LinePass> &passes)
{
    int saved_mode = _drawing_mode;
    int saved_weight = _blender_alpha;
    Picture out = copy_of(before);
    Picture scratch(create_bitmap(before->w, before->h));
    std::vector<int> count((size_t)before->w * before->h);
    for (const LinePass &pass : passes) {
        std::fill(count.begin(), count.end(), 0);
        for (const Seg &s : pass.segs) {
            clear_to_color(scratch.get(), 0);
            drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
            set_trans_blender(0, 0, 0, 255);
            line(scratch.get(), s.x1, s.y1, s.x2, s.y2, 0xFFFFFF);
            int x0 = std::max(0, std::min(s.x1, s.x2)), x1 = std::min(before->w - 1, std::max(s.x1, s.x2));
            int y0 = std::max(0, std::min(s.y1, s.y2)), y1 = std::min(before->h - 1, std::max(s.y1, s.y2));
            for (int y = y0; y <= y1; y++)
                for (int x = x0; x <= x1; x++)
                    if (pixel_ref(scratch.get(), x, y) & 0xFFFFFFu)
                        count[(size_t)y * before->w + x]++;
        }
        for (int y = 0; y < before->h; y++)
            for (int x = 0; x < before->w; x++)
                for (int k = count[(size_t)y * before->w + x]; k > 0; k--)
                    pixel_ref(out.get(), x, y) =
                        (uint32_t)trans_blend(pass.colour, (int)pixel_ref(out.get(), x, y), pass.weight);
    }
    if (saved_mode == DRAW_MODE_SOLID)
        solid_mode();
    else
        drawing_mode(saved_mode, NULL, 0, 0);
    set_trans_blender(0, 0, 0, saved_weight);
    return out;
}

::testing::AssertionResult same_picture(BITMAP *actual, BITMAP *expected)
{
    if (actual->w != expected->w || actual->h != expected->h)
        return ::testing::AssertionFailure() << "sizes differ";
    int bad = 0;
    std::ostringstream where;
    for (int y = 0; y < actual->h; y++)
        for (int x = 0; x < actual->w; x++) {
            Rgb a = rgb_at(actual, x, y), e = rgb_at(expected, x, y);
            if (a != e && bad++ < 8)
                where << " (" << x << ", " << y << ") is " << a << " not " << e << ";";
        }
    if (bad == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << bad << " pixels differ:" << where.str();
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

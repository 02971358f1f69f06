// The headless tests' main, and the picture helpers they compare pixels with.
#include "harness.h"

#include <errno.h>
#include <string.h>

#include <allegro/internal/aintern.h>
#include <stdint.h>

#include <algorithm>
#include <sstream>

#include "app/lifecycle.h"
#include "tick.h"
#include "collision/colmap.h"
#include "instances/store.h"
#include "../support/test_options.h"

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

int create_record(int kind, float x, float y, float xspeed, float yspeed)
{
    instance_create(kind, 0, 0);
    Instance &r = obj[last_created_id];
    r.x = x;
    r.y = y;
    r.xspeed = xspeed;
    r.yspeed = yspeed;
    return last_created_id;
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
    if (refuse_unknown_arguments(argc, argv) || refuse_bad_settings())
        return 2;
    if (!headless_start(TARVELLO_ASSETS))
        return 1;
    return RUN_ALL_TESTS();
}

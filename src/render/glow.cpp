// Bullet streaks and sparks.
#include "render/glow.h"

#include <allegro.h>

#include "pixels/pixels.h"
#include "render/display.h"
#include "render/view.h"

// A line between two world points, on the screen.
struct ScreenLine {
    int x1, y1, x2, y2;
};

static ScreenLine on_screen(int x1, int y1, int x2, int y2)
{
    return {to_screen(x1, view_x), to_screen(y1, view_y), to_screen(x2, view_x),
            to_screen(y2, view_y)};
}

// 25 lines from the apex to every pixel of the 5 x 5 square around the end.
static void glow_fan(const ScreenLine &l, int colour)
{
    for (int i = -2; i <= 2; i++)
        for (int j = -2; j <= 2; j++)
            line(bufor, l.x1, l.y1, l.x2 + i, l.y2 + j, colour);
}

void Draw_bullet(int x1, int y1, int x2, int y2)
{
    ScreenLine l = on_screen(x1, y1, x2, y2);
    int yellow = makecol(255, 255, 0);

    pix_run_break();
    // Whatever mode is set, its weight is 255 here, so the core is pure yellow.
    line(bufor, l.x1, l.y1, l.x2, l.y2, yellow);
    drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
    set_trans_blender(0, 0, 0, 15);
    glow_fan(l, yellow);
    set_trans_blender(0, 0, 0, 255);
}

void Draw_particle(int x1, int y1, int x2, int y2, int alpha)
{
    ScreenLine l = on_screen(x1, y1, x2, y2);
    int yellow = makecol(255, 255, 0);

    pix_run_break();
    drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
    set_trans_blender(0, 0, 0, alpha);
    line(bufor, l.x1, l.y1, l.x2, l.y2, yellow);
    // Integer division: the fan glows only at full opacity.
    int fan_weight = (alpha / 255) * 15;
    if (!pix_weight_draws_nothing(fan_weight)) {
        set_trans_blender(0, 0, 0, fan_weight);
        glow_fan(l, yellow);
    }
    set_trans_blender(0, 0, 0, 255);
}

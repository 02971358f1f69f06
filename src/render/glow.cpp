// Bullet streaks and sparks.
#include "render/glow.h"

#include <allegro.h>

#include "pixels/pixels.h"
#include "render/display.h"
#include "render/view.h"

// 25 lines from the apex to every pixel of the 5 x 5 square around the end.
static void glow_fan(int sx1, int sy1, int sx2, int sy2, int colour)
{
    for (int i = -2; i <= 2; i++)
        for (int j = -2; j <= 2; j++)
            line(bufor, sx1, sy1, sx2 + i, sy2 + j, colour);
}

void Draw_bullet(int x1, int y1, int x2, int y2)
{
    int sx1 = to_screen(x1, view_x);
    int sy1 = to_screen(y1, view_y);
    int sx2 = to_screen(x2, view_x);
    int sy2 = to_screen(y2, view_y);
    int yellow = makecol(255, 255, 0);

    pix_run_break();
    // Whatever mode is set, its weight is 255 here, so the core is pure yellow.
    line(bufor, sx1, sy1, sx2, sy2, yellow);
    drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
    set_trans_blender(0, 0, 0, 15);
    glow_fan(sx1, sy1, sx2, sy2, yellow);
    set_trans_blender(0, 0, 0, 255);
}

void Draw_particle(int x1, int y1, int x2, int y2, int alpha)
{
    int sx1 = to_screen(x1, view_x);
    int sy1 = to_screen(y1, view_y);
    int sx2 = to_screen(x2, view_x);
    int sy2 = to_screen(y2, view_y);
    int yellow = makecol(255, 255, 0);

    pix_run_break();
    drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
    set_trans_blender(0, 0, 0, alpha);
    line(bufor, sx1, sy1, sx2, sy2, yellow);
    // Integer division: the fan glows only at full opacity.
    int fan_weight = (alpha / 255) * 15;
    if (!pix_weight_draws_nothing(fan_weight)) {
        set_trans_blender(0, 0, 0, fan_weight);
        glow_fan(sx1, sy1, sx2, sy2, yellow);
    }
    set_trans_blender(0, 0, 0, 255);
}

// View and drawing routines. Everything here draws into bufor; what falls
// outside it is clipped by the library.
#include "render.h"

#include <allegro.h>

#include "app.h"

float view_x = 0;
float view_y = 0;

// World (or world minus an integer offset) to screen, truncating toward zero.
static inline int to_screen(double world, float view)
{
    return (int)(world - (double)view);
}

void view_pos(float x, float y)
{
    view_x = x;
    view_y = y;
}

void Draw_map()
{
    // Four cells across and three down; later cells cover earlier ones where
    // they overlap.
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 3; j++) {
            int left = to_screen(i * 340, view_x);
            int top = to_screen(j * 340, view_y);
            masked_blit(grass, bufor, 0, 0, left, top, 340, 340);
        }
    }
}

void Draw_wall(int x, int y, int angle)
{
    rotate_sprite(bufor, wall, to_screen(x - 8, view_x), to_screen(y - 8, view_y), itofix(angle));
}

void Draw_player(int x, int y, int angle)
{
    rotate_sprite(bufor, player, to_screen(x - 16, view_x), to_screen(y - 16, view_y), itofix(angle));
}

void Draw_cross(int x, int y)
{
    masked_blit(cross, bufor, 0, 0, x - cross->w / 2, y - cross->h / 2, cross->w, cross->h);
}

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

    drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
    set_trans_blender(0, 0, 0, alpha);
    line(bufor, sx1, sy1, sx2, sy2, yellow);
    // Integer division: the fan glows only at full opacity.
    set_trans_blender(0, 0, 0, (alpha / 255) * 15);
    glow_fan(sx1, sy1, sx2, sy2, yellow);
    set_trans_blender(0, 0, 0, 255);
}

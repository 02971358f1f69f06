// Sprite drawing. What falls outside the back buffer is clipped.
#include "render/sprites.h"

#include <allegro.h>

#include "pixels/pixels.h"
#include "render/display.h"
#include "render/view.h"

void Draw_map()
{
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 3; j++) {
            int left = to_screen(i * 340, view_x);
            int top = to_screen(j * 340, view_y);
            pix_masked_blit(grass, bufor, 0, 0, left, top, 340, 340);
        }
    }
}

void Draw_player(int x, int y, int angle)
{
    pix_run_break();
    rotate_sprite(bufor, player, to_screen(x - 16, view_x), to_screen(y - 16, view_y), itofix(angle));
}

void Draw_cross(int x, int y)
{
    pix_masked_blit(cross, bufor, 0, 0, x - cross->w / 2, y - cross->h / 2, cross->w, cross->h);
}

// The desktop icon composed at 64 x 64 from the game's images, and resampled
// to a rounded square of each size.
#include "icon.h"

#include <math.h>
#include <stdio.h>
#include <stddef.h>

bool draw_icon_picture(BITMAP *grass, BITMAP *wall, BITMAP *player, Rgb pic[ICON][ICON])
{
    BITMAP *b = create_bitmap(ICON, ICON);
    if (!b) {
        fprintf(stderr, "cannot create the bitmap for the icon\n");
        return false;
    }
    blit(grass, b, 120, 80, 0, 0, ICON, ICON);
    // The crate at one and a half times its size, lower right; the player
    // upper left, turned toward it (32 of the library's 256 units: 45
    // degrees), the laser sight from its gun to the crate.
    stretch_sprite(b, wall, 38, 38, wall->w * 3 / 2, wall->h * 3 / 2);
    rotate_scaled_sprite(b, player, 18 - player->w * 5 / 8, 18 - player->h * 5 / 8,
                         itofix(32), ftofix(1.25));
    const int laser = makecol(255, 0, 0);
    line(b, 30, 30, 38, 38, laser);
    line(b, 31, 30, 38, 37, laser);
    for (int y = 0; y < ICON; y++)
        for (int x = 0; x < ICON; x++) {
            int c = getpixel(b, x, y);
            pic[y][x] = {(double)getr(c), (double)getg(c), (double)getb(c)};
        }
    destroy_bitmap(b);
    return true;
}

// Length of the overlap of [a0, a1) and [b0, b1).
static double overlap(double a0, double a1, double b0, double b1)
{
    return fmax(0.0, fmin(a1, b1) - fmax(a0, b0));
}

void icon_at(const Rgb pic[ICON][ICON], int n, uint8_t *rgba)
{
    const double step = (double)ICON / n;
    const double R = 12.0 * n / ICON;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            Rgb sum = {0, 0, 0};
            for (int sy = (int)(y * step); sy < ICON && sy < (y + 1) * step; sy++)
                for (int sx = (int)(x * step); sx < ICON && sx < (x + 1) * step; sx++) {
                    double w = overlap(sx, sx + 1, x * step, (x + 1) * step) *
                               overlap(sy, sy + 1, y * step, (y + 1) * step);
                    sum = {sum.r + pic[sy][sx].r * w, sum.g + pic[sy][sx].g * w,
                           sum.b + pic[sy][sx].b * w};
                }
            int inside = 0;
            for (int sy = 0; sy < 4; sy++)
                for (int sx = 0; sx < 4; sx++) {
                    double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
                    double cx = fmin(fmax(px, R), n - R), cy = fmin(fmax(py, R), n - R);
                    inside += (px - cx) * (px - cx) + (py - cy) * (py - cy) <= R * R;
                }
            uint8_t *o = rgba + ((size_t)y * n + x) * 4;
            Rgb c = shade(sum, 1.0 / (step * step));
            o[0] = (uint8_t)clamp255(c.r);
            o[1] = (uint8_t)clamp255(c.g);
            o[2] = (uint8_t)clamp255(c.b);
            o[3] = (uint8_t)(inside * 255 / 16);
        }
}

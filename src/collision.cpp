// Collision map: creation, painting, queries, display under F and clearing;
// and the laser sight, which marches along a ray asking the map.
#include "collision.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "app.h"
#include "geometry.h"
#include "instances.h"
#include "render.h"

BITMAP *colbitmap = NULL;

void install_colisions()
{
    colbitmap = create_bitmap(COLMAP_W, COLMAP_H);
    if (!colbitmap)
        fatal_startup("ColisionEngine Fail!!");
    // A new bitmap holds garbage; the first tick's queries must read empty.
    clear_to_color(colbitmap, makecol(0, 0, 0));
}

// Indices up to 65280 are red + 255 * green over blue 255. The store holds
// more records than that, and green cannot go past 255, so the higher indices
// use the blue channel's spare values 1 to 254 as a third digit: blue b gives
// 65281 + (b - 1) * 65536 + green * 256 + red. Blue 0 is only ever black.
int colision_colour(int id)
{
    if (id > COLISION_OUTSIDE) {
        int m = id - (COLISION_OUTSIDE + 1);
        return makecol(m & 0xFF, (m >> 8) & 0xFF, 1 + (m >> 16));
    }
    // 255 subtracted from id while more than 255 remains, counted in g.
    int g = id > 255 ? (id - 1) / 255 : 0;
    return makecol(id - 255 * g, g, 255);
}

int colision_decode(int pixel)
{
    if (pixel == -1)
        return COLISION_OUTSIDE;
    int r = getr(pixel);
    int g = getg(pixel);
    int b = getb(pixel);
    if (b == 255 || b == 0)
        return r + 255 * g;
    return COLISION_OUTSIDE + 1 + ((b - 1) << 16) + (g << 8) + r;
}

bool colision_mask_rect(int x, int y, int *left, int *top, int *right, int *bottom)
{
    *left = (int)((double)(x + 93) - (double)view_x);
    *top = (int)((double)(y + 93) - (double)view_y);
    *right = (int)((double)(x + 107) - (double)view_x);
    *bottom = (int)((double)(y + 107) - (double)view_y);
    return *right >= 0 && *left < colbitmap->w && *bottom >= 0 && *top < colbitmap->h;
}

// What rectfill writes into a pixel of a 32-bit memory bitmap, when that does
// not depend on the pixel: in the solid mode the colour; in the translucent
// mode at weight 255 the blender moves every channel the whole way and drops
// the top byte. Anything else goes through rectfill itself.
static bool fill_value(BITMAP *bmp, int colour, uint32_t *value)
{
    if (tick_plain || !is_memory_bitmap(bmp) || bitmap_color_depth(bmp) != 32 || !bmp->clip)
        return false;
    if (_drawing_mode == DRAW_MODE_SOLID) {
        *value = (uint32_t)colour;
        return true;
    }
    if (_drawing_mode == DRAW_MODE_TRANS && _blender_func32 == _blender_trans24 &&
        _blender_alpha == 255) {
        *value = (uint32_t)colour & 0xFFFFFFu;
        return true;
    }
    return false;
}

// rectfill's clipping, then the rows written directly.
static void fill_rect(BITMAP *bmp, int x1, int y1, int x2, int y2, uint32_t value)
{
    if (y2 < y1)
        std::swap(y1, y2);
    if (x2 < x1)
        std::swap(x1, x2);
    x1 = std::max(x1, bmp->cl);
    x2 = std::min(x2, bmp->cr - 1);
    y1 = std::max(y1, bmp->ct);
    y2 = std::min(y2, bmp->cb - 1);
    if (x2 < x1 || y2 < y1)
        return;
    for (int row = y1; row <= y2; row++)
        std::fill_n((uint32_t *)bmp->line[row] + x1, x2 - x1 + 1, value);
}

void Draw_colision_mask(int x, int y, int id)
{
    int left, top, right, bottom;
    colision_mask_rect(x, y, &left, &top, &right, &bottom);
    int colour = colision_colour(id);
    uint32_t value;
    if (fill_value(colbitmap, colour, &value))
        fill_rect(colbitmap, left, top, right, bottom, value);
    else
        rectfill(colbitmap, left, top, right, bottom, colour);
}

int Get_colision_id(int x, int y)
{
    int column = (int)((double)(x + COLMAP_MARGIN) - (double)view_x);
    int row = (int)((double)(y + COLMAP_MARGIN) - (double)view_y);
    return colision_decode(getpixel(colbitmap, column, row));
}

void (*colision_map_before_clear)() = NULL;

void clean_collision_bufor()
{
    if (colision_map_before_clear)
        colision_map_before_clear();
    if (key[KEY_F])
        blit(colbitmap, screen, 0, 0, -COLMAP_MARGIN, -COLMAP_MARGIN, COLMAP_W, COLMAP_H);
    // clear_to_color fills the clipping rectangle, whatever the drawing mode.
    int black = makecol(0, 0, 0);
    if (!tick_plain && is_memory_bitmap(colbitmap) && bitmap_color_depth(colbitmap) == 32) {
        for (int row = colbitmap->ct; row < colbitmap->cb; row++) {
            uint32_t *from = (uint32_t *)colbitmap->line[row] + colbitmap->cl;
            int n = colbitmap->cr - colbitmap->cl;
            if (black == 0)
                memset(from, 0, sizeof(uint32_t) * (size_t)std::max(n, 0));
            else
                std::fill_n(from, n, (uint32_t)black);
        }
    } else {
        clear_to_color(colbitmap, black);
    }
}

void Draw_laser(float x, float y, float direction, int length)
{
    int i;
    for (i = 0; i < length; i += 2) {
        int py = (int)((double)lengthdir_y((float)i, direction) + (double)y);
        int px = (int)((double)lengthdir_x((float)i, direction) + (double)x);
        if (Get_colision_id(px, py) != 0)
            break;
    }
    if (i >= length)
        return;

    repeat_draws_break();
    drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
    set_trans_blender(0, 0, 0, 42);
    int red = makecol(255, 0, 0);
    float ex = lengthdir_x((float)i, direction);
    float ey = lengthdir_y((float)i, direction);
    // Four lines offset by one pixel make a band two pixels wide.
    for (int j = 0; j <= 1; j++) {
        for (int k = 0; k <= 1; k++) {
            float sx = (float)((double)x + j);
            float sy = (float)((double)y + k);
            line(bufor,
                 (int)(((double)x + j) - (double)view_x),
                 (int)(((double)y + k) - (double)view_y),
                 (int)(((double)sx + (double)ex) - (double)view_x),
                 (int)(((double)sy + (double)ey) - (double)view_y),
                 red);
        }
    }
    set_trans_blender(0, 0, 0, 255);
}

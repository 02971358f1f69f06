// Collision map: creation, the id colours, painting, queries, display under F
// and clearing.
#include "collision/colmap.h"

#include <allegro.h>

#include "pixels/pixels.h"
#include "render/display.h"
#include "render/view.h"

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

void Draw_colision_mask(int x, int y, int id)
{
    int left, top, right, bottom;
    colision_mask_rect(x, y, &left, &top, &right, &bottom);
    pix_rectfill(colbitmap, left, top, right, bottom, colision_colour(id));
}

bool colision_marks_from_top_begin()
{
    return pix_fill_under_begin(colbitmap);
}

void Draw_colision_mask_beneath(int x, int y, int id)
{
    int left, top, right, bottom;
    if (colision_mask_rect(x, y, &left, &top, &right, &bottom) &&
        !pix_covered_under(left, top, right, bottom))
        pix_rectfill_under(left, top, right, bottom, colision_colour(id));
}

void colision_marks_from_top_end()
{
    pix_fill_under_end();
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
    pix_clear(colbitmap, makecol(0, 0, 0));
}

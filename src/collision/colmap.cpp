// Collision map: creation, the id colours, painting, queries, display under F
// and clearing.
#include "collision/colmap.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>

#include <cmath>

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

// makecol at the usual depth without its two calls: a crowd's marks take
// one colour a square.
static inline int id_colour(int r, int g, int b)
{
    return _color_depth == 32 ? makecol32(r, g, b) : makecol(r, g, b);
}

// Indices up to 65280 are red + 255 * green over blue 255. The store holds
// more records than that, and green cannot go past 255, so the higher indices
// use the blue channel's spare values 1 to 254 as a third digit: blue b gives
// 65281 + (b - 1) * 65536 + green * 256 + red. Blue 0 is only ever black.
int colision_colour(int id)
{
    if (id > COLISION_OUTSIDE) {
        int m = id - (COLISION_OUTSIDE + 1);
        return id_colour(m & 0xFF, (m >> 8) & 0xFF, 1 + (m >> 16));
    }
    // 255 subtracted from id while more than 255 remains, counted in g.
    int g = id > 255 ? (id - 1) / 255 : 0;
    return id_colour(id - 255 * g, g, 255);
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

bool colision_marks_in_bands()
{
    return pix_rectfill_splits(colbitmap);
}

void Draw_colision_mask_band(int band, int x, int y, int id)
{
    int left, top, right, bottom;
    if (colision_mask_rect(x, y, &left, &top, &right, &bottom))
        pix_rectfill_band(colbitmap, band, left, top, right, bottom, colision_colour(id));
}

MarkTiles mark_tiles;

// Entries whose span is empty touch nothing: no tile column, and the spare
// tile row past the map's last, which always counts as covered.
static bool mark_tiles_can_serve()
{
    float vx = view_x, vy = view_y;
    const double LIMIT = 1073741824.0; // 2^30: every sum below stays within int
    const int spare = (colbitmap->h + PIX_TILE_ROWS - 1) / PIX_TILE_ROWS;
    return vx > -LIMIT && vx < LIMIT && vy > -LIMIT && vy < LIMIT &&
           colbitmap->w <= 64 * PIX_TILE_COLS && spare < PIX_TILE_ROW_COUNT;
}

static void build_mark_tiles()
{
    float vx = view_x, vy = view_y;
    mark_tiles.valid = mark_tiles_can_serve();
    if (!mark_tiles.valid)
        return;
    mark_tiles.xbase = (int)std::floor(vx) - MARK_TABLE_MARGIN;
    mark_tiles.ybase = (int)std::floor(vy) - MARK_TABLE_MARGIN;
    int w = colbitmap->w, h = colbitmap->h;
    for (int c = 0; c < MARK_COLS; c++) {
        int left, top, right, bottom;
        colision_mask_rect(mark_tiles.xbase + c, 0, &left, &top, &right, &bottom);
        left = std::max(left, 0);
        right = std::min(right, w - 1);
        uint64_t bits = 0;
        if (left <= right) {
            int g0 = left / PIX_TILE_COLS, g1 = right / PIX_TILE_COLS;
            bits = ((2ull << (g1 - g0)) - 1) << g0;
        }
        mark_tiles.cols[c] = bits;
    }
    for (int r = 0; r < MARK_ROWS; r++) {
        int left, top, right, bottom;
        colision_mask_rect(0, mark_tiles.ybase + r, &left, &top, &right, &bottom);
        top = std::max(top, 0);
        bottom = std::min(bottom, h - 1);
        unsigned char *t = mark_tiles.rows[r];
        if (top > bottom) {
            t[0] = t[1] = t[2] = (unsigned char)(PIX_TILE_ROW_COUNT - 1);
            continue;
        }
        int t0 = top / PIX_TILE_ROWS, t1 = bottom / PIX_TILE_ROWS;
        t[0] = (unsigned char)t0;
        t[1] = (unsigned char)(t0 + (t1 > t0));
        t[2] = (unsigned char)t1;
    }
}

bool colision_marks_from_top_begin(int marks, bool may_split)
{
    bool valid = mark_tiles_can_serve();
    if (!pix_fill_under_begin(colbitmap, marks, 15 * 15, may_split && valid))
        return false;
    build_mark_tiles();
    return true;
}

int colision_marks_bands()
{
    return pix_fill_under_bands();
}

void Draw_colision_mask_beneath(int band, int x, int y, int id)
{
    int left, top, right, bottom;
    if (colision_mask_rect(x, y, &left, &top, &right, &bottom) &&
        !pix_covered_under(band, left, top, right, bottom))
        pix_rectfill_under(band, left, top, right, bottom, colision_colour(id));
}

bool colision_mark_covered(int band, int x, int y)
{
    int left, top, right, bottom;
    return !colision_mask_rect(x, y, &left, &top, &right, &bottom) ||
           pix_covered_under_exact(band, left, top, right, bottom);
}

bool colision_marks_shadow_begin()
{
    return pix_fill_under_shadow_begin();
}

bool colision_mark_shadow(int band, int x, int y)
{
    int left, top, right, bottom;
    return colision_mask_rect(x, y, &left, &top, &right, &bottom) &&
           pix_cover_under(band, left, top, right, bottom);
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

// The colour-coded collision map.
//
// Owns colbitmap, 1000 x 800 pixels covering the screen and a margin of 100
// on every side, following the view. Each tick every crate paints a 15 x 15
// square in a colour that encodes its index (instance marking), the queries
// of the tick read single pixels, and clean_collision_bufor clears it. Only
// this module writes it; the tests' harness swaps it for its own.
//
// A query answers 0 for nothing there and 65280 for every point outside the
// map.
#ifndef TARVELLO_COLMAP_H
#define TARVELLO_COLMAP_H

struct BITMAP;

extern BITMAP *colbitmap;

enum {
    COLMAP_W = 1000,
    COLMAP_H = 800,
    COLMAP_MARGIN = 100,
    COLISION_OUTSIDE = 65280,
};

void install_colisions();
void Draw_colision_mask(int x, int y, int id);
int Get_colision_id(int x, int y);
void clean_collision_bufor();

// Marks painted from the highest index down: between begin and end each
// square covers only what no square painted since begin has covered, which
// leaves the map that painting in increasing order leaves. begin is false
// when the drawing mode does not let a square write its colour exactly; the
// squares must then be painted in increasing order.
bool colision_marks_from_top_begin();
void Draw_colision_mask_beneath(int x, int y, int id);
void colision_marks_from_top_end();

// The map rectangle (both corners included, before clipping) that
// Draw_colision_mask(x, y, ...) fills with the view as it stands; false when
// none of it lies on the map, so that the square paints nothing.
bool colision_mask_rect(int x, int y, int *left, int *top, int *right, int *bottom);

// When set, called by clean_collision_bufor with the tick's finished map, just
// before the map is cleared: the tests compare whole maps through it.
extern void (*colision_map_before_clear)();

// The id colour of an index, and the index a map pixel stands for.
int colision_colour(int id);
int colision_decode(int pixel);

#endif

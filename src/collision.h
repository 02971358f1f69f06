// The colour-coded collision map and the laser sight that probes it.
//
// Every crate paints a 15 x 15 square of a colour that encodes its index into
// colbitmap once per tick; a query reads one pixel and decodes it. The map
// covers the screen plus a margin of 100 pixels on every side and follows the
// view. 0 means nothing there; every point outside the map reads 65280.
#ifndef TARVELLO_COLLISION_H
#define TARVELLO_COLLISION_H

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

// The map rectangle (both corners included, before clipping) that
// Draw_colision_mask(x, y, ...) fills with the view as it stands; false when
// none of it lies on the map, so that the square paints nothing.
bool colision_mask_rect(int x, int y, int *left, int *top, int *right, int *bottom);
int Get_colision_id(int x, int y);
void clean_collision_bufor();

// When set, called by clean_collision_bufor with the tick's finished map, just
// before the map is cleared: the tests compare whole maps through it.
extern void (*colision_map_before_clear)();

// The id colour of an index, and the index a map pixel stands for.
int colision_colour(int id);
int colision_decode(int pixel);

void Draw_laser(float x, float y, float direction, int length);

#endif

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

#include <stdint.h>

#include <algorithm>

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
// Marks painted in increasing order into two bands of the map's rows, one
// thread to a band: Draw_colision_mask_band paints the rows of its band of
// what Draw_colision_mask paints. false where the drawing mode does not let
// a square write its colour exactly; the squares must then be painted whole.
bool colision_marks_in_bands();
void Draw_colision_mask_band(int band, int x, int y, int id);
int Get_colision_id(int x, int y);
void clean_collision_bufor();

// Marks painted from the highest index down: between begin and end each
// square covers only what no square painted since begin has covered, which
// leaves the map that painting in increasing order leaves. `marks` is about
// how many squares will be painted. begin is false when painting them in
// increasing order is cheaper, or the drawing mode does not let a square
// write its colour exactly; the squares must then be painted in increasing
// order. The map's rows are split into colision_marks_bands() bands (one
// unless `may_split` and the tables below are valid): every band is painted
// with the whole sequence from the top, each writing only its own rows, and
// the bands may be painted on threads of their own.
bool colision_marks_from_top_begin(int marks, bool may_split);
int colision_marks_bands();
void Draw_colision_mask_beneath(int band, int x, int y, int id);
// Whether Draw_colision_mask_beneath(band, x, y, ...) would paint nothing:
// a caller that must read the id from memory asks first.
bool colision_mark_covered(int band, int x, int y);
// The shadow of a pass from the top of one band (see
// pix_fill_under_shadow_begin): band 1 covered over the whole map, nothing
// painted. colision_mark_shadow covers the square of the crate at (x, y)
// there, and is true when some of it showed.
bool colision_marks_shadow_begin();
bool colision_mark_shadow(int band, int x, int y);
void colision_marks_from_top_end();

// The tiles each whole-number crate position's square touches, for the view
// as begin found it, from the same expressions as the square itself: a quick
// test that a square is hidden under higher ones, one table entry for each
// axis and an AND. Positions whose squares miss the map touch no tile
// column, or only the map's covered spare tile rows. Valid between begin and
// end while `valid` is set.
enum { MARK_TABLE_MARGIN = 128, MARK_COLS = COLMAP_W + 2 * MARK_TABLE_MARGIN,
       MARK_ROWS = COLMAP_H + 2 * MARK_TABLE_MARGIN };
struct MarkTiles {
    bool valid;
    int xbase, ybase;
    uint64_t cols[MARK_COLS];
    unsigned char rows[MARK_ROWS][3];
};
extern MarkTiles mark_tiles;

// Whether the square of the crate at (x, y) is hidden by the tiles given
// (pix_fill_under_tiles of its band): a false answer says only that the
// tiles cannot tell.
inline bool colision_mark_hidden(const uint64_t *tiles, int x, int y)
{
    unsigned cx = std::min((unsigned)x - (unsigned)mark_tiles.xbase, (unsigned)MARK_COLS - 1);
    unsigned cy = std::min((unsigned)y - (unsigned)mark_tiles.ybase, (unsigned)MARK_ROWS - 1);
    uint64_t cols = mark_tiles.cols[cx];
    const unsigned char *t = mark_tiles.rows[cy];
    return (tiles[t[0]] & tiles[t[1]] & tiles[t[2]] & cols) == cols;
}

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

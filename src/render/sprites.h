// The grass field, the crate and player sprites and the cross-hair, drawn
// into the back buffer. Magenta pixels of an image are transparent.
#ifndef TARVELLO_SPRITES_H
#define TARVELLO_SPRITES_H

#include "pixels/pixels.h"
#include "render/display.h"
#include "render/view.h"

// The 4 x 3 grass cells of 340 x 340 over the world from (0, 0) to
// (1359, 1019); later cells cover earlier ones where they overlap.
void Draw_map();

// The image centred on a world point: its corner 8 (crate) or 16 (player)
// pixels left of and above it. Angles in the library's units, 256 a turn.
// Draw_wall is inline, always: a crowd draws a million of them a tick, and
// each call would cost about half as much again as the sprite's batching.
__attribute__((always_inline)) inline void Draw_wall(int x, int y, int angle)
{
    pix_sprite(bufor, wall, to_screen(x - 8, view_x), to_screen(y - 8, view_y), angle);
}
// Draw_wall for each sprite of a range of crates (see pix_sprite_range), with
// the view as it stands; false when the caller must draw them itself.
inline bool Draw_wall_range(PixRange r)
{
    r.offset = 8;
    r.vx = view_x;
    r.vy = view_y;
    return pix_sprite_range(bufor, wall, r);
}
void Draw_player(int x, int y, int angle);

// The cross-hair centred on a screen point.
void Draw_cross(int x, int y);

#endif

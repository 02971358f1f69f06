// The glow lines: a yellow core line and a fan of 25 translucent lines from
// the first point to the 5 x 5 square around the second, into the back
// buffer.
//
// Both leave the drawing mode translucent with the weight back at 255, which
// writes colours exactly, so later rectfills and lines stay exact. Nothing
// sets the mode back to solid.
#ifndef TARVELLO_GLOW_H
#define TARVELLO_GLOW_H

void Draw_bullet(int x1, int y1, int x2, int y2);
void Draw_particle(int x1, int y1, int x2, int y2, int alpha);

#endif

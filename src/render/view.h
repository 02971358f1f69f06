// The view (camera): the world position of the screen's top-left pixel.
//
// Owns view_x and view_y. Only view_pos writes them (the player's step calls
// it; the tests and the harness reset it).
//
// World positions become screen positions by subtracting the view in double
// precision and truncating toward zero (not flooring).
#ifndef TARVELLO_VIEW_H
#define TARVELLO_VIEW_H

extern float view_x;
extern float view_y;

void view_pos(float x, float y);

// World (or world minus an integer offset) to screen, truncating toward zero.
inline int to_screen(double world, float view)
{
    return (int)(world - (double)view);
}

#endif

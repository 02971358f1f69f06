// The view. No rounding and no clamping: the view follows the player exactly.
#include "render/view.h"

float view_x = 0;
float view_y = 0;

void view_pos(float x, float y)
{
    view_x = x;
    view_y = y;
}

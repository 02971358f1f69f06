// The laser sight's march through the collision map, and its beam.
#include "collision/laser.h"

#include <allegro.h>

#include "collision/colmap.h"
#include "geometry/geometry.h"
#include "pixels/pixels.h"
#include "render/display.h"
#include "render/view.h"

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

    pix_run_break();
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

// The bullet: samples the path it has just flown in the collision map; at
// the first crate it pushes it, turns into a spent bullet and bursts into 20
// sparks; otherwise it draws its streak.
#include <cmath>

#include "collision/colmap.h"
#include "geometry/geometry.h"
#include "instances/kinds.h"
#include "instances/store.h"
#include "particles/particles.h"
#include "render/glow.h"

void bullet_step(Instance &self)
{
    float dist = point_distance(self.xprevious, self.yprevious, self.x, self.y);
    float dir = point_direction(self.xprevious, self.yprevious, self.x, self.y);

    // Sample the path just flown, from the previous position on, 2 apart.
    for (int i = 0; dist > i; i += 2) {
        int py = (int)((double)lengthdir_y((float)i, dir) + (double)self.yprevious);
        int px = (int)((double)lengthdir_x((float)i, dir) + (double)self.xprevious);
        int h = Get_colision_id(px, py);
        if (h != 0) {
            obj[h].xspeed = obj[h].xspeed + lengthdir_x(3, dir);
            obj[h].yspeed = obj[h].yspeed + lengthdir_y(3, dir);
            instance_pushed(h);
            self.type = KIND_SPENT_BULLET;
            // j * 180 goes to the sine as radians, which scatters the speeds.
            for (int j = 0; j < 20; j++)
                particle_create((int)self.x, (int)self.y,
                                (int)((double)dir - 180 - 10 + j),
                                (int)(std::sin((double)(j * 180)) * 5 + 12));
            break;
        }
    }

    if (self.type == KIND_BULLET)
        Draw_bullet((int)self.x, (int)self.y, (int)self.xprevious, (int)self.yprevious);
}

// The crate: slides with friction, hands half its speed to a crate it runs
// into and steps back on that axis, and draws its sprite.
#include "collision/colmap.h"
#include "geometry/geometry.h"
#include "instances/kinds.h"
#include "instances/store.h"
#include "render/sprites.h"

void crate_step(Instance &self)
{
    self.xspeed = (float)(self.xspeed * 0.7);
    self.yspeed = (float)(self.yspeed * 0.7);

    // Probe the two corners on the side the crate moves toward, 8 pixels out;
    // its own mark reaches only 7, so it never finds itself.
    if (self.xspeed != 0) {
        double s = sign_x(self.xspeed);
        int px = (int)((double)self.x + 8 * s);
        int h = Get_colision_id(px, (int)((double)self.y - 8));
        if (h == 0)
            h = Get_colision_id(px, (int)((double)self.y + 8));
        if (h != 0) {
            obj[h].xspeed = self.xspeed / 2;
            instance_pushed(h);
            self.xspeed = self.xspeed / 2;
            self.x = self.xprevious;
        }
    }
    if (self.yspeed != 0) {
        double s = sign_x(self.yspeed);
        int py = (int)((double)self.y + 8 * s);
        int h = Get_colision_id((int)((double)self.x - 8), py);
        if (h == 0)
            h = Get_colision_id((int)((double)self.x + 8), py);
        if (h != 0) {
            obj[h].yspeed = self.yspeed / 2;
            instance_pushed(h);
            self.yspeed = self.yspeed / 2;
            self.y = self.yprevious;
        }
    }

    crate_draw(self);
}


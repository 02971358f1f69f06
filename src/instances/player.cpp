// The player: centres the view on itself, walks with W A S D, aims at the
// pointer, fires one bullet per press, draws its sprite and the laser sight.
#include <allegro.h>

#include "app/mouse.h"
#include "collision/laser.h"
#include "geometry/geometry.h"
#include "instances/kinds.h"
#include "instances/store.h"
#include "render/sprites.h"
#include "render/view.h"

void player_step(Instance &self)
{
    view_pos((float)((double)self.x - 400), (float)((double)self.y - 300));

    if (key[KEY_A] && (double)self.xspeed - 1 >= -3)
        self.xspeed = self.xspeed - 1;
    if (key[KEY_D] && (double)self.xspeed + 1 <= 3)
        self.xspeed = self.xspeed + 1;
    if (!key[KEY_A] && !key[KEY_D])
        self.xspeed = (float)(self.xspeed * 0.8);

    if (key[KEY_W] && (double)self.yspeed - 1 >= -3)
        self.yspeed = self.yspeed - 1;
    if (key[KEY_S] && (double)self.yspeed + 1 <= 3)
        self.yspeed = self.yspeed + 1;
    if (!key[KEY_W] && !key[KEY_S])
        self.yspeed = (float)(self.yspeed * 0.8);

    self.direction = point_direction(self.x, self.y,
                                     (float)(mouse_x + (double)view_x),
                                     (float)(mouse_y + (double)view_y));

    if (mouse_lpm_press()) {
        instance_create(KIND_BULLET, (int)self.x, (int)self.y);
        instance_set_xspeed(lengthdir_x(23, self.direction));
        instance_set_yspeed(lengthdir_y(23, self.direction));
    }

    // The sprite turns 255 units per 360 degrees.
    Draw_player((int)self.x, (int)self.y, (int)((double)self.direction / 360 * 255));
    Draw_laser(self.x, self.y, self.direction, 800);
}

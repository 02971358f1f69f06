// Instance store and stepping, and the behaviour of each kind: the player,
// the crate and the bullet (a spent bullet only moves).
#include "instances.h"

#include <allegro.h>
#include <cmath>

#include "app.h"
#include "collision.h"
#include "geometry.h"
#include "particles.h"
#include "render.h"

Instance obj[MAX_INSTANCES];
int obiects = 0;
int last_created_id = 0;
bool tick_plain = false;

// False after a creation was refused because the store is full, so that the
// speeds meant for the refused record do not land on the one before it.
static bool last_create_taken = true;

void instance_create(int type, int x, int y)
{
    int n = obiects;
    if (n >= MAX_INSTANCES) {
        last_create_taken = false;
        return;
    }
    // Speeds and previous positions are kept: a push may have written them
    // before the record was created.
    obj[n].type = type;
    obj[n].x = (float)x;
    obj[n].y = (float)y;
    obj[n].id = n;
    last_created_id = n;
    obiects = n + 1;
    last_create_taken = true;
}

void instance_set_xspeed(float v)
{
    if (last_create_taken)
        obj[last_created_id].xspeed = v;
}

void instance_set_yspeed(float v)
{
    if (last_create_taken)
        obj[last_created_id].yspeed = v;
}

// Both loops read obiects anew before every visit, so a record created during
// the pass is visited in the same pass.
void instance_colision_mark()
{
    for (int i = 0; i < obiects; i++)
        obj[i].colmark();
}

void instance_step()
{
    for (int i = 0; i < obiects; i++)
        obj[i].step();
}

void Instance::colmark()
{
    if (type == KIND_CRATE)
        Draw_colision_mask((int)x, (int)y, id);
}

static void player_step(Instance &self)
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

static void crate_step(Instance &self)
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
            self.yspeed = self.yspeed / 2;
            self.y = self.yprevious;
        }
    }

    Draw_wall((int)self.x, (int)self.y, 0);
}

static void bullet_step(Instance &self)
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

void Instance::step()
{
    // Cull against the view as it stands now: the centre must lie inside the
    // screen widened by 100 pixels on every side. A culled record is frozen.
    if (!((double)x + 100 > (double)view_x && (double)x - 100 < (double)view_x + 800 &&
          (double)y + 100 > (double)view_y && (double)y - 100 < (double)view_y + 600))
        return;

    xprevious = x;
    yprevious = y;
    x = x + xspeed;
    y = y + yspeed;

    switch (type) {
    case KIND_CRATE:
        crate_step(*this);
        break;
    case KIND_PLAYER:
        player_step(*this);
        break;
    case KIND_BULLET:
        bullet_step(*this);
        break;
    default:
        break;
    }
}

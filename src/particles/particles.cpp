// Particle pool: lowest free slot first, dropped when full; every slot below
// `particles` is stepped each tick, in use or not.
#include "particles/particles.h"

#include "geometry/geometry.h"
#include "render/glow.h"

Particle p[MAX_PARTICLES];
bool particle_exist[MAX_PARTICLES];
int particles = 0;

void particle_create(int x, int y, int direction, int speed)
{
    int s = 0;
    while (s < MAX_PARTICLES && particle_exist[s])
        s++;
    if (s == MAX_PARTICLES)
        return;

    Particle &r = p[s];
    r.alpha = 255;
    r.id = s;
    r.x = (float)x;
    r.y = (float)y;
    r.xspeed = lengthdir_x((float)speed, (float)direction);
    r.yspeed = lengthdir_y((float)speed, (float)direction);
    particle_exist[s] = true;
    if (s >= particles)
        particles = s + 1;
}

void Particle::step()
{
    xprevious = x;
    yprevious = y;
    x = x + xspeed;
    y = y + yspeed;
    xspeed = (float)(xspeed * 0.8);
    yspeed = (float)(yspeed * 0.8);
    // Fade once slow; alpha runs 255, 253, ..., 1, -1 and is never 0.
    if (point_distance(0, 0, xspeed, yspeed) < 2.0)
        alpha = alpha - 2;
    if (alpha < 0)
        particle_exist[id] = false;
    if (particle_exist[id])
        Draw_particle((int)xprevious, (int)yprevious, (int)x, (int)y, (int)alpha);
}

void particles_step()
{
    for (int s = 0; s < particles; s++)
        p[s].step();
}

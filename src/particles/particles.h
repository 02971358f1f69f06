// The particle pool: a fixed set of short-lived yellow sparks thrown off by a
// bullet's hit. They move, slow down, fade and free their own slot.
//
// Owns p, particle_exist and particles. particle_create (called by the
// bullet's hit) and the particles' own steps write them.
#ifndef TARVELLO_PARTICLES_H
#define TARVELLO_PARTICLES_H

enum { MAX_PARTICLES = 3000 };

struct Particle {
    float x;
    float y;
    float xprevious;
    float yprevious;
    float xspeed;
    float yspeed;
    float alpha;
    int id;

    void step();
};

extern Particle p[MAX_PARTICLES];
extern bool particle_exist[MAX_PARTICLES];
extern int particles;

void particle_create(int x, int y, int direction, int speed);
void particles_step();

#endif

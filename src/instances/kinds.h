// The behaviour of each kind, run by Instance::step after the common part of
// the step (culling, the previous position, the move by the speeds).
#ifndef TARVELLO_KINDS_H
#define TARVELLO_KINDS_H

#include "instances/store.h"
#include "render/sprites.h"

void player_step(Instance &self);
void crate_step(Instance &self);
// The crate's sprite, the last part of its step; inline, always, for a
// crowd's resting crates.
__attribute__((always_inline)) inline void crate_draw(const Instance &self)
{
    Draw_wall((int)self.x, (int)self.y, 0);
}
void bullet_step(Instance &self);

#endif

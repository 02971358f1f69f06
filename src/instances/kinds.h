// The behaviour of each kind, run by Instance::step after the common part of
// the step (culling, the previous position, the move by the speeds).
#ifndef TARVELLO_KINDS_H
#define TARVELLO_KINDS_H

struct Instance;

void player_step(Instance &self);
void crate_step(Instance &self);
// The crate's sprite, the last part of its step.
void crate_draw(const Instance &self);
void bullet_step(Instance &self);

#endif

// One tick of the world: the whole step list, in its fixed order, above
// everything it calls.
#ifndef TARVELLO_TICK_H
#define TARVELLO_TICK_H

extern const char TITLE_LINE[];

void game_tick();

#endif

// The opening scene: the records the game starts with, created in this order
// so that the player takes index 0 and is stepped first.
#ifndef TARVELLO_OPENING_H
#define TARVELLO_OPENING_H

// The player at (200, 200), then crates at (300, 300), (320, 284),
// (1000, 284) and (340, 268).
void create_opening_scene();

#endif

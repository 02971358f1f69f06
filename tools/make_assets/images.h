// The game's four images, each drawn into a new 32-bit bitmap (NULL when it
// cannot be made), in the order the generator's numbers are taken: grass,
// wall, player, cross.
#ifndef TARVELLO_ASSETS_IMAGES_H
#define TARVELLO_ASSETS_IMAGES_H

#include <allegro.h>

// 340 x 340, tiles seamlessly.
BITMAP *draw_grass();
// A 16 x 16 crate seen from above.
BITMAP *draw_wall();
// A 32 x 32 figure facing +x, on the mask colour.
BITMAP *draw_player();
// A 15 x 15 cross-hair, on the mask colour.
BITMAP *draw_cross();

#endif

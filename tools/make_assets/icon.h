// The desktop icon: the player aiming at a crate along the laser sight, on a
// rounded square of grass, composed once from the game's images and
// resampled to each size.
#ifndef TARVELLO_ASSETS_ICON_H
#define TARVELLO_ASSETS_ICON_H

#include <allegro.h>
#include <stdint.h>

#include "paint.h"

// The icon is composed once at 64 x 64 from the four images; every size is
// that picture resampled, cut to a rounded square of its own size.
const int ICON = 64;
const int ICON_SIZES[] = {32, 48, 64, 128, 256};
const int ICON_MAX = 256;

// The composition's colours, top row first.
bool draw_icon_picture(BITMAP *grass, BITMAP *wall, BITMAP *player, Rgb pic[ICON][ICON]);

// The icon at n x n, RGBA: each pixel the area-weighted mean of the
// composition's pixels under it (a plain copy at 64, whole pixels repeated
// above it), its alpha the share of it inside a square with corners of
// radius 12/64 of the side, from 4 x 4 samples.
void icon_at(const Rgb pic[ICON][ICON], int n, uint8_t *rgba);

#endif

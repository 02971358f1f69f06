// The back buffer, the four images and the fatal start-up report.
//
// Owns bufor, wall, player, cross and grass. display_load creates and loads
// them at start-up (the tests' harness swaps them for its own); everything
// else only draws into bufor or reads the images.
#ifndef TARVELLO_DISPLAY_H
#define TARVELLO_DISPLAY_H

struct BITMAP;

extern BITMAP *bufor;
extern BITMAP *wall;
extern BITMAP *player;
extern BITMAP *cross;
extern BITMAP *grass;

// Creates the 800 x 600 back buffer, then loads wall, player, cross and grass
// from the working directory in that order. The first failure is fatal, with
// its own message.
void display_load();

// Leaves graphics mode, shows the message, shuts the library down and ends
// the process with status 1. When errno says memory ran out, standard error
// gets the message with that cause too.
[[noreturn]] void fatal_startup(const char *message);

#endif

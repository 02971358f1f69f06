// The library's X input worked off on the main thread.
#ifndef TARVELLO_XINPUT_H
#define TARVELLO_XINPUT_H

// Hands every X event that has arrived to the library's own input routine,
// which updates key[], mouse_x, mouse_y and mouse_b from them, as its input
// thread does. Nothing without an X display.
void drain_x_input();

#endif

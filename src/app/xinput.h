// The library's X input worked off on the main thread.
#ifndef TARVELLO_XINPUT_H
#define TARVELLO_XINPUT_H

// Once the display is open: the library's input routine, on its thread as in
// drain_x_input, cuts a backlog of more than 1,000 events that it leaves down
// to the newest pointer move.
void bound_x_input();

// Hands the X events that have arrived to the library's own input routine,
// which updates key[], mouse_x, mouse_y and mouse_b from them, as its input
// thread does, for at most 1 ms. Nothing without an X display.
void drain_x_input();

// From here on the library's input routine does nothing, on its thread as on
// this one: the library's shutdown frees what it reads (its configuration,
// read again when the server's keyboard mapping changes, as the first key
// sent through XTest to a new server does) while its thread may still run it.
void stop_x_input();

#endif

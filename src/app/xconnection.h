// The connection to the X display and the game's window on it, from before
// the library opens them.
#ifndef TARVELLO_XCONNECTION_H
#define TARVELLO_XCONNECTION_H

// From here on, the library's start-up included, losing the connection or
// the window on it is fatal: whichever thread notices first writes "Lost the
// connection to the X display!" to standard error and ends the process with
// status 1 there and then. Any other X error ends it the same way with the error's text, as Xlib
// would. The library's shutdown is not run: its other thread may be inside a
// drawing call on the same connection.
void watch_x_connection();

#endif

// The connection to the X display, once it is open.
#ifndef TARVELLO_XCONNECTION_H
#define TARVELLO_XCONNECTION_H

// From here on a lost connection is fatal: whichever thread notices first
// writes "Lost the connection to the X display!" to standard error and ends
// the process with status 1 there and then. The library's shutdown is not
// run: its other thread may be inside a drawing call on the same connection.
void watch_x_connection();

#endif

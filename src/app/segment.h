// The window's shared-memory segment: the library's X driver backs the
// window with a SysV segment that it creates readable by every user and
// removes only in its own shutdown.
//
// Owns no state: the segment is the library's; this module only closes it to
// other users and makes sure it goes when its last attachment goes, whichever
// way the process ends.
#ifndef TARVELLO_SEGMENT_H
#define TARVELLO_SEGMENT_H

// Right after the window's mode is set, once the display server has attached
// the segment: readable by its owner alone, and marked for removal, so that
// it goes as soon as neither the game nor the server holds it.
void segment_seal();

// On an end that skips the library's shutdown: every segment that this
// process created is marked for removal, whatever the library made of it so
// far. Safe in a signal handler and in any thread.
void segments_release();

#endif

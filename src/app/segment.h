// The window's shared-memory segment: the library's X driver backs the
// window with a SysV segment that it creates readable by every user and
// removes only in its own shutdown.
//
// Owns no state: the segment is the library's; this module only closes it to
// other users and makes sure it goes when its last attachment goes, whichever
// way the process ends.
#ifndef TARVELLO_SEGMENT_H
#define TARVELLO_SEGMENT_H

// Before the library starts, on the main thread, where the library makes
// its segments.
void segments_prepare();

// Right after the window's mode is set, once the display server has attached
// the segment: readable by its owner alone, and marked for removal, so that
// it goes as soon as neither the game nor the server holds it.
void segment_seal();

// On an end that skips the library's shutdown, just before it: every segment
// that this process created is marked for removal, whatever the library made
// of it so far. Called from another thread, it first holds the main thread
// for good, so that no segment is made after the count; the caller then ends
// the process. System calls alone: safe in any thread, with any lock held.
void segments_release();

#endif

// The window's shared-memory segment: the library's X driver backs the
// window with a SysV segment that it would create readable by every user and
// remove only in its own shutdown.
//
// Owns the list of segments this process has made. The library's shmget and
// shmat calls reach this module's own definitions first (the executable
// exports them): every new private segment is made readable by its owner
// alone in the call that creates it, and marked for removal as soon as this
// process has attached it, so that it goes when neither the game nor the
// display server holds it, however the process ends.
#ifndef TARVELLO_SEGMENT_H
#define TARVELLO_SEGMENT_H

// Before the library starts, on the main thread, where the library makes
// its segments.
void segments_prepare();

// Once the display is open, before the window's mode is set: whether the
// display server can attach a segment that only this user may use (one
// running as another user cannot). If it cannot, the library is refused its
// segment and draws without shared memory.
void segments_check_server();

// On an end that skips the library's shutdown, just before it: every segment
// that this process made is marked for removal, whatever the library made of
// it so far; no other segment is touched. Called from another thread, it
// first holds the main thread for good, so that no segment is made after the
// walk; the caller then ends the process. System calls alone: safe in any
// thread, with any lock held.
void segments_release();

#endif

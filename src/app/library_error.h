// Why the library did not start, told to the user.
#ifndef TARVELLO_LIBRARY_ERROR_H
#define TARVELLO_LIBRARY_ERROR_H

// Ends the process with a message on standard error and status 1 when the
// address space left is too small for the library's start-up and the
// window: the library does not check all its allocations, and a limit just
// too small for them can crash it.
void library_room_check();

// After a failed allegro_init, whose errno was error: writes "Cannot start
// the library!" and the cause to standard error and exits with status 1.
// The library names few causes itself; for the others this tells apart, in
// this order, a configuration that names a system driver other than X's, a
// want of memory, and an X display that cannot be opened.
[[noreturn]] void library_start_failed(int error);

#endif

// The large arrays, reserved when the program starts instead of lying in the
// executable.
//
// An executable whose zero-initialised data is hundreds of megabytes cannot
// even be loaded under an address-space limit (ulimit -v): the kernel or the
// dynamic loader fails before any of the program's code runs, and the user
// sees a crash or a loader error. An array reserved here is mapped while the
// program's own static data is set up, and a failure ends the program with a
// message that names memory, and status 1.
//
// An array of a megabyte or more is defined as a reference to a reserved one,
// so that the code that reads it, and sizeof, see the same name and type:
//
//     static int (&table)[N] = reserved<int[N]>();
//     Instance (&obj)[MAX_INSTANCES] = reserved<Instance[MAX_INSTANCES]>();
//     extern Instance (&obj)[MAX_INSTANCES];  // in the header
//
// The memory starts zeroed, as static data does. Nothing may read such an
// array from another file's static initialisation, which may run first.
#ifndef TARVELLO_RESERVE_H
#define TARVELLO_RESERVE_H

#include <stddef.h>

#include <type_traits>

// Zeroed memory of the given size, aligned to 64 bytes, that lasts as long
// as the process; its last byte lies just before a page that no access may
// touch. When there is not enough memory it ends the process with a message
// on standard error and status 1.
void *memory_reserve(size_t bytes);

// Writes to standard error, each as a sentence with a space before it, the
// limits set on the process's memory: the usual reason memory cannot be had
// on a machine with plenty of it.
void memory_report_limits();

// True when bytes more of address space could be mapped now; nothing stays
// mapped.
bool memory_room(size_t bytes);

template <class Array>
Array &reserved()
{
    using Element = std::remove_all_extents_t<Array>;
    static_assert(std::is_array<Array>::value, "an array type");
    // Zeroed memory is already such an array; nothing is constructed.
    static_assert(std::is_trivial<Element>::value, "an array of plain records");
    static_assert(alignof(Element) <= 64, "aligned to at most 64 bytes");
    return *static_cast<Array *>(memory_reserve(sizeof(Array)));
}

#endif

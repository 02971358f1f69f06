// The marks of a large store from the top, out of the packed copy.
//
// Owned by the store's own files; nothing else includes it.
#ifndef TARVELLO_MARKS_TOP_H
#define TARVELLO_MARKS_TOP_H

// Paints the squares of records 0 to n - 1 (every one of the store) from the
// highest index down, as the marks from the top do, reading each crate's
// spot from the packed copy. With two threads the upper half of the records
// is painted on one while the other finds which squares of the lower half
// its own higher squares leave showing; those alone are painted after the
// upper half. False, and nothing is painted, where the store is too small
// for this or its squares do not lie deep.
bool marks_top(int n);

#endif

// The walk of a large pass: the records that rest found first, on both
// threads, and the rest stepped in increasing order.
//
// Owned by the store's own files; nothing else includes it.
#ifndef TARVELLO_REST_H
#define TARVELLO_REST_H

// Visits records [i, older) as Instance::step does, each in increasing order
// and culled against the view as it stands at its visit, leaving every record
// and pixel as that would: the resting crates in the culling area are found
// by a pass over the records split between the threads and drawn as ranges of
// the sprite run; the other records in the culling area, and the resting
// crates a push wakes before their turn, are stepped one by one. The first
// record not visited: i when the pass is too small for this or the view
// gives no culling bounds, older when every one was.
int rest_walk(int i, int older);

// A push wrote record h's speeds during a walk.
void rest_woken(int h);

#endif

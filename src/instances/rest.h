// The walk of a large pass: whole blocks of resting crates handed to the
// sprite run as ranges, the other records visited one by one.
//
// Owned by the store's own files; nothing else includes it.
#ifndef TARVELLO_REST_H
#define TARVELLO_REST_H

// Visits records [i, older) as Instance::step does, each in increasing order
// and culled against the view as it stands at its visit, leaving every record
// and pixel as that would. The first record not visited: i when the pass is
// too small for this, older when every one was, or the record after the one
// whose step left a view that gives no culling bounds.
int rest_walk(int i, int older);

#endif

// The squares a pass of marks painted, kept for the next pass of the same
// marks: a crowd at rest paints the same pixels tick after tick, and writing
// the kept ones back costs a fraction of finding them again.
//
// What a pass paints is fixed by the records it reads (which the caller
// names by a number that changes with any of them), the view, the map's size
// and clipping, and the colours; every painted pixel takes its topmost
// square's colour, never black, and the others keep what they held. So the
// pixels a pass left on a clear map, written over the map wherever they are
// not black, leave what that pass would leave on any map.
//
// Owned by kept.cpp; the marking loop alone calls it, around its passes over
// a store large enough for the packed copy.
#ifndef TARVELLO_KEPT_H
#define TARVELLO_KEPT_H

#include <stdint.h>

// True when the pass of marks over the records that `generation` names is
// the one kept: its pixels have been written over the map, and nothing more
// is to be painted.
bool colision_kept_put(uint64_t generation);

// Before a pass that nothing kept stands for: true when its pixels are worth
// keeping, because the pass before it had the same view and the map is
// clear. The pass must then be followed by colision_kept_take, before
// anything else writes the map.
bool colision_kept_begin(uint64_t generation);
void colision_kept_take();

#endif

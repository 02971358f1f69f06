// The packed copy of what the large passes read of each record, kept in step
// with the store at every write of a record: its position as whole numbers
// when it is a crate near the origin, whether it is a resting crate (a bit a
// record, 64 to a block), and bounds around each block's positions.
//
// Owned by hot.cpp. The store's own files call hot_update after each write
// of a record (creation, the speed setters, a step, a push) and hot_rebuild
// when the records were written behind their back.
#ifndef TARVELLO_HOT_H
#define TARVELLO_HOT_H

#include <stdint.h>

#include "instances/store.h"

enum {
    // The copy is kept only while the store holds this many records or
    // more: the passes that read it take no smaller store, and a small
    // store's steps then pay nothing for it.
    HOT_FROM = 32768,
    HOT_BLOCK = 64,
    HOT_BLOCKS = (MAX_INSTANCES + HOT_BLOCK - 1) / HOT_BLOCK,
    // The spot of a record that is not a crate, or whose position does not
    // fit: read the record itself.
    HOT_FAR = -32768,
};

// (int)x and (int)y of a crate whose x and y lie in (-32768, 32768) and whose
// id is its index (as creation sets it), so that a pass that paints its
// square need not read the record for the id; HOT_FAR in x otherwise.
struct HotSpot {
    int16_t x, y;
};
extern HotSpot (&hot_spot)[MAX_INSTANCES];

// Bit j of hot_rests[b] is set when record 64 b + j is a resting crate (see
// crate_rests). Bits of records past obiects mean nothing.
extern uint64_t (&hot_rests)[HOT_BLOCKS];

// Every record of block b that exists has x0 <= x <= x1 and y0 <= y <= y1;
// a NaN bound, once there, stays until the bounds are set anew, so that a
// NaN position never passes a test against them.
struct HotBounds {
    float x0, x1, y0, y1;
};
extern HotBounds (&hot_bounds)[HOT_BLOCKS];

inline bool hot_rests_at(int i)
{
    return (hot_rests[i / HOT_BLOCK] >> (i % HOT_BLOCK)) & 1;
}

// Whether the copy is kept now.
bool hot_kept();

// A number that changes, while the copy is kept, whenever a write or a
// creation may have changed what a pass of marks reads of records 0 to
// obiects - 1: a spot, or a crate without one. While it stays the same, such
// a pass paints the same squares.
uint64_t hot_marks_generation();

// Record i was written.
void hot_update(int i);

// Record i was just created: the first of a block sets the block's bounds
// anew, and the creation that brings the store to HOT_FROM records copies
// every one.
void hot_created(int i);

// Block b's bounds set to its records' positions, all of which exist.
void hot_bounds_exact(int b);

// Every record from 0 to obiects - 1 copied anew, where the store holds
// HOT_FROM records or more.
void hot_rebuild();

#endif

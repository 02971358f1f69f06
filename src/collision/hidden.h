// The squares found hidden during one pass of marks from the top, by class:
// the quick test of colision_mark_hidden reads only the square's tile
// columns (a class of x) and tile rows (a class of y), and a square hidden
// stays hidden for the rest of the pass, since painting beneath only adds
// coverage. So once a class pair is found hidden, every later square of the
// pair is hidden by one bit, without the tiles.
//
// The classes are looked up by a crate's whole x and y as 16-bit numbers
// (the packed copy's spots), so that the lookup needs no bounds.
//
// Owned by its callers: one HiddenClasses for a pass, set before the bands
// start and only read while they run, and one HiddenKnown to a band.
#ifndef TARVELLO_HIDDEN_H
#define TARVELLO_HIDDEN_H

#include <stdint.h>

#include <algorithm>

#include "collision/colmap.h"

enum {
    HIDDEN_X_CLASSES = 256,
    HIDDEN_Y_CLASSES = 512,
    // The class of x = -32768, which no square is ever known by: the packed
    // copy's mark for a record it does not hold.
    HIDDEN_NEVER = HIDDEN_X_CLASSES - 1,
};

struct HiddenClasses {
    // False when the tables cannot serve (mark_tiles not valid, or more
    // classes than there is room for): nothing is known then.
    bool valid;
    // By x and y as unsigned 16-bit numbers: the class of x, and the class
    // of y times HIDDEN_X_CLASSES; a bit's number is their sum.
    uint16_t x_class[65536];
    uint32_t y_class[65536];
    // Each y class's first table entry (every entry of a class has the same
    // tile rows), and every tile column any square touches.
    uint16_t y_entry[HIDDEN_Y_CLASSES];
    unsigned y_classes;
    uint64_t any_cols;
    // The tiles they were taken from: while the view stands still each
    // pass's tiles are the same, and so are the classes.
    bool taken;
    MarkTiles from;
};

struct HiddenKnown {
    uint64_t bits[HIDDEN_X_CLASSES * HIDDEN_Y_CLASSES / 64];
};

// Exact positions found wholly covered during the pass, by mark_tiles'
// column and row (clamped as colision_mark_hidden clamps them: every
// position clamped to the last column or row lies off the map): a square at
// a map edge is often not hidden by whole tiles, and the same point comes
// again lower in a deep crowd.
struct HiddenCovered {
    uint64_t bits[(MARK_COLS * MARK_ROWS + 63) / 64];
};

inline unsigned hidden_position(int x, int y)
{
    unsigned cx = std::min((unsigned)x - (unsigned)mark_tiles.xbase, (unsigned)MARK_COLS - 1);
    unsigned cy = std::min((unsigned)y - (unsigned)mark_tiles.ybase, (unsigned)MARK_ROWS - 1);
    return cy * MARK_COLS + cx;
}

// colision_mark_covered(band, x, y), remembered when it holds.
inline bool hidden_covered(HiddenCovered &c, int band, int x, int y)
{
    unsigned at = hidden_position(x, y);
    uint64_t bit = (uint64_t)1 << (at % 64);
    if (c.bits[at / 64] & bit)
        return true;
    if (!colision_mark_covered(band, x, y))
        return false;
    c.bits[at / 64] |= bit;
    return true;
}

// The classes taken from mark_tiles as it stands.
void hidden_classes_start(HiddenClasses &c);

// Everything forgotten.
void hidden_known_clear(HiddenKnown &k);
// Known from the start of a band's pass: every class of y whose tile rows
// are wholly covered in `tiles`, with every class of x a square is known by.
// On two bands, the other band's rows are covered from the start, and half
// the classes would otherwise be learnt one square at a time.
void hidden_known_seed(HiddenKnown &k, const HiddenClasses &c, const uint64_t *tiles);
void hidden_covered_clear(HiddenCovered &c);

inline unsigned hidden_bit(const HiddenClasses &c, int16_t x, int16_t y)
{
    return c.y_class[(uint16_t)y] + c.x_class[(uint16_t)x];
}

inline bool hidden_known(const HiddenKnown &k, unsigned bit)
{
    return (k.bits[bit / 64] >> (bit % 64)) & 1;
}

// colision_mark_hidden for the square of a crate at (x, y), which x > -32768
// and y lie within 16 bits; remembered when it holds.
inline bool hidden_learn(HiddenKnown &k, const HiddenClasses &c, const uint64_t *tiles, int16_t x,
                         int16_t y)
{
    if (!colision_mark_hidden(tiles, x, y))
        return false;
    unsigned bit = hidden_bit(c, x, y);
    k.bits[bit / 64] |= (uint64_t)1 << (bit % 64);
    return true;
}

#endif

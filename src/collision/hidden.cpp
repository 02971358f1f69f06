// The classes of hidden squares.
#include "collision/hidden.h"

#include <string.h>

// Classes for every 16-bit v, from the table entry (v - base, clamped as
// colision_mark_hidden clamps it) and whether two neighbouring entries are
// the same; false when more than `most` are needed.
template <class Same, class Put>
static bool classes(int base, unsigned entries, unsigned most, Same same, Put put)
{
    // Neighbouring entries alike share a class; the same tiles met again
    // farther on get a class of their own, which is only less sharing.
    static uint16_t of_entry[MARK_COLS > MARK_ROWS ? MARK_COLS : MARK_ROWS];
    unsigned k = 0;
    for (unsigned e = 0; e < entries; e++) {
        if (e > 0 && !same(e - 1, e))
            k++;
        if (k >= most)
            return false;
        of_entry[e] = (uint16_t)k;
    }
    for (int v = -32768; v < 32768; v++)
        put((uint16_t)v, of_entry[std::min((unsigned)v - (unsigned)base, entries - 1)]);
    return true;
}

void hidden_classes_start(HiddenClasses &c)
{
    c.valid = false;
    if (!mark_tiles.valid)
        return;
    const MarkTiles &m = mark_tiles;
    bool x_ok = classes(
        m.xbase, MARK_COLS, HIDDEN_NEVER, [&](unsigned a, unsigned b) { return m.cols[a] == m.cols[b]; },
        [&](uint16_t v, uint16_t k) { c.x_class[v] = k; });
    bool y_ok = classes(
        m.ybase, MARK_ROWS, HIDDEN_Y_CLASSES,
        [&](unsigned a, unsigned b) { return memcmp(m.rows[a], m.rows[b], 3) == 0; },
        [&](uint16_t v, uint16_t k) { c.y_class[v] = (uint32_t)k * HIDDEN_X_CLASSES; });
    c.x_class[(uint16_t)-32768] = HIDDEN_NEVER;
    c.valid = x_ok && y_ok;
}

void hidden_known_clear(HiddenKnown &k)
{
    memset(k.bits, 0, sizeof k.bits);
}

void hidden_covered_clear(HiddenCovered &c)
{
    memset(c.bits, 0, sizeof c.bits);
}

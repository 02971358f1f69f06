// The classes of hidden squares.
#include "collision/hidden.h"

#include <string.h>

// Classes for every 16-bit v, from the table entry (v - base, clamped as
// colision_mark_hidden clamps it) and whether two neighbouring entries are
// the same; false when more than `most` are needed. Each class's first entry
// goes to `first`, when given, and the number of classes to `count`.
template <class Same, class Fill, class Put>
static bool classes(int base, unsigned entries, unsigned most, Same same, Fill fill, Put put,
                    uint16_t *first = nullptr, unsigned *count = nullptr)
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
        if (first && (e == 0 || of_entry[e - 1] != k))
            first[k] = (uint16_t)e;
        of_entry[e] = (uint16_t)k;
    }
    if (count)
        *count = k + 1;
    // Every v outside [base, base + entries) is clamped to the last entry.
    fill(of_entry[entries - 1]);
    for (unsigned e = 0; e < entries; e++) {
        long v = (long)base + e;
        if (v >= -32768 && v < 32768)
            put((uint16_t)v, of_entry[e]);
    }
    return true;
}

static bool same_tiles(const MarkTiles &a, const MarkTiles &b)
{
    return a.valid == b.valid && a.xbase == b.xbase && a.ybase == b.ybase &&
           memcmp(a.cols, b.cols, sizeof a.cols) == 0 && memcmp(a.rows, b.rows, sizeof a.rows) == 0;
}

void hidden_classes_start(HiddenClasses &c)
{
    const MarkTiles &m = mark_tiles;
    if (c.taken && same_tiles(c.from, m))
        return;
    c.taken = true;
    c.from = m;
    c.valid = false;
    if (!m.valid)
        return;
    bool x_ok = classes(
        m.xbase, MARK_COLS, HIDDEN_NEVER, [&](unsigned a, unsigned b) { return m.cols[a] == m.cols[b]; },
        [&](uint16_t k) { std::fill_n(c.x_class, 65536, k); }, [&](uint16_t v, uint16_t k) { c.x_class[v] = k; });
    bool y_ok = classes(
        m.ybase, MARK_ROWS, HIDDEN_Y_CLASSES,
        [&](unsigned a, unsigned b) { return memcmp(m.rows[a], m.rows[b], 3) == 0; },
        [&](uint16_t k) { std::fill_n(c.y_class, 65536, (uint32_t)k * HIDDEN_X_CLASSES); },
        [&](uint16_t v, uint16_t k) { c.y_class[v] = (uint32_t)k * HIDDEN_X_CLASSES; }, c.y_entry,
        &c.y_classes);
    c.any_cols = 0;
    for (unsigned e = 0; e < MARK_COLS; e++)
        c.any_cols |= m.cols[e];
    c.x_class[(uint16_t)-32768] = HIDDEN_NEVER;
    c.valid = x_ok && y_ok;
}

void hidden_known_clear(HiddenKnown &k)
{
    memset(k.bits, 0, sizeof k.bits);
}

void hidden_known_seed(HiddenKnown &k, const HiddenClasses &c, const uint64_t *tiles)
{
    static_assert(HIDDEN_X_CLASSES == 256 && HIDDEN_NEVER == 255, "a class of y is four words");
    for (unsigned y = 0; y < c.y_classes; y++) {
        const unsigned char *t = mark_tiles.rows[c.y_entry[y]];
        uint64_t covered = tiles[t[0]] & tiles[t[1]] & tiles[t[2]];
        if ((covered & c.any_cols) != c.any_cols)
            continue;
        // Every class of x but the one no square is known by.
        uint64_t *w = k.bits + y * HIDDEN_X_CLASSES / 64;
        w[0] = w[1] = w[2] = ~0ull;
        w[3] = ~0ull >> 1;
    }
}

void hidden_covered_clear(HiddenCovered &c)
{
    memset(c.bits, 0, sizeof c.bits);
}

// The index of positions. Cells are hashed into a fixed table of buckets,
// each an intrusive doubly linked list through two arrays of the store's
// size; a third keeps each record's bucket. Links hold index + 1, so zeroed
// memory is an empty index. A bucket can hold several cells: whatever is
// gathered from it is filtered by the record's own position.
#include "instances/index.h"

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <cmath>

#include "instances/store.h"
#include "memory/reserve.h"

enum {
    CELL_SHIFT = 8,
    BUCKET_BITS = 20,
    BUCKETS = 1 << BUCKET_BITS,
    // Most cells one gather may span (the map's area spans at most 5 x 5).
    AREA_CELLS = 36,
    // Indices lie below 2^24: two radix passes of 12 bits.
    RADIX_BITS = 12,
};

// Far-out coordinates are clamped into the outermost cells and NaN into the
// lowest, so that every float has a cell and cells keep the coordinates'
// order.
static const double CELL_LIMIT = 68719476736.0; // 2^36
static int cell_of(double v)
{
    if (v >= CELL_LIMIT)
        return 1 << 28;
    if (!(v >= -CELL_LIMIT))
        return -(1 << 28) - 1;
    return (int)std::floor(v / (1 << CELL_SHIFT));
}

static unsigned bucket_of_cell(int cx, int cy)
{
    uint32_t h = (uint32_t)cx * 0x9E3779B1u ^ (uint32_t)cy * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h & (BUCKETS - 1);
}

static unsigned bucket_of(float x, float y)
{
    return bucket_of_cell(cell_of(x), cell_of(y));
}

static int (&bucket_head)[BUCKETS] = reserved<int[BUCKETS]>();
static int (&bucket_count)[BUCKETS] = reserved<int[BUCKETS]>();
static int (&link_next)[MAX_INSTANCES] = reserved<int[MAX_INSTANCES]>();
static int (&link_prev)[MAX_INSTANCES] = reserved<int[MAX_INSTANCES]>();
// The bucket each filed record is in, whatever its fields say now.
static unsigned (&filed_bucket)[MAX_INSTANCES] = reserved<unsigned[MAX_INSTANCES]>();
static int filed = 0;

static void link_in(int i, unsigned b)
{
    int head = bucket_head[b];
    link_prev[i] = 0;
    link_next[i] = head;
    if (head)
        link_prev[head - 1] = i + 1;
    bucket_head[b] = i + 1;
    bucket_count[b]++;
    filed_bucket[i] = b;
}

static void link_out(int i)
{
    int prev = link_prev[i], next = link_next[i];
    if (prev)
        link_next[prev - 1] = next;
    else
        bucket_head[filed_bucket[i]] = next;
    if (next)
        link_prev[next - 1] = prev;
    bucket_count[filed_bucket[i]]--;
}

// Records already in the right bucket stay where they are, unless the store
// has shrunk to less than half, which starts the index afresh.
void index_rebuild()
{
    int n = std::max(0, std::min(obiects, (int)MAX_INSTANCES));
    if (n < filed / 2) {
        // Only the buckets that hold a record are emptied: clearing the
        // whole table would bring in its pages that no record has used.
        for (int i = 0; i < filed; i++) {
            bucket_head[filed_bucket[i]] = 0;
            bucket_count[filed_bucket[i]] = 0;
        }
        filed = 0;
    }
    for (int i = n; i < filed; i++)
        link_out(i);
    for (int i = 0; i < n; i++) {
        unsigned b = bucket_of(obj[i].x, obj[i].y);
        if (i < filed) {
            if (filed_bucket[i] == b)
                continue;
            link_out(i);
        }
        link_in(i, b);
    }
    filed = n;
}

int index_filed()
{
    return filed;
}

void index_file(int i)
{
    if (i != filed)
        index_rebuild();
    if (i != filed)
        return;
    link_in(i, bucket_of(obj[i].x, obj[i].y));
    filed = i + 1;
}

void index_refile(int i)
{
    if (i < 0 || i >= filed)
        return;
    unsigned b = bucket_of(obj[i].x, obj[i].y);
    if (b == filed_bucket[i])
        return;
    link_out(i);
    link_in(i, b);
}

static int (&sort_tmp)[MAX_INSTANCES] = reserved<int[MAX_INSTANCES]>();

void index_sort(int *a, int n)
{
    if (n <= 48) {
        for (int i = 1; i < n; i++) {
            int v = a[i], j = i;
            for (; j > 0 && a[j - 1] > v; j--)
                a[j] = a[j - 1];
            a[j] = v;
        }
        return;
    }
    static int count[1 << RADIX_BITS];
    int *from = a, *to = sort_tmp;
    for (int shift = 0; shift < 2 * RADIX_BITS; shift += RADIX_BITS) {
        memset(count, 0, sizeof count);
        for (int i = 0; i < n; i++)
            count[(from[i] >> shift) & ((1 << RADIX_BITS) - 1)]++;
        int sum = 0;
        for (int d = 0; d < (1 << RADIX_BITS); d++) {
            int c = count[d];
            count[d] = sum;
            sum += c;
        }
        for (int i = 0; i < n; i++)
            to[count[(from[i] >> shift) & ((1 << RADIX_BITS) - 1)]++] = from[i];
        std::swap(from, to);
    }
}

// The buckets of the cells that cover [x0, x1] x [y0, y1], each once; false
// when there are more cells than a gather takes.
static bool area_buckets(double x0, double x1, double y0, double y1, unsigned *area, int *buckets)
{
    int cx0 = cell_of(x0), cx1 = cell_of(x1), cy0 = cell_of(y0), cy1 = cell_of(y1);
    if ((int64_t)(cx1 - cx0 + 1) * (cy1 - cy0 + 1) > AREA_CELLS)
        return false;
    *buckets = 0;
    for (int cx = cx0; cx <= cx1; cx++) {
        for (int cy = cy0; cy <= cy1; cy++) {
            unsigned b = bucket_of_cell(cx, cy);
            if (std::find(area, area + *buckets, b) == area + *buckets)
                area[(*buckets)++] = b;
        }
    }
    return true;
}

int index_candidates(double x0, double x1, double y0, double y1)
{
    unsigned area[AREA_CELLS];
    int buckets;
    if (!area_buckets(x0, x1, y0, y1, area, &buckets))
        return -1;
    int64_t n = 0;
    for (int a = 0; a < buckets; a++)
        n += bucket_count[area[a]];
    return (int)std::min<int64_t>(n, MAX_INSTANCES);
}

int index_gather(double x0, double x1, double y0, double y1, int from, int to, int *out, int cap)
{
    unsigned area[AREA_CELLS];
    int buckets;
    if (!area_buckets(x0, x1, y0, y1, area, &buckets))
        return -1;
    to = std::min(to, filed);
    int n = 0;
    for (int a = 0; a < buckets; a++) {
        for (int link = bucket_head[area[a]]; link; link = link_next[link - 1]) {
            int i = link - 1;
            if (i < from || i >= to)
                continue;
            double x = obj[i].x, y = obj[i].y;
            if (!(x >= x0 && x <= x1 && y >= y0 && y <= y1))
                continue;
            if (n == cap)
                return -1;
            out[n++] = i;
        }
    }
    index_sort(out, n);
    return n;
}

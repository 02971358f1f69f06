// Instance store and stepping, and the behaviour of each kind: the player,
// the crate and the bullet (a spent bullet only moves).
#include "instances.h"

#include <allegro.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <cmath>

#include "app.h"
#include "collision.h"
#include "geometry.h"
#include "particles.h"
#include "render.h"

Instance obj[MAX_INSTANCES];
int obiects = 0;
int last_created_id = 0;
bool tick_plain = false;

// False after a creation was refused because the store is full, so that the
// speeds meant for the refused record do not land on the one before it.
static bool last_create_taken = true;

// ---------------------------------------------------------------------------
// The index of positions. A record outside the culling area changes nothing in
// its step, and a crate whose square lies wholly outside the collision map
// paints nothing, so a tick only needs the records near the view. Records are
// filed by the 256 x 256 world cell their centre lies in; cells are hashed
// into a fixed table of buckets, each an intrusive doubly linked list through
// two arrays of the store's size; a third keeps each record's bucket. Links
// hold index + 1, so zeroed memory is an empty index. A bucket can hold
// several cells: whatever is gathered from it is filtered by the record's own
// position.

enum {
    CELL_SHIFT = 8,
    BUCKET_BITS = 20,
    BUCKETS = 1 << BUCKET_BITS,
    // Up to this many records a straight pass over the store costs no more
    // than the index.
    SMALL_STORE = 4096,
    // Most records one gathered pass holds; beyond it the pass goes straight.
    GATHER_CAP = 1 << 20,
    // Most cells one area may span (the map's area spans at most 5 x 5).
    AREA_CELLS = 36,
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

// The index is used only while the view lies this near the origin, where
// every sum with it stays exact in double and within int; farther out the
// loops go straight.
static const double VIEW_LIMIT = 1073741824.0; // 2^30
static bool view_indexable(float vx, float vy)
{
    return std::fabs(vx) < VIEW_LIMIT && std::fabs(vy) < VIEW_LIMIT;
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

static int bucket_head[BUCKETS];
static int link_next[MAX_INSTANCES];
static int link_prev[MAX_INSTANCES];
// The bucket each filed record is in, whatever its fields say now.
static unsigned filed_bucket[MAX_INSTANCES];
// Records 0 to indexed - 1 are filed; it equals obiects unless something wrote
// obiects directly.
static int indexed = 0;

static void file_record(int i, unsigned b)
{
    int head = bucket_head[b];
    link_prev[i] = 0;
    link_next[i] = head;
    if (head)
        link_prev[head - 1] = i + 1;
    bucket_head[b] = i + 1;
    filed_bucket[i] = b;
}

static void unfile_record(int i)
{
    int prev = link_prev[i], next = link_next[i];
    if (prev)
        link_next[prev - 1] = next;
    else
        bucket_head[filed_bucket[i]] = next;
    if (next)
        link_prev[next - 1] = prev;
}

// Files every record under its position as it stands. Records that are already
// in the right bucket stay where they are, unless the store has shrunk to
// less than half, which starts the index afresh.
void instances_reindex()
{
    int n = std::max(0, std::min(obiects, (int)MAX_INSTANCES));
    if (n < indexed / 2) {
        memset(bucket_head, 0, sizeof bucket_head);
        indexed = 0;
    }
    for (int i = n; i < indexed; i++)
        unfile_record(i);
    for (int i = 0; i < n; i++) {
        unsigned b = bucket_of(obj[i].x, obj[i].y);
        if (i < indexed) {
            if (filed_bucket[i] == b)
                continue;
            unfile_record(i);
        }
        file_record(i, b);
    }
    indexed = n;
}

static void index_current()
{
    if (indexed != obiects)
        instances_reindex();
}

// A record's step moved it from (x0, y0): refile it if its bucket changed.
static void refile(const Instance &r, float x0, float y0)
{
    uintptr_t offset = (uintptr_t)&r - (uintptr_t)obj;
    if (offset >= sizeof(Instance) * (uintptr_t)indexed)
        return; // not a filed record of the store
    if (r.x == x0 && r.y == y0)
        return;
    int i = (int)(offset / sizeof(Instance));
    unsigned b = bucket_of(r.x, r.y);
    if (b == filed_bucket[i])
        return;
    unfile_record(i);
    file_record(i, b);
}

// The buckets of the cells that cover [x0, x1] x [y0, y1], each once.
static unsigned area_bucket[AREA_CELLS];
static int area_buckets;

static bool collect_area(double x0, double x1, double y0, double y1)
{
    int cx0 = cell_of(x0), cx1 = cell_of(x1), cy0 = cell_of(y0), cy1 = cell_of(y1);
    if ((int64_t)(cx1 - cx0 + 1) * (cy1 - cy0 + 1) > AREA_CELLS)
        return false;
    area_buckets = 0;
    for (int cx = cx0; cx <= cx1; cx++) {
        for (int cy = cy0; cy <= cy1; cy++) {
            unsigned b = bucket_of_cell(cx, cy);
            if (std::find(area_bucket, area_bucket + area_buckets, b) == area_bucket + area_buckets)
                area_bucket[area_buckets++] = b;
        }
    }
    return true;
}

// Gathered record indices, and room for sorting them.
static int gathered[GATHER_CAP];
static int gathered_tmp[GATHER_CAP];

// Increasing order. Indices lie below 2^24: two radix passes of 12 bits.
static void sort_indices(int *a, int n)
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
    static int count[1 << 12];
    int *from = a, *to = gathered_tmp;
    for (int shift = 0; shift < 24; shift += 12) {
        memset(count, 0, sizeof count);
        for (int i = 0; i < n; i++)
            count[(from[i] >> shift) & 0xFFF]++;
        int sum = 0;
        for (int d = 0; d < (1 << 12); d++) {
            int c = count[d];
            count[d] = sum;
            sum += c;
        }
        for (int i = 0; i < n; i++)
            to[count[(from[i] >> shift) & 0xFFF]++] = from[i];
        std::swap(from, to);
    }
}

// ---------------------------------------------------------------------------
// Stepping.

// The centre lies inside the screen widened by 100 pixels on every side.
static bool in_culling_area(const Instance &r, float vx, float vy)
{
    return (double)r.x + 100 > (double)vx && (double)r.x - 100 < (double)vx + 800 &&
           (double)r.y + 100 > (double)vy && (double)r.y - 100 < (double)vy + 600;
}

// The records from index `from` up to `to` in the culling area of the view
// (vx, vy), gathered through the index in increasing order; -1 when the index
// cannot serve this view.
static int gather_steps(int from, int to, float vx, float vy)
{
    if (!view_indexable(vx, vy))
        return -1;
    if (!collect_area((double)vx - 101, (double)vx + 901, (double)vy - 101, (double)vy + 701))
        return -1;
    int n = 0;
    for (int a = 0; a < area_buckets; a++) {
        for (int link = bucket_head[area_bucket[a]]; link; link = link_next[link - 1]) {
            int i = link - 1;
            if (i < from || i >= to || !in_culling_area(obj[i], vx, vy))
                continue;
            if (n == GATHER_CAP)
                return -1;
            gathered[n++] = i;
        }
    }
    sort_indices(gathered, n);
    return n;
}

// ---------------------------------------------------------------------------
// Marking. A crate's square is fixed by its whole-number position and the
// view, and the higher index paints last; so of several crates on one whole
// point only the highest needs painting: it covers the others exactly.

static bool square_on_map(const Instance &r)
{
    int l, t, rr, b;
    return colision_mask_rect((int)r.x, (int)r.y, &l, &t, &rr, &b);
}

// Crates gathered into gathered[0, n) in increasing order: paint them, each
// whole point once, by its highest index.
static void paint_gathered(int n)
{
    enum { SEEN = 4096 };
    static struct {
        int x, y;
        unsigned pass;
    } seen[SEEN];
    static unsigned pass = 0;
    if (++pass == 0) {
        memset(seen, 0, sizeof seen);
        pass = 1;
    }
    for (int c = n - 1; c >= 0; c--) {
        const Instance &r = obj[gathered[c]];
        int x = (int)r.x, y = (int)r.y;
        unsigned slot = ((uint32_t)x * 0x9E3779B1u ^ (uint32_t)y * 0x85EBCA77u) >> 20;
        if (seen[slot].pass == pass && seen[slot].x == x && seen[slot].y == y) {
            gathered[c] = -1;
            continue;
        }
        seen[slot].x = x;
        seen[slot].y = y;
        seen[slot].pass = pass;
    }
    for (int c = 0; c < n; c++)
        if (gathered[c] >= 0)
            obj[gathered[c]].colmark();
}

// The crates whose squares reach the map, gathered through the index; -1 when
// the index cannot serve this view.
static int gather_marks()
{
    float vx = view_x, vy = view_y;
    if (!view_indexable(vx, vy))
        return -1;
    // A square reaches a map w pixels wide only from centres within
    // (view - 109, view + w - 92) across, and likewise down.
    if (!collect_area((double)vx - 110, (double)vx + colbitmap->w - 91, (double)vy - 110,
                      (double)vy + colbitmap->h - 91))
        return -1;
    int n = 0;
    for (int a = 0; a < area_buckets; a++) {
        for (int link = bucket_head[area_bucket[a]]; link; link = link_next[link - 1]) {
            const Instance &r = obj[link - 1];
            if (r.type != KIND_CRATE || !square_on_map(r))
                continue;
            if (n == GATHER_CAP)
                return -1;
            gathered[n++] = link - 1;
        }
    }
    sort_indices(gathered, n);
    return n;
}

void instance_create(int type, int x, int y)
{
    int n = obiects;
    if (n >= MAX_INSTANCES) {
        last_create_taken = false;
        return;
    }
    // Speeds and previous positions are kept: a push may have written them
    // before the record was created.
    obj[n].type = type;
    obj[n].x = (float)x;
    obj[n].y = (float)y;
    obj[n].id = n;
    if (indexed != n)
        instances_reindex();
    file_record(n, bucket_of(obj[n].x, obj[n].y));
    indexed = n + 1;
    last_created_id = n;
    obiects = n + 1;
    last_create_taken = true;
}

void instance_set_xspeed(float v)
{
    if (last_create_taken)
        obj[last_created_id].xspeed = v;
}

void instance_set_yspeed(float v)
{
    if (last_create_taken)
        obj[last_created_id].yspeed = v;
}

// Both loops read obiects anew before every visit, so a record created during
// the pass is visited in the same pass.
void instance_colision_mark()
{
    if (!tick_plain) {
        int n = -1;
        if (obiects <= SMALL_STORE) {
            n = 0;
            for (int i = 0; i < obiects; i++)
                if (obj[i].type == KIND_CRATE && square_on_map(obj[i]))
                    gathered[n++] = i;
        } else {
            index_current();
            n = gather_marks();
        }
        if (n >= 0) {
            paint_gathered(n);
            return;
        }
    }
    for (int i = 0; i < obiects; i++)
        obj[i].colmark();
}

// Records from i on, each in turn; records created meanwhile come last.
static void step_from(int i)
{
    for (; i < obiects; i++)
        obj[i].step();
}

// Only the records in the culling area are stepped, in increasing order. The
// view moves only in a step (the player's): then the records not yet visited
// are gathered again for the new view. Records created during the pass follow
// all older ones.
static void step_pass()
{
    if (tick_plain || obiects <= SMALL_STORE) {
        step_from(0);
        return;
    }
    index_current();
    int older = obiects;
    int next = 0;
    for (;;) {
        float vx = view_x, vy = view_y;
        int n = gather_steps(next, older, vx, vy);
        if (n < 0) {
            step_from(next);
            return;
        }
        int c = 0;
        for (; c < n; c++) {
            int i = gathered[c];
            obj[i].step();
            if (view_x != vx || view_y != vy) {
                next = i + 1;
                break;
            }
        }
        if (c == n)
            break;
    }
    step_from(older);
}

void instance_step()
{
    if (!tick_plain)
        repeat_draws_open();
    step_pass();
    repeat_draws_close();
}

void Instance::colmark()
{
    if (type == KIND_CRATE)
        Draw_colision_mask((int)x, (int)y, id);
}

static void player_step(Instance &self)
{
    view_pos((float)((double)self.x - 400), (float)((double)self.y - 300));

    if (key[KEY_A] && (double)self.xspeed - 1 >= -3)
        self.xspeed = self.xspeed - 1;
    if (key[KEY_D] && (double)self.xspeed + 1 <= 3)
        self.xspeed = self.xspeed + 1;
    if (!key[KEY_A] && !key[KEY_D])
        self.xspeed = (float)(self.xspeed * 0.8);

    if (key[KEY_W] && (double)self.yspeed - 1 >= -3)
        self.yspeed = self.yspeed - 1;
    if (key[KEY_S] && (double)self.yspeed + 1 <= 3)
        self.yspeed = self.yspeed + 1;
    if (!key[KEY_W] && !key[KEY_S])
        self.yspeed = (float)(self.yspeed * 0.8);

    self.direction = point_direction(self.x, self.y,
                                     (float)(mouse_x + (double)view_x),
                                     (float)(mouse_y + (double)view_y));

    if (mouse_lpm_press()) {
        instance_create(KIND_BULLET, (int)self.x, (int)self.y);
        instance_set_xspeed(lengthdir_x(23, self.direction));
        instance_set_yspeed(lengthdir_y(23, self.direction));
    }

    // The sprite turns 255 units per 360 degrees.
    Draw_player((int)self.x, (int)self.y, (int)((double)self.direction / 360 * 255));
    Draw_laser(self.x, self.y, self.direction, 800);
}

static void crate_step(Instance &self)
{
    self.xspeed = (float)(self.xspeed * 0.7);
    self.yspeed = (float)(self.yspeed * 0.7);

    // Probe the two corners on the side the crate moves toward, 8 pixels out;
    // its own mark reaches only 7, so it never finds itself.
    if (self.xspeed != 0) {
        double s = sign_x(self.xspeed);
        int px = (int)((double)self.x + 8 * s);
        int h = Get_colision_id(px, (int)((double)self.y - 8));
        if (h == 0)
            h = Get_colision_id(px, (int)((double)self.y + 8));
        if (h != 0) {
            obj[h].xspeed = self.xspeed / 2;
            self.xspeed = self.xspeed / 2;
            self.x = self.xprevious;
        }
    }
    if (self.yspeed != 0) {
        double s = sign_x(self.yspeed);
        int py = (int)((double)self.y + 8 * s);
        int h = Get_colision_id((int)((double)self.x - 8), py);
        if (h == 0)
            h = Get_colision_id((int)((double)self.x + 8), py);
        if (h != 0) {
            obj[h].yspeed = self.yspeed / 2;
            self.yspeed = self.yspeed / 2;
            self.y = self.yprevious;
        }
    }

    Draw_wall((int)self.x, (int)self.y, 0);
}

static void bullet_step(Instance &self)
{
    float dist = point_distance(self.xprevious, self.yprevious, self.x, self.y);
    float dir = point_direction(self.xprevious, self.yprevious, self.x, self.y);

    // Sample the path just flown, from the previous position on, 2 apart.
    for (int i = 0; dist > i; i += 2) {
        int py = (int)((double)lengthdir_y((float)i, dir) + (double)self.yprevious);
        int px = (int)((double)lengthdir_x((float)i, dir) + (double)self.xprevious);
        int h = Get_colision_id(px, py);
        if (h != 0) {
            obj[h].xspeed = obj[h].xspeed + lengthdir_x(3, dir);
            obj[h].yspeed = obj[h].yspeed + lengthdir_y(3, dir);
            self.type = KIND_SPENT_BULLET;
            // j * 180 goes to the sine as radians, which scatters the speeds.
            for (int j = 0; j < 20; j++)
                particle_create((int)self.x, (int)self.y,
                                (int)((double)dir - 180 - 10 + j),
                                (int)(std::sin((double)(j * 180)) * 5 + 12));
            break;
        }
    }

    if (self.type == KIND_BULLET)
        Draw_bullet((int)self.x, (int)self.y, (int)self.xprevious, (int)self.yprevious);
}

void Instance::step()
{
    // Cull against the view as it stands now. A culled record is frozen.
    if (!in_culling_area(*this, view_x, view_y))
        return;

    float x0 = x, y0 = y;
    xprevious = x;
    yprevious = y;
    x = x + xspeed;
    y = y + yspeed;

    switch (type) {
    case KIND_CRATE:
        crate_step(*this);
        break;
    case KIND_PLAYER:
        player_step(*this);
        break;
    case KIND_BULLET:
        bullet_step(*this);
        break;
    default:
        break;
    }
    refile(*this, x0, y0);
}

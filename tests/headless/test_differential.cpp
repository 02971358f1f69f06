// The usual way of running a tick against the straightforward one (tick_plain:
// both loops visit every record, every sprite is drawn by the general
// routines). Scripted random games played both ways: 20,000 ticks over more
// than 65,000 records spread far and wide, and a crowd of 100,000 crates in
// the view that the player walks and shoots through. After every tick the
// two results are compared record by record, bit by bit, and pixel by pixel
// on the screen and on the collision map.
#include "harness.h"
#include "../support/settings.h"

#include <allegro/internal/aintern.h>
#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app/lifecycle.h"
#include "app/mouse.h"
#include "tick.h"
#include "collision/colmap.h"
#include "collision/laser.h"
#include "instances/store.h"
#include "particles/particles.h"
#include "pixels/pixels.h"
#include "render/display.h"
#include "render/glow.h"
#include "render/sprites.h"
#include "render/view.h"
#include "worker/worker.h"

#ifdef TARVELLO_COVERAGE
extern "C" void __gcov_dump();
#endif

namespace {

uint32_t rng_state;

// Each game has a seed of its own; TARVELLO_DIFF_SEED, when set, seeds every
// game with its value instead, so that a failing game replays exactly:
//   TARVELLO_DIFF_SEED=1234 tarvello_headless_tests --gtest_filter='*Differential.*'
// Zero is refused with the rest: the generator would stay at zero. Empty is
// unset. A bad value stops the program before any test runs.
NumberSetting diff_seed_setting("TARVELLO_DIFF_SEED", 1, 4294967295L);

::testing::AssertionResult seed_game(uint32_t own, uint32_t *seed)
{
    *seed = (uint32_t)setting_value(diff_seed_setting, own);
    rng_state = *seed;
    return ::testing::AssertionSuccess();
}

// Named in every failure of a game.
std::string replay_line(uint32_t seed)
{
    return "seed " + std::to_string(seed) + " (TARVELLO_DIFF_SEED=" + std::to_string(seed) +
           " replays it)";
}

uint32_t rng_next() { return xorshift32(rng_state); }
int rng_range(int lo, int hi) { return lo + (int)(rng_next() % (uint32_t)(hi - lo + 1)); }
bool rng_chance(int one_in) { return rng_next() % (uint32_t)one_in == 0; }

// Everything a tick reads or writes, as one run left it after a tick.
enum {
    // The largest game fills the store.
    RECORDS_CAP = MAX_INSTANCES,
    SCREEN_PIXELS = 800 * 600,
    MAP_PIXELS = COLMAP_W * COLMAP_H,
};

struct Result {
    int count; // records 0 to count - 1
    int obiects, last_created_id, particles, speed, drawing_mode, blender_alpha;
    BLENDER_FUNC blender;
    float view_x, view_y;
    unsigned char lpm_last, lpm_pressed;
    bool exist[MAX_PARTICLES];
    Particle pool[MAX_PARTICLES];
    uint32_t screen[SCREEN_PIXELS];
    uint32_t map[MAP_PIXELS];
    Instance records[RECORDS_CAP];
};

void copy_pixels(BITMAP *bmp, uint32_t *out)
{
    for (int y = 0; y < bmp->h; y++)
        memcpy(out + (size_t)y * (size_t)bmp->w, bmp->line[y], sizeof(uint32_t) * (size_t)bmp->w);
}

// The map is taken just before the tick clears it.
Result *map_result = NULL;
void take_map() { copy_pixels(colbitmap, map_result->map); }

void take(Result &r, int count)
{
    r.count = count;
    memcpy(r.records, obj, sizeof(Instance) * (size_t)count);
    r.obiects = obiects;
    r.last_created_id = last_created_id;
    memcpy(r.pool, p, sizeof p);
    memcpy(r.exist, particle_exist, sizeof particle_exist);
    r.particles = particles;
    r.view_x = view_x;
    r.view_y = view_y;
    r.lpm_last = lpm_last;
    r.lpm_pressed = lpm_pressed;
    r.speed = speed;
    r.drawing_mode = _drawing_mode;
    r.blender_alpha = _blender_alpha;
    r.blender = _blender_func32;
    copy_pixels(screen, r.screen);
}

std::string describe(const Instance &r)
{
    std::ostringstream o;
    o << "{x " << r.x << ", y " << r.y << ", xprevious " << r.xprevious << ", yprevious "
      << r.yprevious << ", xspeed " << r.xspeed << ", yspeed " << r.yspeed << ", direction "
      << r.direction << ", id " << r.id << ", type " << r.type << "}";
    return o.str();
}

std::string pixel_difference(const char *what, const uint32_t *a, const uint32_t *b, int w,
                             int h)
{
    size_t n = (size_t)w * (size_t)h;
    if (memcmp(a, b, sizeof(uint32_t) * n) == 0)
        return "";
    size_t first = 0, differing = 0;
    while (a[first] == b[first])
        first++;
    for (size_t i = first; i < n; i++)
        differing += a[i] != b[i];
    std::ostringstream o;
    o << what << ": " << differing << " pixels differ, the first at (" << first % (size_t)w
      << ", " << first / (size_t)w << "): usual " << std::hex << a[first] << ", plain "
      << b[first];
    return o.str();
}

// The first difference between the two runs' results, or "" when they agree.
std::string difference(const Result &a, const Result &b)
{
    std::ostringstream o;
    if (a.count != b.count)
        return "the runs compared different ranges";
    for (int i = 0; i < a.count; i++) {
        if (memcmp(&a.records[i], &b.records[i], sizeof(Instance)) != 0) {
            o << "record " << i << ": usual " << describe(a.records[i]) << ", plain "
              << describe(b.records[i]);
            return o.str();
        }
    }
    if (a.obiects != b.obiects)
        o << "obiects " << a.obiects << " vs " << b.obiects;
    else if (a.last_created_id != b.last_created_id)
        o << "last_created_id " << a.last_created_id << " vs " << b.last_created_id;
    else if (memcmp(a.pool, b.pool, sizeof a.pool) != 0 ||
             memcmp(a.exist, b.exist, sizeof a.exist) != 0 || a.particles != b.particles)
        o << "particle pool (particles " << a.particles << " vs " << b.particles << ")";
    else if (memcmp(&a.view_x, &b.view_x, sizeof(float)) != 0 ||
             memcmp(&a.view_y, &b.view_y, sizeof(float)) != 0)
        o << "view (" << a.view_x << ", " << a.view_y << ") vs (" << b.view_x << ", "
          << b.view_y << ")";
    else if (a.lpm_last != b.lpm_last || a.lpm_pressed != b.lpm_pressed)
        o << "press detector";
    else if (a.speed != b.speed)
        o << "speed " << a.speed << " vs " << b.speed;
    else if (a.drawing_mode != b.drawing_mode || a.blender_alpha != b.blender_alpha ||
             a.blender != b.blender)
        o << "drawing mode";
    if (!o.str().empty())
        return o.str();
    std::string d = pixel_difference("screen", a.screen, b.screen, 800, 600);
    if (d.empty())
        d = pixel_difference("collision map", a.map, b.map, COLMAP_W, COLMAP_H);
    return d;
}

// One tick's input, decided before the tick and given to both runs.
struct Input {
    bool w, a, s, d, b, f;
    int mx, my, button;
};

void apply(const Input &in)
{
    key[KEY_W] = in.w;
    key[KEY_A] = in.a;
    key[KEY_S] = in.s;
    key[KEY_D] = in.d;
    key[KEY_B] = in.b;
    key[KEY_F] = in.f;
    mouse_x = in.mx;
    mouse_y = in.my;
    mouse_b = in.button;
}

// Walks in spells of random keys, turned home when far out; the pointer
// drifts and jumps; presses come one to a few ticks long; B comes in bursts,
// mostly under a still pointer (stacks of crates); F now and then.
struct Script {
    Input in = {false, false, false, false, false, false, 400, 300, 0};
    int walk_left = 0, button_left = 0, b_left = 0, f_left = 0;

    Input next(float px, float py)
    {
        if (--walk_left <= 0) {
            walk_left = rng_range(10, 120);
            in.w = rng_chance(3);
            in.s = rng_chance(3);
            in.a = rng_chance(3);
            in.d = rng_chance(3);
            if (px > 1500)
                in.a = true, in.d = false;
            if (px < -1100)
                in.d = true, in.a = false;
            if (py > 1300)
                in.w = true, in.s = false;
            if (py < -900)
                in.s = true, in.w = false;
        }
        if (--button_left <= 0) {
            in.button = in.button ? 0 : 1;
            button_left = in.button ? rng_range(1, 3) : rng_range(3, 40);
        }
        if (b_left > 0) {
            b_left--;
        } else if (rng_chance(250)) {
            // The player stands, so that crates pile up under a still pointer.
            b_left = rng_range(8, 40);
            in.w = in.a = in.s = in.d = false;
            walk_left = b_left + rng_range(0, 20);
        }
        in.b = b_left > 0;
        if (f_left > 0)
            f_left--;
        else if (rng_chance(150))
            f_left = rng_range(1, 20);
        in.f = f_left > 0;
        if (!in.b || rng_chance(4)) {
            if (rng_chance(25)) {
                in.mx = rng_range(0, 799);
                in.my = rng_range(0, 599);
            } else {
                in.mx = std::min(799, std::max(0, in.mx + rng_range(-9, 9)));
                in.my = std::min(599, std::max(0, in.my + rng_range(-9, 9)));
            }
        }
        return in;
    }
};

float speed_value() { return (float)rng_range(-12, 12) / 4; }

// 65,000 records: crates and bullets, spent and flying, where the
// player roams, stacks on single points (some on cell corners), crates along
// the index's cell borders and across negative coordinates, and most of the
// store far away. B bursts carry the store past index 65280.
void build_world()
{
    create_opening_scene();
    for (int i = 0; i < 1200; i++)
        instance_create(KIND_CRATE, rng_range(-1200, 1600), rng_range(-1000, 1400));
    const int stacks[][2] = {{600, 250}, {-300, 800}, {1024, 512}, {256, -256}, {0, 0}};
    for (const auto &s : stacks)
        for (int i = 0; i < 60; i++)
            instance_create(KIND_CRATE, s[0], s[1]);
    for (int k = -4; k <= 6; k++) {
        for (int i = 0; i < 40; i++) {
            instance_create(KIND_CRATE, 256 * k + rng_range(-1, 1), rng_range(-1000, 1400));
            instance_create(KIND_CRATE, rng_range(-1200, 1600), 256 * k + rng_range(-1, 1));
        }
    }
    for (int i = 0; i < 1500; i++) {
        instance_create(KIND_SPENT_BULLET, rng_range(-1200, 1600), rng_range(-1000, 1400));
        instance_set_xspeed(speed_value());
        instance_set_yspeed(speed_value());
    }
    for (int i = 0; i < 300; i++) {
        instance_create(KIND_BULLET, rng_range(-1200, 1600), rng_range(-1000, 1400));
        instance_set_xspeed(speed_value() * 6);
        instance_set_yspeed(speed_value() * 6);
    }
    while (obiects < 65000) {
        int x = rng_range(-60000, 60000), y = rng_range(-60000, 60000);
        instance_create(rng_chance(2) ? KIND_CRATE : KIND_SPENT_BULLET, x, y);
        instance_set_xspeed(speed_value());
    }
}

// A crowd: 100,000 crates over the first view, a few thousand of them sliding,
// and bullets in flight among them.
void build_crowd()
{
    create_opening_scene();
    for (int i = 0; i < 100000; i++)
        instance_create(KIND_CRATE, rng_range(-200, 599), rng_range(-100, 499));
    for (int i = 0; i < 3000; i++) {
        instance_create(KIND_CRATE, rng_range(-200, 599), rng_range(-100, 499));
        instance_set_xspeed(speed_value());
        instance_set_yspeed(speed_value());
    }
    for (int i = 0; i < 50; i++) {
        instance_create(KIND_BULLET, rng_range(-200, 599), rng_range(-100, 499));
        instance_set_xspeed(speed_value() * 6);
        instance_set_yspeed(speed_value() * 6);
    }
}

// A shallow crowd, as crowd_10k: 10,000 crates over the first view, piles
// three to five deep, so that sprites and squares are drawn in order; a few
// hundred sliding, bullets among them.
void build_shallow_crowd()
{
    create_opening_scene();
    for (int i = 0; i < 10000; i++)
        instance_create(KIND_CRATE, rng_range(-200, 599), rng_range(-100, 499));
    for (int i = 0; i < 300; i++) {
        instance_create(KIND_CRATE, rng_range(-200, 599), rng_range(-100, 499));
        instance_set_xspeed(speed_value());
        instance_set_yspeed(speed_value());
    }
    for (int i = 0; i < 20; i++) {
        instance_create(KIND_BULLET, rng_range(-200, 599), rng_range(-100, 499));
        instance_set_xspeed(speed_value() * 6);
        instance_set_yspeed(speed_value() * 6);
    }
}

// In the crowd: the player walks through it in spells, the pointer sweeps and
// jumps, a click comes every few ticks (chains of pushes), F and B now and
// then.
struct CrowdScript {
    Input in = {false, false, false, false, false, false, 400, 300, 0};
    int walk_left = 0;

    Input next(float px, float py)
    {
        if (--walk_left <= 0) {
            walk_left = rng_range(10, 40);
            in.w = rng_chance(3);
            in.s = rng_chance(3);
            in.a = rng_chance(3);
            in.d = rng_chance(3);
            // Keep within the crowd.
            if (px > 500)
                in.a = true, in.d = false;
            if (px < -100)
                in.d = true, in.a = false;
            if (py > 400)
                in.w = true, in.s = false;
            if (py < 0)
                in.s = true, in.w = false;
        }
        in.button = rng_chance(3) ? 1 : 0;
        in.f = rng_chance(8);
        in.b = rng_chance(6);
        if (rng_chance(10)) {
            in.mx = rng_range(0, 799);
            in.my = rng_range(0, 599);
        } else {
            in.mx = std::min(799, std::max(0, in.mx + rng_range(-30, 30)));
            in.my = std::min(599, std::max(0, in.my + rng_range(-30, 30)));
        }
        return in;
    }
};

// A crowd of 32,000 crates over the first view, a second player among them,
// 200,000 records far away (six times the crowd and more), and 50,000 crates
// stacked on 25 points 1,300 pixels to the right: enough there that a pass
// near them goes straight through the store, where near the crowd it gathers,
// and beyond them, in the empty field, it gathers a few.
enum { NEAR_CROWD = 32000, FAR_RECORDS = 200000, CLUSTER_X = 1450, CLUSTER_POINT = 2000 };

void build_crowd_among_far_records()
{
    create_opening_scene();
    for (int i = 0; i < NEAR_CROWD; i++) {
        // Halfway through, a second player: its sprite and laser and the
        // view it sets come in the middle of the pass.
        if (i == NEAR_CROWD / 2)
            instance_create(KIND_PLAYER, 230, 215);
        instance_create(KIND_CRATE, rng_range(-200, 599), rng_range(-100, 499));
        if (rng_chance(20)) {
            instance_set_xspeed(speed_value());
            instance_set_yspeed(speed_value());
        }
    }
    for (int i = 0; i < FAR_RECORDS; i++) {
        int x = rng_range(-60000, 60000), y = rng_range(-60000, 60000);
        instance_create(rng_chance(2) ? KIND_CRATE : KIND_SPENT_BULLET, x, y);
        instance_set_xspeed(speed_value());
    }
    for (int k = 0; k < 25 * CLUSTER_POINT; k++)
        instance_create(KIND_CRATE, CLUSTER_X + 50 * (k % 5), 80 + 50 * (k / 5 % 5));
}

// Stands in the crowd for a second, walks right to the stacks, stands there
// for a second and walks on into the empty field beyond them; the pointer
// drifts and jumps, clicks come often, F and B now and then.
// Where the stacks' cells have left the area a pass looks at.
enum { BEYOND_X = CLUSTER_X + 950 };

struct AcrossScript {
    Input in = {false, false, false, false, false, false, 400, 300, 0};
    int t = 0, at_stacks = 0;

    Input next(float px, float)
    {
        if (px >= CLUSTER_X + 150)
            at_stacks++;
        in.d = t >= 60 && (px < CLUSTER_X + 150 || (at_stacks > 60 && px < BEYOND_X));
        in.button = rng_chance(4);
        in.f = rng_chance(10);
        in.b = rng_chance(12);
        if (rng_chance(10)) {
            in.mx = rng_range(0, 799);
            in.my = rng_range(0, 599);
        } else {
            in.mx = std::min(799, std::max(0, in.mx + rng_range(-30, 30)));
            in.my = std::min(599, std::max(0, in.my + rng_range(-30, 30)));
        }
        t++;
        return in;
    }
};

// More crates in the view than a run's batch holds.
void build_overflowing_crowd()
{
    create_opening_scene();
    for (int i = 0; i < PIX_BATCH_CAP + 5000; i++)
        instance_create(KIND_CRATE, rng_range(-200, 599), rng_range(-100, 499));
}

// Resting crowds: `crates` crates over the first view that rest after their
// first step, with `movers` sliding crates created before them (they wake
// crates ahead of them in the pass) and as many after them (they wake crates
// already visited), and bullets among them. With `moving_share` the first
// that many of every hundred crowd crates slide too; with `second_player` a
// player in the middle of the store moves the view halfway through the pass.
void build_resting_crowd(int crates, int movers, int moving_share, bool second_player)
{
    create_opening_scene();
    auto mover = [](int speed_scale) {
        instance_create(KIND_CRATE, rng_range(-200, 599), rng_range(-100, 499));
        instance_set_xspeed(speed_value() * (float)speed_scale);
        instance_set_yspeed(speed_value() * (float)speed_scale);
    };
    for (int i = 0; i < movers; i++)
        mover(2);
    for (int i = 0; i < crates; i++) {
        if (second_player && i == crates / 2)
            instance_create(KIND_PLAYER, rng_range(0, 399), rng_range(0, 299));
        if (i % 100 < moving_share) {
            mover(1);
            continue;
        }
        instance_create(KIND_CRATE, rng_range(-200, 599), rng_range(-100, 499));
    }
    for (int i = 0; i < movers; i++)
        mover(2);
    for (int i = 0; i < 20; i++) {
        instance_create(KIND_BULLET, rng_range(-200, 599), rng_range(-100, 499));
        instance_set_xspeed(speed_value() * 6);
        instance_set_yspeed(speed_value() * 6);
    }
}

// The player stands (or walks, with `walking`) while the pointer circles and
// clicks often; with `creating`, B is held over the crowd.
template <bool walking, bool creating>
struct RestScript {
    int t = 0;
    Input next(float, float)
    {
        Input in = {false, false, false, false, creating, false, 400, 300, 0};
        int side = (t / 15) % 4;
        in.d = walking && side == 0;
        in.s = walking && side == 1;
        in.a = walking && side == 2;
        in.w = walking && side == 3;
        in.mx = 400 + (int)(300 * cos(t / 7.0));
        in.my = 300 + (int)(220 * sin(t / 7.0));
        in.button = t % 3 == 0;
        in.f = t % 11 == 0;
        t++;
        return in;
    }
};

// ---------------------------------------------------------------------------
// The drawing routines one at a time, on small bitmaps where every placement
// across every edge and corner can be tried: drawn the usual way and the plain
// way from the same pixels, they must leave the same pixels.

class BothWays : public World {
protected:
    BITMAP *saved_bufor = bufor, *saved_map = colbitmap, *saved_wall = wall, *saved_grass = grass;
    std::vector<BITMAP *> made;

    BITMAP *make(int w, int h)
    {
        made.push_back(create_bitmap(w, h));
        return made.back();
    }

    void TearDown() override
    {
        tick_plain = false;
        pix_run_close();
        bufor = saved_bufor;
        colbitmap = saved_map;
        wall = saved_wall;
        grass = saved_grass;
        for (BITMAP *b : made)
            destroy_bitmap(b);
        solid_mode();
        set_trans_blender(0, 0, 0, 255);
    }
};

// Noise with the top byte clear, as in every pixel the game draws; every
// `mask_every`-th pixel (when non-zero) is the mask colour.
void fill_noise(BITMAP *bmp, uint32_t seed, int mask_every = 0)
{
    uint32_t saved = rng_state;
    rng_state = seed;
    for (int y = 0; y < bmp->h; y++) {
        for (int x = 0; x < bmp->w; x++) {
            uint32_t c = rng_next() & 0xFFFFFFu;
            if (mask_every && (x * 7 + y * 3) % mask_every == 0)
                c = (uint32_t)bitmap_mask_color(bmp);
            ((uint32_t *)bmp->line[y])[x] = c;
        }
    }
    rng_state = saved;
}

struct BothWaysResult {
    std::string difference; // "" when the two ways agree
    bool changed;           // whether the drawing changed any pixel
};

// draw() run the usual way and then the plain way, each from the pixels that
// `bmp` holds now.
template <class Draw>
BothWaysResult both_ways(BITMAP *bmp, Draw draw)
{
    size_t n = (size_t)bmp->w * (size_t)bmp->h;
    std::vector<uint32_t> start(n), usual(n), plain(n);
    copy_pixels(bmp, start.data());
    tick_plain = false;
    draw();
    copy_pixels(bmp, usual.data());
    for (int y = 0; y < bmp->h; y++)
        memcpy(bmp->line[y], &start[(size_t)y * (size_t)bmp->w], sizeof(uint32_t) * (size_t)bmp->w);
    tick_plain = true;
    draw();
    tick_plain = false;
    copy_pixels(bmp, plain.data());
    return {pixel_difference("pixels", usual.data(), plain.data(), bmp->w, bmp->h), usual != start};
}

TEST_F(BothWays, CrateSpritesMatchRotateSpriteAcrossEveryEdge)
{
    BITMAP *masked = make(16, 16), *odd = make(15, 13);
    fill_noise(masked, 11, 5);
    fill_noise(odd, 12, 4);
    struct Sprite {
        const char *name;
        BITMAP *bmp;
    } sprites[] = {{"wall.bmp", saved_wall}, {"16 x 16 with mask pixels", masked},
                   {"15 x 13 with mask pixels", odd}, {"player.bmp", player}};
    bufor = make(64, 48);
    for (const Sprite &sp : sprites) {
        SCOPED_TRACE(sp.name);
        wall = sp.bmp;
        for (bool clipped : {false, true}) {
            if (clipped)
                set_clip_rect(bufor, 5, 3, 50, 40);
            else
                set_clip_rect(bufor, 0, 0, bufor->w - 1, bufor->h - 1);
            for (int i = 0; i < 2; i++) {
                bool translucent = i == 1;
                if (translucent) {
                    drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
                    set_trans_blender(0, 0, 0, 15);
                } else {
                    solid_mode();
                }
                int changed = 0;
                // World point (x, y) puts the sprite's corner at (x - 8, y - 8).
                for (int y = -sp.bmp->h + 6; y <= bufor->h + 10; y++) {
                    for (int x = -sp.bmp->w + 6; x <= bufor->w + 10; x++) {
                        fill_noise(bufor, (uint32_t)(x * 977 + y));
                        BothWaysResult r = both_ways(bufor, [&] { Draw_wall(x, y, 0); });
                        ASSERT_EQ(r.difference, "") << "at (" << x << ", " << y << ")"
                                                    << (clipped ? ", clipped" : "")
                                                    << (translucent ? ", translucent" : "");
                        changed += r.changed;
                    }
                }
                EXPECT_GT(changed, 1000);
            }
        }
    }
}

TEST_F(BothWays, ARepeatedCrateIsSkippedOnlyWhileNothingElseWasDrawn)
{
    // Each drawing crosses the crate at (100, 100); the crate drawn again right
    // after it must cover it again.
    struct Between {
        const char *name;
        void (*draw)();
    } betweens[] = {
        {"nothing", [] {}},
        {"another crate", [] { Draw_wall(104, 97, 0); }},
        {"a streak", [] { Draw_bullet(90, 90, 115, 112); }},
        {"a spark", [] { Draw_particle(95, 95, 110, 110, 255); }},
        {"the player", [] { Draw_player(104, 100, 17); }},
        {"the laser", [] { Draw_laser(95, 100, 0, 800); }},
        {"the field", [] { Draw_map(); }},
        {"the cross-hair", [] { Draw_cross(100, 100); }},
    };
    // A crate's mark stops the laser beyond the crate.
    Draw_colision_mask(150, 100, 7);
    for (const Between &b : betweens) {
        fill_noise(bufor, 5);
        BothWaysResult r = both_ways(bufor, [&] {
            pix_run_open();
            Draw_wall(100, 100, 0);
            b.draw();
            Draw_wall(100, 100, 0);
            pix_run_close();
        });
        EXPECT_EQ(r.difference, "") << "with " << b.name << " in between";
        EXPECT_TRUE(r.changed);
    }
    // Outside a pass a repeat is drawn again: here over a cleared buffer.
    Draw_wall(200, 200, 0);
    clear_to_color(bufor, makecol(1, 2, 3));
    Draw_wall(200, 200, 0);
    EXPECT_NE(rgb_at(bufor, 200, 200), (Rgb{1, 2, 3}));
}

TEST_F(BothWays, TheFieldMatchesMaskedBlitForEveryView)
{
    BITMAP *small_grass = make(300, 200), *large_grass = make(400, 360);
    fill_noise(small_grass, 21, 9);
    fill_noise(large_grass, 22, 13);
    BITMAP *images[] = {saved_grass, small_grass, large_grass};
    std::vector<float> xs, ys;
    for (int v = -70; v <= 10; v++)
        xs.push_back((float)v);
    for (int v = 270; v <= 345; v += 3)
        xs.push_back((float)v);
    for (int v = 1290; v <= 1365; v += 5)
        xs.push_back((float)v);
    for (float v : {-0.5f, -1.5f, 10.5f, 339.75f})
        xs.push_back(v);
    for (int v = -50; v <= 5; v += 3)
        ys.push_back((float)v);
    for (int v = 290; v <= 345; v += 4)
        ys.push_back((float)v);
    for (int v = 975; v <= 1025; v += 5)
        ys.push_back((float)v);
    ys.push_back(-0.5f);
    bufor = make(64, 48);
    for (BITMAP *g : images) {
        grass = g;
        // The last image is drawn with a narrower clipping rectangle too, so
        // that a write past its edges shows.
        if (g == large_grass)
            set_clip_rect(bufor, 4, 3, 55, 41);
        int changed = 0;
        for (float vx : xs) {
            for (float vy : ys) {
                view_pos(vx, vy);
                fill_noise(bufor, 3);
                BothWaysResult r = both_ways(bufor, [] { Draw_map(); });
                ASSERT_EQ(r.difference, "") << "grass " << g->w << " x " << g->h << ", view ("
                                            << vx << ", " << vy << ")";
                changed += r.changed;
            }
        }
        EXPECT_GT(changed, 100);
    }
}

TEST_F(BothWays, SquaresMatchRectfillAcrossEveryEdgeOfTheMap)
{
    colbitmap = make(64, 48);
    struct Mode {
        const char *name;
        int mode, weight;
    } modes[] = {{"solid", DRAW_MODE_SOLID, 255},
                 {"translucent at 255", DRAW_MODE_TRANS, 255},
                 {"translucent at 100", DRAW_MODE_TRANS, 100}};
    for (const Mode &m : modes) {
        SCOPED_TRACE(m.name);
        drawing_mode(m.mode, NULL, 0, 0);
        set_trans_blender(0, 0, 0, m.weight);
        for (float v : {0.0f, 0.5f, -0.5f, 0.25f}) {
            // The last view also narrows the clipping rectangle, so that a
            // write past its edges shows.
            if (v == 0.25f)
                set_clip_rect(colbitmap, 4, 3, 55, 41);
            view_pos(v, -v);
            int changed = 0;
            // The square runs from 93 to 107 pixels past the point.
            for (int y = -110; y <= 48 - 90; y++) {
                for (int x = -110; x <= 64 - 90; x++) {
                    fill_noise(colbitmap, (uint32_t)(x * 31 + y));
                    int id = 1 + (x * 7 + y * 13 + 70000) % 70000;
                    BothWaysResult r = both_ways(colbitmap, [&] { Draw_colision_mask(x, y, id); });
                    ASSERT_EQ(r.difference, "") << "at (" << x << ", " << y << "), id " << id
                                                << ", view " << v;
                    changed += r.changed;
                }
            }
            EXPECT_GT(changed, 1000);
        }
    }
}

TEST_F(BothWays, SparksAndTheClearedMapMatch)
{
    bufor = make(64, 48);
    drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
    for (int alpha = 0; alpha <= 256; alpha++) {
        for (int x : {-3, 1, 30, 62, 66}) {
            fill_noise(bufor, (uint32_t)(alpha + x));
            BothWaysResult r =
                both_ways(bufor, [&] { Draw_particle(x, 20, x + alpha % 9 - 4, 47, alpha); });
            ASSERT_EQ(r.difference, "") << "alpha " << alpha << " at x " << x;
        }
    }
    colbitmap = make(64, 48);
    for (bool clipped : {false, true}) {
        if (clipped)
            set_clip_rect(colbitmap, 3, 4, 40, 30);
        fill_noise(colbitmap, 8);
        BothWaysResult r = both_ways(colbitmap, [] { clean_collision_bufor(); });
        EXPECT_EQ(r.difference, "");
        EXPECT_TRUE(r.changed);
    }
}

// The bad values are rows of the tools' options test: they stop the program.
TEST(DifferentialSeed, TheOverrideSeedsTheGame)
{
    const char *before = getenv("TARVELLO_DIFF_SEED");
    std::string saved = before ? before : "";
    struct Case {
        const char *value;
        uint32_t seed;
    } cases[] = {{"1234", 1234}, {"4294967295", 4294967295u}, {"1", 1}, {"", 77}};
    for (const Case &c : cases) {
        setenv("TARVELLO_DIFF_SEED", c.value, 1);
        uint32_t seed = 0;
        ASSERT_TRUE(seed_game(77, &seed));
        EXPECT_EQ(seed, c.seed) << "\"" << c.value << "\"";
        EXPECT_EQ(rng_state, c.seed) << "\"" << c.value << "\"";
    }
    if (before)
        setenv("TARVELLO_DIFF_SEED", saved.c_str(), 1);
    else
        unsetenv("TARVELLO_DIFF_SEED");
}

// Random sequences of squares and of sprites through the occlusion code:
// drawn from the last to the first through the coverage masks, and the plain
// way in order. The places lean to the edges of the masks' tiles (16 x 8),
// their words (64 columns) and the bitmap, views are fractional, shapes
// repeat on one point, and a sprite run is cut now and then by a streak or a
// bare break.

// A coordinate for a shape's first column or row on a bitmap `size` wide:
// near a tile's edge, a word's, the bitmap's, or anywhere.
int biased(int size, int tile)
{
    int jitter = rng_range(-2, 2);
    switch (rng_range(0, 3)) {
    case 0:
        return tile * rng_range(0, size / tile) + jitter;
    case 1:
        return 64 * rng_range(0, size / 64) + jitter;
    case 2:
        return (rng_chance(2) ? rng_range(-16, 0) : size - rng_range(0, 16)) + jitter;
    default:
        return rng_range(-16, size + 1);
    }
}

struct Shape {
    int x, y, id;
    bool cut; // a sprite run is cut before this shape
};

// n shapes whose first pixel falls on the given columns and rows: the world
// points that put it there with the view (vx, vy), `offset` pixels from the
// point to the shape's corner; one in `cut_one_in` is marked to cut a run.
std::vector<Shape> sequence(int n, int w, int h, float vx, float vy, int offset, int cut_one_in)
{
    std::vector<Shape> shapes;
    for (int k = 0; k < n; k++) {
        Shape sh;
        if (k > 0 && rng_chance(8)) {
            sh = shapes.back(); // on the same point
        } else {
            sh.x = biased(w, 16) + offset + (int)vx;
            sh.y = biased(h, 8) + offset + (int)vy;
        }
        sh.id = 1 + (int)(rng_next() % 70000);
        sh.cut = rng_chance(cut_one_in);
        shapes.push_back(sh);
    }
    return shapes;
}

TEST_F(BothWays, SequencesOfSquaresFromTheTopMatchPaintingInOrder)
{
    struct Case {
        const char *name;
        int w, h;
        float vx, vy;
        int mode, weight;
        bool clipped;
        bool from_top; // deep enough, and a mode that writes colours exactly
    } cases[] = {
        {"solid, whole tiles and words", 256, 64, 0, 0, DRAW_MODE_SOLID, 255, false, true},
        {"solid, ragged edges, half view", 130, 70, 0.5f, -0.5f, DRAW_MODE_SOLID, 255, false,
         true},
        {"translucent at 255, quarter view", 200, 90, 37.25f, -63.75f, DRAW_MODE_TRANS, 255,
         false, true},
        {"solid, clipped", 150, 100, -0.75f, 12.5f, DRAW_MODE_SOLID, 255, true, true},
        {"translucent at 100: in order", 130, 70, 0.5f, 0.5f, DRAW_MODE_TRANS, 100, false,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        colbitmap = make(c.w, c.h);
        if (c.clipped)
            set_clip_rect(colbitmap, 5, 3, c.w - 12, c.h - 7);
        drawing_mode(c.mode, NULL, 0, 0);
        set_trans_blender(0, 0, 0, c.weight);
        view_pos(c.vx, c.vy);
        int n = c.w * c.h * 8 / 225 + 50;
        for (int round = 0; round < 40; round++) {
            rng_state = 0x9e3779b9u + (uint32_t)round;
            // The square's corner lies 93 pixels past the point, less the view's
            // whole part.
            std::vector<Shape> squares = sequence(n, c.w, c.h, c.vx, c.vy, -93, n);
            fill_noise(colbitmap, (uint32_t)round);
            // Whole, or split into the bands of two threads where it may be.
            bool may_split = round % 2;
            pix_threads_set(may_split ? 2 : 1);
            bool from_top = false;
            BothWaysResult r = both_ways(colbitmap, [&] {
                if (colision_marks_from_top_begin(n, may_split)) {
                    from_top = true;
                    for (int b = 0; b < colision_marks_bands(); b++)
                        for (int k = n - 1; k >= 0; k--)
                            Draw_colision_mask_beneath(b, squares[k].x, squares[k].y,
                                                       squares[k].id);
                    colision_marks_from_top_end();
                } else {
                    for (const Shape &sq : squares)
                        Draw_colision_mask(sq.x, sq.y, sq.id);
                }
            });
            pix_threads_set(1);
            ASSERT_EQ(r.difference, "") << "round " << round;
            EXPECT_TRUE(r.changed);
            // Set by the usual way, which both_ways runs first; the plain way
            // never paints from the top.
            EXPECT_EQ(from_top, c.from_top);
        }
    }
}

TEST_F(BothWays, SequencesOfSpritesFromTheLastMatchDrawingInOrder)
{
    struct Case {
        const char *name;
        int w, h;
        float vx, vy;
        bool translucent, clipped;
    } cases[] = {
        {"whole tiles and words", 192, 64, 0, 0, false, false},
        {"ragged edges, half view", 150, 90, 0.5f, -0.5f, false, false},
        {"translucent, quarter view", 130, 70, -20.25f, 7.75f, true, false},
        {"clipped", 160, 96, 3.5f, -0.25f, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bufor = make(c.w, c.h);
        if (c.clipped)
            set_clip_rect(bufor, 7, 2, c.w - 9, c.h - 11);
        view_pos(c.vx, c.vy);
        // About three cuts a sequence, so that the batches between them lie
        // deep or shallow.
        int n = c.w * c.h * 8 / 256 * 3;
        for (int round = 0; round < 40; round++) {
            rng_state = 0x7f4a7c15u + (uint32_t)round;
            // The sprite's corner lies 8 pixels before the point.
            std::vector<Shape> sprites = sequence(n, c.w, c.h, c.vx, c.vy, 8, n / 3);
            fill_noise(bufor, (uint32_t)round + 100);
            BothWaysResult r = both_ways(bufor, [&] {
                if (c.translucent) {
                    drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
                    set_trans_blender(0, 0, 0, 40);
                } else {
                    solid_mode();
                }
                pix_run_open();
                for (const Shape &sp : sprites) {
                    if (sp.cut) {
                        if (sp.id % 2)
                            Draw_bullet(sp.x, sp.y, sp.x + 20, sp.y - 9);
                        else
                            pix_run_break();
                    }
                    Draw_wall(sp.x, sp.y, 0);
                }
                pix_run_close();
            });
            ASSERT_EQ(r.difference, "") << "round " << round;
            EXPECT_TRUE(r.changed);
        }
    }
}

// A range of crates handed to the sprite run without draw entries draws every
// record of it, in its place among single sprites: shallow (in order), deep
// (from the top) and, with two threads, deep enough to split.
TEST_F(BothWays, ARangeWithoutDrawEntriesMatchesDrawingEachCrate)
{
    struct Case {
        const char *name;
        int sprites, threads;
    } cases[] = {
        {"shallow", 60, 1},
        {"deep", 900, 1},
        {"deep, split", 40000, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bufor = make(150, 90);
        view_pos(0.5f, -0.25f);
        rng_state = 0x2545f491u + (uint32_t)c.sprites;
        std::vector<Shape> sprites = sequence(c.sprites, bufor->w, bufor->h, 0.5f, -0.25f, 8, 1 << 30);
        std::vector<float> xy;
        for (const Shape &sp : sprites) {
            xy.push_back((float)sp.x);
            xy.push_back((float)sp.y);
        }
        int n = (int)sprites.size(), from = n / 4, to = n - n / 8;
        fill_noise(bufor, 7);
        pix_threads_set(c.threads);
        BothWaysResult r = both_ways(bufor, [&] {
            pix_run_open();
            for (int i = 0; i < from; i++)
                Draw_wall(sprites[i].x, sprites[i].y, 0);
            PixRange g = {xy.data(), 2, NULL, from, to, 0, 0, 0, to - from};
            if (!Draw_wall_range(g))
                for (int i = from; i < to; i++)
                    Draw_wall(sprites[i].x, sprites[i].y, 0);
            for (int i = to; i < n; i++)
                Draw_wall(sprites[i].x, sprites[i].y, 0);
            pix_run_close();
        });
        pix_threads_set(1);
        ASSERT_EQ(r.difference, "");
        EXPECT_TRUE(r.changed);
    }
}

// The plain run goes on in a forked copy of this process, tick by tick in step
// with this one: both start from the same world and take the same input, so
// they agree for as long as the two ways do. Each leaves its result in shared
// memory after every tick, and this process compares the two. The usual run
// draws with the thread count of the test's parameter.
class Differential : public World, public ::testing::WithParamInterface<int> {
protected:
    Result *shared = NULL;
    pid_t plain_pid = -1;
    int go = -1, done = -1;
    // The usual run's worker held (late) on two ticks of every three.
    bool late_worker = false;

    // Every pass that can split does, however the splits before it went.
    void SetUp() override
    {
        World::SetUp();
        pix_threads_judge_for_tests(false);
    }

    void TearDown() override
    {
        pix_threads_judge_for_tests(true);
        if (plain_pid > 0) {
            kill(plain_pid, SIGKILL);
            waitpid(plain_pid, NULL, 0);
        }
        if (go >= 0)
            close(go);
        if (done >= 0)
            close(done);
        if (shared)
            munmap(shared, 2 * sizeof(Result));
        colision_map_before_clear = NULL;
        tick_plain = false;
        pix_worker_hold_for_tests(false);
        pix_threads_set(1);
    }

    // Plays `ticks` ticks of the script from the world built so far, both
    // ways, comparing after every tick; `seen(t, in)` notes each tick's input
    // while the two agree. The first difference, or "".
    template <class Script, class Seen>
    std::string play_both_ways(int ticks, Seen seen);
};

// One run of the game from the world built so far, one way, into `out`;
// `before_tick` and `after_tick` keep it in step with the other run.
template <class Script, class Before, class After>
void play(bool plain, Result &out, int ticks, Before before_tick, After after_tick)
{
    tick_plain = plain;
    // The forked copy has no worker thread.
    if (plain)
        pix_threads_set(1);
    map_result = &out;
    colision_map_before_clear = take_map;
    Script script;
    for (int t = 0; t < ticks; t++) {
        if (!before_tick(t))
            return;
        Input in = script.next(obj[0].x, obj[0].y);
        // Room for the records this tick can create, and for every index
        // that a push at the map's edge reaches.
        int count = std::min((int)RECORDS_CAP, std::max(obiects + 16, COLISION_OUTSIDE + 1));
        apply(in);
        game_tick();
        take(out, count);
        if (!after_tick(t, in))
            return;
    }
}

template <class Script, class Seen>
std::string Differential::play_both_ways(int ticks, Seen seen)
{
    void *mem = mmap(NULL, 2 * sizeof(Result), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                     -1, 0);
    if (mem == MAP_FAILED)
        return "no shared memory";
    shared = (Result *)mem;
    Result &usual = shared[0], &plain = shared[1];
    int to_plain[2], from_plain[2];
    if (pipe(to_plain) != 0 || pipe(from_plain) != 0)
        return "no pipes";
    fflush(NULL);
    plain_pid = fork();
    if (plain_pid < 0)
        return "no fork";
    if (plain_pid == 0) {
        close(to_plain[1]);
        close(from_plain[0]);
        play<Script>(
            true, plain, ticks,
            [&](int) {
                char c;
                return read(to_plain[0], &c, 1) == 1;
            },
            [&](int, const Input &) {
                char c = 1;
                return write(from_plain[1], &c, 1) == 1;
            });
#ifdef TARVELLO_COVERAGE
        // A coverage build counts the plain run's lines too.
        __gcov_dump();
#endif
        _exit(0);
    }
    close(to_plain[0]);
    close(from_plain[1]);
    go = to_plain[1];
    done = from_plain[0];

    int ticks_run = 0;
    std::string diff;
    pix_threads_set(GetParam());
    if (pix_threads() != GetParam())
        return "the usual run could not have " + std::to_string(GetParam()) + " threads";
    play<Script>(
        false, usual, ticks,
        [&](int t) {
            if (late_worker)
                pix_worker_hold_for_tests(t % 3 != 2);
            char c = 1;
            return write(go, &c, 1) == 1;
        },
        [&](int t, const Input &in) {
            char c;
            // The compared range is the whole store.
            if (read(done, &c, 1) != 1)
                diff = "the plain run stopped";
            else
                diff = difference(usual, plain);
            if (!diff.empty()) {
                diff = "tick " + std::to_string(t) + ": " + diff;
                return false;
            }
            ticks_run++;
            seen(t, in);
            return true;
        });
    if (diff.empty() && ticks_run != ticks)
        diff = "only " + std::to_string(ticks_run) + " ticks were played";
    if (diff.empty()) {
        // The plain run ends by itself after its last tick.
        waitpid(plain_pid, NULL, 0);
        plain_pid = -1;
    }
    return diff;
}

TEST_P(Differential, EveryTickMatchesTheStraightforwardWay)
{
    uint32_t seed;
    ASSERT_TRUE(seed_game(0x2f6b1d93u, &seed));
    SCOPED_TRACE(replay_line(seed));
    build_world();
    ASSERT_GE(obiects, 50000);

    int f_ticks = 0, stacked_b_ticks = 0;
    std::string diff = play_both_ways<Script>(20000, [&](int, const Input &in) {
        f_ticks += in.f;
        if (in.b && obj[obiects - 1].x == obj[obiects - 2].x &&
            obj[obiects - 1].y == obj[obiects - 2].y)
            stacked_b_ticks++;
    });
    ASSERT_EQ(diff, "");

    int high_crates = 0;
    for (int i = COLISION_OUTSIDE + 1; i < obiects; i++)
        high_crates += obj[i].type == KIND_CRATE;
    // The game went where it was meant to go.
    EXPECT_GT(f_ticks, 100);
    EXPECT_GT(stacked_b_ticks, 200);
    EXPECT_GT(high_crates, 100);
    EXPECT_GT(particles, 100);
}

TEST_P(Differential, ACrowdInTheViewMatchesTheStraightforwardWay)
{
    uint32_t seed;
    ASSERT_TRUE(seed_game(0x6c8e9cf5u, &seed));
    SCOPED_TRACE(replay_line(seed));
    build_crowd();

    int f_ticks = 0, walking_ticks = 0;
    std::string diff = play_both_ways<CrowdScript>(240, [&](int, const Input &in) {
        f_ticks += in.f;
        walking_ticks += in.w || in.a || in.s || in.d;
    });
    ASSERT_EQ(diff, "");

    // The crowd was in view and on the move: crates crowd the screen, many
    // have slid or been pushed, sparks flew.
    int in_view = 0, moved = 0;
    for (int i = 1; i < obiects; i++) {
        const Instance &r = obj[i];
        in_view += r.type == KIND_CRATE && r.x > view_x && r.x < view_x + 800 && r.y > view_y &&
                   r.y < view_y + 600;
        moved += r.type == KIND_CRATE && (r.x != (float)(int)r.x || r.y != (float)(int)r.y);
    }
    EXPECT_GT(in_view, 50000);
    EXPECT_GT(moved, 500);
    EXPECT_GT(f_ticks, 10);
    EXPECT_GT(walking_ticks, 100);
    EXPECT_GT(particles, 100);
}

TEST_P(Differential, AShallowCrowdMatchesTheStraightforwardWay)
{
    uint32_t seed;
    ASSERT_TRUE(seed_game(0x51ed2701u, &seed));
    SCOPED_TRACE(replay_line(seed));
    build_shallow_crowd();

    int walking_ticks = 0, first_in_view = 0;
    std::string diff = play_both_ways<CrowdScript>(150, [&](int t, const Input &in) {
        walking_ticks += in.w || in.a || in.s || in.d;
        for (int i = 1; t == 0 && i < obiects; i++) {
            const Instance &r = obj[i];
            first_in_view += r.type == KIND_CRATE && r.x > view_x && r.x < view_x + 800 &&
                             r.y > view_y && r.y < view_y + 600;
        }
    });
    ASSERT_EQ(diff, "");
    // Enough crates in view that two threads split the sprites drawn in
    // order, and the player walked in it.
    EXPECT_GT(first_in_view, 8192);
    EXPECT_GT(walking_ticks, 50);
}

// A worker that comes late to a tick's passes, or not at all, leaves the
// same world: held, it leaves both bands to the main thread; released, it
// wakes to passes that have ended, then helps again.
TEST_P(Differential, ACrowdWithALateWorkerMatchesTheStraightforwardWay)
{
    if (GetParam() < 2)
        GTEST_SKIP() << "one thread has no worker to be late";
    uint32_t seed;
    ASSERT_TRUE(seed_game(0x1b873593u, &seed));
    SCOPED_TRACE(replay_line(seed));
    build_crowd();
    late_worker = true;

    std::string diff = play_both_ways<CrowdScript>(90, [](int, const Input &) {});
    ASSERT_EQ(diff, "");
    int in_view = 0;
    for (int i = 1; i < obiects; i++)
        in_view += obj[i].type == KIND_CRATE && obj[i].x > view_x && obj[i].x < view_x + 800 &&
                   obj[i].y > view_y && obj[i].y < view_y + 600;
    // Enough to split the passes into bands.
    EXPECT_GT(in_view, 50000);
}

TEST_P(Differential, TheOpeningSceneMatchesTheStraightforwardWay)
{
    uint32_t seed;
    ASSERT_TRUE(seed_game(0x3c6ef372u, &seed));
    SCOPED_TRACE(replay_line(seed));
    create_opening_scene();

    int b_ticks = 0;
    std::string diff = play_both_ways<Script>(2000, [&](int, const Input &in) { b_ticks += in.b; });
    ASSERT_EQ(diff, "");
    // A small store, grown by B bursts.
    EXPECT_GT(b_ticks, 60);
    EXPECT_LT(obiects, 4096);
    EXPECT_GT(particles, 20);
}

TEST_P(Differential, ACrowdAmongFarRecordsAndAWalkToStacksMatchTheStraightforwardWay)
{
    uint32_t seed;
    ASSERT_TRUE(seed_game(0x51ed270bu, &seed));
    SCOPED_TRACE(replay_line(seed));
    build_crowd_among_far_records();

    int most_near = 0, least_near = obiects;
    int arrived = -1, beyond = -1;
    std::string diff = play_both_ways<AcrossScript>(1050, [&](int t, const Input &) {
        // Squares on the map before the next tick marks: the crowd's part.
        int near = 0;
        for (int i = 1; i < 1 + NEAR_CROWD + 5; i++)
            near += obj[i].type == KIND_CRATE && obj[i].x > view_x - 110 &&
                    obj[i].x < view_x + 909 && obj[i].y > view_y - 110 && obj[i].y < view_y + 709;
        if (t < 60)
            most_near = std::max(most_near, near), least_near = std::min(least_near, near);
        if (arrived < 0 && obj[0].x >= CLUSTER_X)
            arrived = t;
        if (beyond < 0 && obj[0].x >= BEYOND_X)
            beyond = t;
    });
    ASSERT_EQ(diff, "");

    // Near the crowd, the map held enough squares to paint from the top with
    // six times as many records elsewhere; the player reached the stacks in
    // time to stand among them, and the empty field in time to walk in it.
    EXPECT_GE(least_near, 28445);
    EXPECT_GE((long)obiects, 6L * most_near);
    EXPECT_GE(arrived, 0);
    EXPECT_LT(arrived, 560);
    EXPECT_GE(beyond, 0);
    EXPECT_LT(beyond, 1030);
    EXPECT_GT(particles, 50);
}

TEST_P(Differential, MoreCratesInTheViewThanABatchHoldsMatchTheStraightforwardWay)
{
    uint32_t seed;
    ASSERT_TRUE(seed_game(0x0b5e55edu, &seed));
    SCOPED_TRACE(replay_line(seed));
    build_overflowing_crowd();

    std::string diff = play_both_ways<CrowdScript>(4, [](int, const Input &) {});
    ASSERT_EQ(diff, "");
    // Stepped, and so batched, in the last tick: the crates in the culling
    // area.
    int stepped = 0;
    for (int i = 1; i < obiects; i++) {
        const Instance &r = obj[i];
        stepped += r.type == KIND_CRATE && r.x + 100 > view_x && r.x - 100 < view_x + 800 &&
                   r.y + 100 > view_y && r.y - 100 < view_y + 600;
    }
    EXPECT_GT(stepped, PIX_BATCH_CAP);
}

// Crates woken ahead of their turn and behind it in the same pass, some by
// two pushes; the records that rest are found before the pass.
TEST_P(Differential, ARestingCrowdWokenFromBelowAndAboveMatchesTheStraightforwardWay)
{
    uint32_t seed;
    ASSERT_TRUE(seed_game(0x7a3d5e11u, &seed));
    SCOPED_TRACE(replay_line(seed));
    build_resting_crowd(60000, 400, 0, false);

    std::string diff = play_both_ways<RestScript<false, false>>(60, [](int, const Input &) {});
    ASSERT_EQ(diff, "");
    // Most of the crowd rests, and many of it were woken and moved.
    int resting = 0, moved = 0;
    for (int i = 401; i < 60401; i++) {
        const Instance &r = obj[i];
        resting += r.xspeed == 0 && r.yspeed == 0 && r.x == r.xprevious && r.y == r.yprevious;
        moved += r.x != (float)(int)r.x || r.y != (float)(int)r.y;
    }
    EXPECT_GT(resting, 50000);
    EXPECT_GT(moved, 200);
}

TEST_P(Differential, CreationsLandingInARestingCrowdMatchTheStraightforwardWay)
{
    uint32_t seed;
    ASSERT_TRUE(seed_game(0x19c0ffeeu, &seed));
    SCOPED_TRACE(replay_line(seed));
    build_resting_crowd(50000, 100, 0, false);
    int before = obiects;

    std::string diff = play_both_ways<RestScript<false, true>>(60, [](int, const Input &) {});
    ASSERT_EQ(diff, "");
    EXPECT_GE(obiects, before + 60);
}

// The view moves at the first record and again halfway through the store,
// while half the crowd slides.
TEST_P(Differential, TheViewMovingWhileHalfTheCrowdMovesMatchesTheStraightforwardWay)
{
    uint32_t seed;
    ASSERT_TRUE(seed_game(0x2b7e1516u, &seed));
    SCOPED_TRACE(replay_line(seed));
    build_resting_crowd(60000, 100, 50, true);

    float first_view = view_x;
    std::string diff = play_both_ways<RestScript<true, false>>(60, [](int, const Input &) {});
    ASSERT_EQ(diff, "");
    EXPECT_NE(view_x, first_view);
    int sliding = 0;
    for (int i = 1; i < obiects; i++)
        sliding += obj[i].type == KIND_CRATE && (obj[i].xspeed != 0 || obj[i].yspeed != 0);
    EXPECT_GT(sliding, 20000);
}

// Every record of the store over the first view, a few ticks.
TEST_P(Differential, TheWholeStoreInViewMatchesTheStraightforwardWay)
{
    uint32_t seed;
    ASSERT_TRUE(seed_game(0x3243f6a8u, &seed));
    SCOPED_TRACE(replay_line(seed));
    // The last creations are refused: the store is full.
    build_resting_crowd(MAX_INSTANCES - 1000, 500, 0, false);
    ASSERT_EQ(obiects, MAX_INSTANCES);

    std::string diff = play_both_ways<RestScript<false, false>>(3, [](int, const Input &) {});
    ASSERT_EQ(diff, "");
}

// A large resting crowd with odd records among it: speeds of -0 and NaN,
// crates beyond 16-bit coordinates and at fractional points, so that the
// packed copy's far spots, resting bits and NaN bounds all come into play.
// With the player moved far out, the view follows it there: among crates
// beyond 16 bits, or so far that the map's tile tables cannot serve while
// the crowd's squares still count as deep.
TEST_P(Differential, OddRecordsInALargeCrowdMatchTheStraightforwardWay)
{
    const struct {
        const char *name;
        uint32_t seed;
        float far_x;
    } cases[] = {
        {"the crowd in view", 0x5bd1e995u, 0},
        {"the view among crates beyond 16 bits", 0x1b873593u, 40000},
        {"the view beyond the tile tables", 0xcc9e2d51u, 1.5e9f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reset_world();
        uint32_t seed;
        ASSERT_TRUE(seed_game(c.seed, &seed));
        SCOPED_TRACE(replay_line(seed));
        build_resting_crowd(70000, 200, 0, false);
        const float odd[] = {-0.0f, NAN, 0.0f, -NAN, 0.75f};
        for (int i = 0; i < 3000; i++) {
            bool far = i % 3 == 0;
            instance_create(KIND_CRATE, far ? rng_range(-40000, 40000) : rng_range(-200, 599),
                            far ? rng_range(-40000, 40000) : rng_range(-100, 499));
            instance_set_xspeed(odd[i % 5]);
            instance_set_yspeed(odd[(i / 5) % 5]);
        }
        if (c.far_x != 0) {
            for (int i = 0; i < 400; i++)
                instance_create(KIND_CRATE, (int)c.far_x + rng_range(-500, 500),
                                rng_range(-200, 500));
            ASSERT_EQ(obj[0].type, KIND_PLAYER);
            obj[0].x = obj[0].xprevious = c.far_x;
            instances_reindex();
            // The view stands where the player's step would set it.
            view_x = c.far_x - 400;
        }
        std::string diff = play_both_ways<RestScript<false, true>>(12, [](int, const Input &) {});
        ASSERT_EQ(diff, "");
        // Crates with NaN speeds stay on the move near the first view, and
        // far ones stay put.
        int nan_moving = 0, far = 0;
        for (int i = 0; i < obiects; i++) {
            const Instance &r = obj[i];
            nan_moving += (std::isnan(r.xspeed) || std::isnan(r.yspeed)) && r.x > -400 &&
                          r.x < 800 && r.y > -300 && r.y < 700;
            far += r.type == KIND_CRATE && (std::fabs(r.x) >= 32768 || std::fabs(r.y) >= 32768);
        }
        EXPECT_GT(far, 300);
        if (c.far_x == 0)
            EXPECT_GT(nan_moving, 300);
        else
            EXPECT_GT(view_x, c.far_x - 1000);
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, Differential, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int> &param) {
                             return std::to_string(param.param) + "_threads";
                         });

} // namespace

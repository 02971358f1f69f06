// The differential games' driver: the seeded generator and its override, a
// tick's result taken and compared, a tick's input applied; every game is
// played with one thread and with two.
// Before the game's headers, whose particle pool `p` its locals would shadow.
#include "../support/settings.h"
#include "differential.h"

#include <allegro/internal/aintern.h>
#include <string.h>

#include <sstream>

#include "app/lifecycle.h"
#include "app/mouse.h"
#include "render/display.h"
#include "render/view.h"

namespace differential {

uint32_t rng_state;

namespace {

// Each game has a seed of its own; TARVELLO_DIFF_SEED, when set, seeds every
// game with its value instead, so that a failing game replays exactly:
//   TARVELLO_DIFF_SEED=1234 tarvello_headless_tests --gtest_filter='*Differential.*'
// Zero is refused with the rest: the generator would stay at zero. Empty is
// unset. A bad value stops the program before any test runs.
NumberSetting diff_seed_setting("TARVELLO_DIFF_SEED", 1, 4294967295L);

} // namespace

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

void copy_pixels(BITMAP *bmp, uint32_t *out)
{
    for (int y = 0; y < bmp->h; y++)
        memcpy(out + (size_t)y * (size_t)bmp->w, bmp->line[y], sizeof(uint32_t) * (size_t)bmp->w);
}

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

namespace {

std::string describe(const Instance &r)
{
    std::ostringstream o;
    o << "{x " << r.x << ", y " << r.y << ", xprevious " << r.xprevious << ", yprevious "
      << r.yprevious << ", xspeed " << r.xspeed << ", yspeed " << r.yspeed << ", direction "
      << r.direction << ", id " << r.id << ", type " << r.type << "}";
    return o.str();
}

} // namespace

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

float speed_value() { return (float)rng_range(-12, 12) / 4; }

INSTANTIATE_TEST_SUITE_P(Threads, Differential, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int> &param) {
                             return std::to_string(param.param) + "_threads";
                         });

} // namespace differential

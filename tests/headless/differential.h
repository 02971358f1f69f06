// The differential games' driver: a tick played the usual way and the
// straightforward way (tick_plain: both loops visit every record, every sprite
// is drawn by the general routines) from the same world and the same input,
// the plain run in a forked copy of this process; after every tick the two
// results are compared record by record, bit by bit, and pixel by pixel on the
// screen and on the collision map. Owns the games' seeded generator, the
// result of a tick, its comparison, a tick's input and the fixture that plays
// a script both ways.
#ifndef TARVELLO_TEST_DIFFERENTIAL_H
#define TARVELLO_TEST_DIFFERENTIAL_H

#include "harness.h"

#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "tick.h"
#include "collision/colmap.h"
#include "instances/store.h"
#include "particles/particles.h"
#include "pixels/pixels.h"
#include "worker/worker.h"

#ifdef TARVELLO_COVERAGE
extern "C" void __gcov_dump();
#endif

namespace differential {

extern uint32_t rng_state;

// Seeds the generator with the game's own seed, or with TARVELLO_DIFF_SEED
// when that is set; the seed played goes to *seed.
::testing::AssertionResult seed_game(uint32_t own, uint32_t *seed);
// Named in every failure of a game.
std::string replay_line(uint32_t seed);

uint32_t rng_next();
int rng_range(int lo, int hi);
bool rng_chance(int one_in);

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

void copy_pixels(BITMAP *bmp, uint32_t *out);

// The map is taken just before the tick clears it, into *map_result.
extern Result *map_result;
void take_map();
void take(Result &r, int count);

// "" when the two pictures agree, else how many pixels differ and the first.
std::string pixel_difference(const char *what, const uint32_t *a, const uint32_t *b, int w,
                             int h);
// The first difference between the two runs' results, or "" when they agree.
std::string difference(const Result &a, const Result &b);

// One tick's input, decided before the tick and given to both runs.
struct Input {
    bool w, a, s, d, b, f;
    int mx, my, button;
};

void apply(const Input &in);

// A speed for a sliding record: a quarter step from -3 to 3.
float speed_value();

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
        pix_row_writers_for_tests(2);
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
            // Each row writer the processor has, tick about.
            pix_row_writers_for_tests(2 - t % 3);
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

} // namespace differential

#endif

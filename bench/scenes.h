// The benchmark's scripted scenes: how each is built and the input it is
// played with, and the crowd that the curve and the live runs share.
#ifndef TARVELLO_BENCH_SCENES_H
#define TARVELLO_BENCH_SCENES_H

#include <vector>

struct Scenario {
    const char *name;
    int ticks;
    // Ticks timed at the end of the run; the ones before only build the scene.
    int timed;
    // Ticks the straightforward run times. With plain_lead set it first plays
    // the untimed ticks the usual way, which leaves the same records and
    // pixels, then the last plain_ticks of the scene the straightforward way;
    // otherwise it times the first plain_ticks of the scene.
    int plain_ticks;
    bool plain_lead;
    void (*setup)();
    void (*input)(int t);
};

extern const Scenario scenarios[];
extern const int scenario_count;

const Scenario *scenario_named(const char *name);
bool is_crowd(const Scenario &s);

// The opening scene's records, and crowd_4m5's crates: the store's size
// less the room of the opening and of the bullets its run fires.
enum { OPENING_RECORDS = 5, CROWD_4M5_CRATES = 4499000 };

// The crowd that crowd_setup builds: the opening scene and this many crates.
extern int crowd_crates;
void crowd_setup();
void crowd_input(int t);
// Only the crates of a crowd, into the store as it stands.
void crowd_place(int crates);

// Plays `ticks` ticks of the scene from a reset world and times the last
// `timed` of them (milliseconds each); with `plain` set those timed ticks run
// the straightforward way.
std::vector<double> play_scene(const Scenario &s, bool plain, int ticks, int timed);

#endif

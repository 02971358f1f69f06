// The squares of a large store at rest written back: after each kind of
// change between a kept pass and the next, and over whatever the map holds,
// the marks leave what painting every record in order leaves.
#include "both_ways.h"

#include "collision/colmap.h"
#include "instances/hot.h"
#include "instances/opening.h"
#include "instances/store.h"
#include "render/view.h"

namespace {

using namespace differential;

class KeptMarks : public BothWays {};

// Two passes with the same view from a clear map: the second is kept.
void mark_twice()
{
    for (int pass = 0; pass < 2; pass++) {
        instance_colision_mark();
        clean_collision_bufor();
    }
}

// A resting crowd over the view, large enough for the packed copy, with the
// last crate's id not its index, so that it has no spot.
void build_crowd()
{
    create_opening_scene();
    rng_state = 0x51ed2701u;
    for (int i = 0; i < HOT_FROM + 8000; i++)
        instance_create(KIND_CRATE, rng_range(-200, 599), rng_range(-100, 499));
    obj[obiects - 1].id = 7;
    instances_reindex();
    view_pos(-200, -100);
}

// A crate near the top of the crowd, whose square shows.
int top_crate()
{
    return obiects - 2;
}

void moved(int k, float dx)
{
    obj[k].x += dx;
    obj[k].xprevious = obj[k].x;
    hot_update(k);
}

struct Case {
    const char *name;
    void (*change)();
};

const Case cases[] = {
    {"nothing", [] {}},
    {"a bullet created", [] { instance_create(KIND_BULLET, 100, 100); }},
    {"a crate created on top", [] { instance_create(KIND_CRATE, 300, 200); }},
    {"a crate moved a pixel", [] { moved(top_crate(), 1); }},
    {"a crate moved within its pixel", [] { moved(top_crate(), 0.25f); }},
    {"a crate taken past 16 bits", [] { moved(top_crate(), 40000); }},
    {"a crate without a spot moved", [] { moved(obiects - 1, 5); }},
    {"the view moved a pixel", [] { view_pos(view_x + 1, view_y); }},
    {"the view moved by a fraction", [] { view_pos(view_x + 0.5f, view_y); }},
    {"translucent at weight 255", [] {
         drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
         set_trans_blender(0, 0, 0, 255);
     }},
    {"the map's clipping narrowed", [] { set_clip_rect(colbitmap, 10, 20, 900, 700); }},
};

TEST_F(KeptMarks, AfterEachChangeAndOverAnyPixelsTheMarksMatchTheStraightforwardWay)
{
    for (const Case &c : cases) {
        reset_world();
        build_crowd();
        ASSERT_TRUE(hot_kept());
        mark_twice();
        c.change();
        // The pass after the change both ways, over noise, then once more
        // from a clear map: a pass kept after the change is written back too.
        fill_noise(colbitmap, 11);
        BothWaysResult first = both_ways(colbitmap, [] { instance_colision_mark(); });
        EXPECT_EQ(first.difference, "") << c.name;
        EXPECT_TRUE(first.changed) << c.name;
        clean_collision_bufor();
        mark_twice();
        fill_noise(colbitmap, 12);
        BothWaysResult again = both_ways(colbitmap, [] { instance_colision_mark(); });
        EXPECT_EQ(again.difference, "") << c.name << ", kept again";
        set_clip_rect(colbitmap, 0, 0, colbitmap->w - 1, colbitmap->h - 1);
        solid_mode();
    }
}

// A map that was not clear when a pass began keeps nothing: what its pixels
// held must not come back in a later pass over a clear map.
TEST_F(KeptMarks, APassOverAMapThatWasNotClearIsNotKept)
{
    build_crowd();
    instance_colision_mark();
    clean_collision_bufor();
    fill_noise(colbitmap, 13);
    instance_colision_mark();
    clean_collision_bufor();
    BothWaysResult r = both_ways(colbitmap, [] { instance_colision_mark(); });
    EXPECT_EQ(r.difference, "");
    EXPECT_TRUE(r.changed);
}

} // namespace

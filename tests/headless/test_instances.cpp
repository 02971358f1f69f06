// The instance store: creation, the marking and stepping loops, view culling,
// the bound of the store and the colours of high indices.
#include "harness.h"

#include "app/lifecycle.h"
#include "collision/colmap.h"
#include "instances/store.h"
#include "render/glow.h"
#include "render/view.h"

namespace {

// Marking, stepping, then clearing the map, as a tick does.
void world_pass()
{
    instance_colision_mark();
    instance_step();
    clear_to_color(colbitmap, makecol(0, 0, 0));
}

// Crates far from every view: they take indices, are culled and leave no
// mark inside the map.
void fill_store_to(int n)
{
    while (obiects < n)
        instance_create(KIND_CRATE, -100000, -100000);
}

class Store : public World {};

TEST_F(Store, CreationWritesKindPositionAndIdAndKeepsEverythingElse)
{
    fill_store_to(3);
    Instance &r = obj[3];
    r.xprevious = 7;
    r.yprevious = 8;
    r.xspeed = 1.5f;
    r.yspeed = -2.5f;
    r.direction = 33;

    instance_create(KIND_CRATE, -40, 1000);
    EXPECT_EQ(r.type, KIND_CRATE);
    EXPECT_EQ(r.x, -40.0f);
    EXPECT_EQ(r.y, 1000.0f);
    EXPECT_EQ(r.id, 3);
    EXPECT_EQ(last_created_id, 3);
    EXPECT_EQ(obiects, 4);
    EXPECT_EQ(r.xprevious, 7.0f);
    EXPECT_EQ(r.yprevious, 8.0f);
    EXPECT_EQ(r.xspeed, 1.5f);
    EXPECT_EQ(r.yspeed, -2.5f);
    EXPECT_EQ(r.direction, 33.0f);

    instance_set_xspeed(5);
    instance_set_xspeed(7);
    instance_set_yspeed(-1);
    EXPECT_EQ(r.xspeed, 7.0f);
    EXPECT_EQ(r.yspeed, -1.0f);
    EXPECT_EQ(obj[2].xspeed, 0.0f);
    EXPECT_EQ(obj[4].xspeed, 0.0f);
}

TEST_F(Store, WithNoRecordsTheLoopsTouchNothing)
{
    // Record 0 holds a crate's fields but was never created.
    obj[0].type = KIND_CRATE;
    obj[0].x = 300;
    obj[0].y = 300;
    obj[0].xspeed = 4;
    instance_colision_mark();
    instance_step();
    EXPECT_EQ(obj[0].x, 300.0f);
    EXPECT_EQ(obj[0].xspeed, 4.0f);
    EXPECT_EQ(Get_colision_id(300, 300), 0);
}

TEST_F(Store, CullingAtExactly100PixelsOnEachSide)
{
    view_pos(50.5f, 20.25f);
    struct Case {
        const char *name;
        float x, y;
        bool stepped;
    };
    const Case cases[] = {
        {"left, x + 100 = view_x", -49.5f, 300, false},
        {"left, just inside", -49.25f, 300, true},
        {"right, x = view_x + 900", 950.5f, 300, false},
        {"right, just inside", 950.25f, 300, true},
        {"top, y + 100 = view_y", 400, -79.75f, false},
        {"top, just inside", 400, -79.5f, true},
        {"bottom, y = view_y + 700", 400, 720.25f, false},
        {"bottom, just inside", 400, 720.0f, true},
        {"far away", -5000, 5000, false},
    };
    // Spent bullets: the common part of the step and nothing else.
    for (const Case &c : cases) {
        instance_create(KIND_SPENT_BULLET, 0, 0);
        obj[last_created_id].x = c.x;
        obj[last_created_id].y = c.y;
        obj[last_created_id].xprevious = -7;
        obj[last_created_id].yprevious = -7;
        instance_set_xspeed(1);
        instance_set_yspeed(2);
    }
    instance_step();
    for (int i = 0; i < obiects; i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        if (c.stepped) {
            EXPECT_EQ(obj[i].xprevious, c.x);
            EXPECT_EQ(obj[i].yprevious, c.y);
            EXPECT_EQ(obj[i].x, c.x + 1);
            EXPECT_EQ(obj[i].y, c.y + 2);
        } else {
            EXPECT_EQ(obj[i].xprevious, -7.0f);
            EXPECT_EQ(obj[i].yprevious, -7.0f);
            EXPECT_EQ(obj[i].x, c.x);
            EXPECT_EQ(obj[i].y, c.y);
        }
        EXPECT_EQ(obj[i].xspeed, 1.0f);
        EXPECT_EQ(obj[i].yspeed, 2.0f);
    }
}

TEST_F(Store, AFrozenCrateKeepsItsSpeedAndResumes)
{
    instance_create(KIND_CRATE, 300, 300);
    instance_set_xspeed(4);
    world_pass();
    ASSERT_EQ(obj[0].x, 304.0f);
    const float kept = obj[0].xspeed;
    ASSERT_EQ(kept, (float)(4 * 0.7));

    view_pos(1000, 0);
    for (int k = 0; k < 5; k++)
        world_pass();
    EXPECT_EQ(obj[0].x, 304.0f);
    EXPECT_EQ(obj[0].xprevious, 300.0f);
    EXPECT_EQ(obj[0].xspeed, kept);

    view_pos(0, 0);
    world_pass();
    EXPECT_EQ(obj[0].xprevious, 304.0f);
    EXPECT_EQ(obj[0].x, 304.0f + kept);
    EXPECT_EQ(obj[0].xspeed, (float)(kept * 0.7));
}

// The read-out of a query is used as an index whether or not that record
// exists; what a push writes there waits for the record's creation.
TEST_F(Store, SpeedsPushedIntoAnUncreatedRecordSurviveItsCreation)
{
    instance_create(KIND_CRATE, 890, 300);
    instance_set_xspeed(5);
    world_pass();
    const float pushed = obj[COLISION_OUTSIDE].xspeed;
    ASSERT_EQ(pushed, 1.75f);

    fill_store_to(COLISION_OUTSIDE);
    instance_create(KIND_CRATE, 500, 300);
    ASSERT_EQ(last_created_id, COLISION_OUTSIDE);
    EXPECT_EQ(obj[COLISION_OUTSIDE].xspeed, pushed);
    world_pass();
    EXPECT_EQ(obj[COLISION_OUTSIDE].x, 500 + pushed);
}

TEST_F(Store, CrateMadeUnderBIsMarkedAndSteppedInItsOwnTick)
{
    // A crate sliding right, whose lower leading corner lands on the square
    // of the crate that B makes under the pointer in the same tick.
    instance_create(KIND_CRATE, 100, 100);
    instance_set_xspeed(10);
    key[KEY_B] = 1;
    mouse_x = 125;
    mouse_y = 110;
    run_ticks(1);
    key[KEY_B] = 0;

    ASSERT_EQ(obiects, 2);
    EXPECT_EQ(obj[0].x, 100.0f);
    const float half = (float)(10 * 0.7) / 2;
    EXPECT_EQ(obj[0].xspeed, half);
    // The new crate, stepped later in the same pass, already moved with the
    // speed it was handed, before its own friction.
    EXPECT_EQ(obj[1].xprevious, 125.0f);
    EXPECT_EQ(obj[1].x, 125 + half);
    EXPECT_EQ(obj[1].xspeed, (float)(half * 0.7));
}

TEST_F(Store, AFullStoreRefusesCreationAndItsSpeeds)
{
    fill_store_to(MAX_INSTANCES - 1);
    instance_create(KIND_CRATE, 77, 88);
    instance_set_xspeed(9);
    instance_set_yspeed(-9);
    ASSERT_EQ(obiects, MAX_INSTANCES);
    ASSERT_EQ(last_created_id, MAX_INSTANCES - 1);
    const Instance last = obj[MAX_INSTANCES - 1];
    const Instance first = obj[0];

    instance_create(KIND_BULLET, 1, 2);
    instance_set_xspeed(23);
    instance_set_yspeed(-23);

    EXPECT_EQ(obiects, MAX_INSTANCES);
    EXPECT_EQ(last_created_id, MAX_INSTANCES - 1);
    EXPECT_EQ(memcmp(&obj[MAX_INSTANCES - 1], &last, sizeof last), 0);
    EXPECT_EQ(memcmp(&obj[0], &first, sizeof first), 0);
    EXPECT_EQ(obj[MAX_INSTANCES - 1].xspeed, 9.0f);
    EXPECT_EQ(obj[MAX_INSTANCES - 1].type, KIND_CRATE);
}

// --- Colours of indices ---

TEST(IdColour, IndicesUpTo65280KeepTheirColourAndValue)
{
    for (int n = 0; n <= COLISION_OUTSIDE; n++) {
        int g = n <= 255 ? 0 : (n - 1) / 255;
        int red = n - 255 * g;
        int c = colision_colour(n);
        ASSERT_EQ(c, makecol(red, g, 255)) << n;
        ASSERT_EQ(colision_decode(c), n) << n;
    }
    struct Row {
        int n, r, g, b;
    };
    const Row table[] = {{0, 0, 0, 255},     {1, 1, 0, 255},   {255, 255, 0, 255},
                         {256, 1, 1, 255},   {510, 255, 1, 255}, {511, 1, 2, 255},
                         {65280, 255, 255, 255}};
    for (const Row &t : table)
        EXPECT_EQ(rgb_of(colision_colour(t.n)), (Rgb{t.r, t.g, t.b})) << t.n;
    EXPECT_EQ(colision_decode(makecol(0, 0, 0)), 0);
    EXPECT_EQ(colision_decode(-1), COLISION_OUTSIDE);
}

// Every index the store can hold reads back as itself, after passing through
// the translucent blender at weight 255 (which keeps red, green and blue).
TEST(IdColour, EveryIndexOfTheStoreRoundTrips)
{
    for (int n = 0; n < MAX_INSTANCES; n++) {
        int c = colision_colour(n);
        ASSERT_EQ(colision_decode(trans_blend(c, 0x123456, 255)), n) << n;
        ASSERT_NE(c & 0xFFFFFF, 0) << n;
    }
}

TEST_F(Store, PaintedIndicesReadBackAsThemselvesInTheGlowsMode)
{
    // What a glow routine leaves behind: translucent mode at weight 255.
    Draw_particle(-50, -50, -40, -40, 100);
    ASSERT_EQ(current_drawing_mode(), DRAW_MODE_TRANS);
    const int ids[] = {1,     255,   256,   510,    511,    65279,  65280,
                       65281, 65535, 65536, 65537, 131072, 4499999};
    for (int id : ids) {
        SCOPED_TRACE(id);
        clear_to_color(colbitmap, makecol(0, 0, 0));
        Draw_colision_mask(300, 300, id);
        EXPECT_EQ(Get_colision_id(300, 300), id);
        EXPECT_EQ(Get_colision_id(293, 307), id);
        EXPECT_EQ(Get_colision_id(292, 300), 0);
        EXPECT_EQ(rgb_at(colbitmap, 400, 400), rgb_of(colision_colour(id)));
    }
    for (int id = 65281; id < MAX_INSTANCES; id += 997) {
        clear_to_color(colbitmap, makecol(0, 0, 0));
        Draw_colision_mask(300, 300, id);
        ASSERT_EQ(Get_colision_id(300, 300), id);
    }
}

// Index 65281 would pack to the pixel of index 1 if green spilled over; a
// bullet must push the crate it hit, not crate 1.
TEST_F(Store, ACrateAbove65280IsFoundAsItself)
{
    fill_store_to(1);
    instance_create(KIND_CRATE, 400, 300);
    fill_store_to(65281);
    instance_create(KIND_CRATE, 300, 300);
    fill_store_to(131072);
    instance_create(KIND_CRATE, 500, 300);
    ASSERT_EQ(last_created_id, 131072);
    instance_create(KIND_BULLET, 280, 300);
    instance_set_xspeed(23);

    Draw_bullet(-50, -50, -40, -40);
    instance_colision_mark();
    EXPECT_EQ(Get_colision_id(400, 300), 1);
    EXPECT_EQ(Get_colision_id(300, 300), 65281);
    EXPECT_EQ(Get_colision_id(500, 300), 131072);

    instance_step();
    EXPECT_EQ(obj[131073].type, KIND_SPENT_BULLET);
    EXPECT_EQ(obj[65281].xspeed, 3.0f);
    EXPECT_EQ(obj[1].xspeed, 0.0f);
    EXPECT_EQ(obj[131072].xspeed, 0.0f);
}

} // namespace

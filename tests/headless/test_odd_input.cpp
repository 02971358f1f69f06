// Input that arrives in odd ways: buttons other than the left one, a press
// shorter than a tick, every key at once, the pointer on and past the
// window's edges, and a backlog of ticks worked off back to back.
#include "harness.h"

#include <cmath>

#include "app/lifecycle.h"
#include "app/mouse.h"
#include "tick.h"
#include "collision/colmap.h"
#include "instances/store.h"
#include "render/display.h"
#include "render/sprites.h"
#include "render/view.h"

namespace {

int bullets_made()
{
    int n = 0;
    for (int i = 0; i < obiects; i++)
        n += obj[i].type == KIND_BULLET || obj[i].type == KIND_SPENT_BULLET;
    return n;
}

// The debug line's band of the frame as it must look at the opening scene's
// settled view (the player at rest at screen centre).
Picture expected_debug_band(const char *line)
{
    float vx = view_x, vy = view_y;
    view_pos(-200, -100);
    Picture frame(create_bitmap(800, 600));
    BITMAP *keep = bufor;
    bufor = frame.get();
    clear_to_color(bufor, makecol(150, 255, 150));
    Draw_map();
    bufor = keep;
    view_pos(vx, vy);
    textout_ex(frame.get(), font, line, 10, 64, makecol(0, 0, 0), -1);
    Picture band(create_bitmap(400, 24));
    blit(frame.get(), band.get(), 0, 56, 0, 0, 400, 24);
    return band;
}

class OddInput : public World {
protected:
    void SetUp() override
    {
        World::SetUp();
        create_opening_scene();
        // Aim down and right, so that neither the laser nor the read-out
        // crosses the debug line.
        mouse_x = 600;
        mouse_y = 450;
    }
};

TEST_F(OddInput, OtherButtonsAndAPressWithinOneTickFireNothing)
{
    struct Case {
        const char *name;
        int first, then;   // mouse_b written twice before each tick
    };
    const Case cases[] = {
        {"pressed_and_released_within_the_tick", 1, 0},
        {"right_button_held", 2, 2},
        {"middle_button_held", 4, 4},
        {"right_and_middle_held", 6, 6},
        {"left_released_right_pressed", 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        for (int t = 0; t < 5; t++) {
            mouse_b = c.first;
            mouse_b = c.then;
            run_ticks(1);
            EXPECT_FALSE(mouse_lpm_press()) << "tick " << t + 1;
        }
        EXPECT_EQ(bullets_made(), 0);
        EXPECT_EQ(obiects, 5);
        Picture got(create_sub_bitmap(screen, 0, 56, 400, 24));
        Picture want = expected_debug_band("MB 0 , 0");
        EXPECT_TRUE(same_picture(got.get(), want.get()));
    }
}

TEST_F(OddInput, EveryKeyAndButtonHeldAtOnce)
{
    for (int k = 0; k < KEY_MAX; k++)
        key[k] = 1;
    mouse_b = 7;
    const int ticks = 240;
    for (int t = 1; t <= ticks; t++) {
        int before = obiects;
        run_ticks(1);
        // A crate under the pointer in every tick, the one bullet only in the
        // first.
        ASSERT_EQ(obiects, before + (t == 1 ? 2 : 1)) << "tick " << t;
        ASSERT_EQ(obj[before].type, KIND_CRATE);
        const Instance &pl = obj[0];
        ASSERT_LE(std::fabs(pl.xspeed), 3.0f) << "tick " << t;
        ASSERT_LE(std::fabs(pl.yspeed), 3.0f) << "tick " << t;
        // Opposite keys cancel: the player does not move.
        ASSERT_EQ(pl.x, 200.0f);
        ASSERT_EQ(pl.y, 200.0f);
        // F holds the map on the screen: the crate of this tick is on top
        // under the pointer.
        ASSERT_EQ(rgb_at(screen, mouse_x, mouse_y), rgb_of(colision_colour(before)))
            << "tick " << t;
    }
    EXPECT_EQ(bullets_made(), 1);
}

TEST_F(OddInput, PointerOnAndBeyondTheWindowsEdges)
{
    struct Case {
        int x, y;
    };
    const Case cases[] = {
        {0, 0},       {799, 599},  {799, 0},           {0, 599},         {-1, -1},
        {800, 600},   {-1, 600},   {800, -1},          {400, -5000},     {1000000, -1000000},
        {-100000000, 100000000},   {100000000, 300},
    };
    const Rgb cross_centre = rgb_at(cross, cross->w / 2, cross->h / 2);
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "pointer (" << c.x << ", " << c.y << ")");
        SetUp();
        run_ticks(1);   // the view settles on the player
        mouse_x = c.x;
        mouse_y = c.y;
        key[KEY_B] = 1;
        mouse_b = 1;
        for (int t = 0; t < 3; t++) {
            int before = obiects;
            run_ticks(1);
            ASSERT_GE(obiects, before + 1);
            const Instance &crate = obj[before];
            EXPECT_EQ(crate.type, KIND_CRATE);
            EXPECT_EQ(crate.x, (float)(int)(c.x + (double)view_x));
            EXPECT_EQ(crate.y, (float)(int)(c.y + (double)view_y));
            EXPECT_TRUE(std::isfinite(obj[0].direction));
            if (c.x >= 0 && c.x < 800 && c.y >= 0 && c.y < 600) {
                EXPECT_EQ(rgb_at(screen, c.x, c.y), cross_centre);
            }
        }
        // The one bullet flies toward the pointer with finite speeds.
        ASSERT_EQ(bullets_made(), 1);
        const Instance &b = obj[6];
        EXPECT_TRUE(std::isfinite(b.xspeed) && std::isfinite(b.yspeed));
        EXPECT_NEAR(std::hypot(b.xspeed, b.yspeed), 23.0, 0.01);
    }
}

TEST_F(OddInput, ABacklogRunsBackToBackOneFrameAndOnePressPerTick)
{
    // A stall of five seconds: 300 ticks fell due.
    speed = 300;
    mouse_b = 1;
    const int sentinel = makecol(1, 2, 3);
    int ticks = 0, presses = 0;
    while (speed > 0) {
        int due = speed;
        mouse_x = 100 + ticks % 600;
        mouse_y = 80 + ticks % 400;
        clear_to_color(screen, sentinel);
        game_tick();
        ticks++;
        presses += mouse_lpm_press();
        ASSERT_EQ(speed.load(), due - 1);
        // This tick's frame is on the screen: the field and the cross-hair
        // at this tick's pointer.
        ASSERT_NE(rgb_at(screen, 799, 599), rgb_of(sentinel)) << "tick " << ticks;
        ASSERT_EQ(rgb_at(screen, mouse_x, mouse_y), rgb_at(cross, cross->w / 2, cross->h / 2))
            << "tick " << ticks;
    }
    EXPECT_EQ(ticks, 300);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(bullets_made(), 1);
}

} // namespace

// One tick as a whole: the layers of the frame, presentation and the cleared
// back buffer, crates made under B, the pointer read-out, and speed.
#include "harness.h"

#include "app/lifecycle.h"
#include "collision/colmap.h"
#include "instances/store.h"
#include "render/display.h"
#include "render/view.h"

namespace {

const char TITLE[] =
    "Tarvello test   WSAD-chodzimy LPM-strzelamy B-tworzenie skrzynek F-mapa kolizji";

class Tick : public World {};

void text(BITMAP *bmp, const char *s, int x, int y)
{
    textout_ex(bmp, font, s, x, y, makecol(0, 0, 0), -1);
}

TEST_F(Tick, DrawsFieldTextCratesReadOutAndCrossHairInThatOrder)
{
    // Crates over the title line and over the debug line, and one under the
    // pointer. Without a player the view stays at (0, 0).
    instance_create(KIND_CRATE, 20, 14);
    instance_create(KIND_CRATE, 20, 68);
    instance_create(KIND_CRATE, 300, 300);
    mouse_x = 300;
    mouse_y = 300;
    run_ticks(1);

    Picture want(create_bitmap(800, 600));
    clear_to_color(want.get(), makecol(150, 255, 150));
    for (int left : {0, 340, 680})
        for (int top : {0, 340})
            masked_blit(grass, want.get(), 0, 0, left, top, 340, 340);
    text(want.get(), TITLE, 10, 10);
    text(want.get(), "MB 0 , 0", 10, 64);
    masked_blit(wall, want.get(), 0, 0, 12, 6, 16, 16);
    masked_blit(wall, want.get(), 0, 0, 12, 60, 16, 16);
    masked_blit(wall, want.get(), 0, 0, 292, 292, 16, 16);
    text(want.get(), "MOUSE ID: 2", 316, 316);
    masked_blit(cross, want.get(), 0, 0, 293, 293, 15, 15);

    EXPECT_TRUE(same_picture(screen, want.get()));
    Picture cleared(create_bitmap(800, 600));
    clear_to_color(cleared.get(), makecol(150, 255, 150));
    EXPECT_TRUE(same_picture(bufor, cleared.get()));
}

TEST_F(Tick, BMakesOneCratePerTickAtTheTruncatedPointerPosition)
{
    struct Case {
        int mouse_x, mouse_y;
        float view_x, view_y;
        float want_x, want_y;
    };
    const Case cases[] = {
        {0, 250, -100.5f, 0.9f, -100, 250},       // -100.5 and 250.9
        {300, 250, -400.5f, -300.9f, -100, -50},  // -100.5 and -50.9
        {10, 20, 240.9f, 0.5f, 250, 20},          // 250.9 and 20.5
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "pointer (" << c.mouse_x << ", " << c.mouse_y
                                          << ") view (" << c.view_x << ", " << c.view_y << ")");
        reset_world();
        mouse_x = c.mouse_x;
        mouse_y = c.mouse_y;
        view_x = c.view_x;
        view_y = c.view_y;
        key[KEY_B] = 1;
        for (int t = 1; t <= 3; t++) {
            run_ticks(1);
            ASSERT_EQ(obiects, t);
            EXPECT_EQ(obj[t - 1].type, KIND_CRATE);
            EXPECT_EQ(obj[t - 1].x, c.want_x);
            EXPECT_EQ(obj[t - 1].y, c.want_y);
        }
        key[KEY_B] = 0;
        run_ticks(2);
        EXPECT_EQ(obiects, 3);
    }
}

TEST_F(Tick, TheReadOutFindsACrateMadeUnderBInItsOwnTick)
{
    instance_create(KIND_CRATE, 5000, 5000);   // index 0 is never found
    // The pointer at world (-100.5, -50.9): the read-out lands above the
    // field, on plain background.
    mouse_x = 300;
    mouse_y = 250;
    view_x = -400.5f;
    view_y = -300.9f;
    key[KEY_B] = 1;
    run_ticks(1);
    ASSERT_EQ(obiects, 2);

    Picture want(create_bitmap(150, 20));
    clear_to_color(want.get(), makecol(150, 255, 150));
    text(want.get(), "MOUSE ID: 1", 16, 6);
    Picture got(create_sub_bitmap(screen, 300, 260, 150, 20));
    EXPECT_TRUE(same_picture(got.get(), want.get()));
}

TEST_F(Tick, CratesUnderBUseTheViewThePreviousTickLeft)
{
    create_opening_scene();
    mouse_x = 10;
    mouse_y = 20;
    key[KEY_B] = 1;
    run_ticks(2);
    // The first tick still had the start-up view (0, 0); the player's step
    // then set it to (-200, -100).
    ASSERT_EQ(obiects, 7);
    EXPECT_EQ(obj[5].x, 10.0f);
    EXPECT_EQ(obj[5].y, 20.0f);
    EXPECT_EQ(obj[6].x, -190.0f);
    EXPECT_EQ(obj[6].y, -80.0f);
}

TEST_F(Tick, EachTickLowersSpeedByOne)
{
    speed = 3;
    run_ticks(1);
    EXPECT_EQ(speed.load(), 2);
    run_ticks(2);
    EXPECT_EQ(speed.load(), 0);
}

} // namespace

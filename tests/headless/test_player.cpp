// The player: walking speeds, the view that follows it, its aim and sprite,
// the laser from its position, and one bullet per press.
#include "harness.h"

#include <cmath>

#include "app/lifecycle.h"
#include "collision/colmap.h"
#include "geometry/geometry.h"
#include "instances/store.h"
#include "render/display.h"
#include "render/sprites.h"
#include "render/view.h"

namespace {

class Player : public World {
protected:
    void SetUp() override
    {
        World::SetUp();
        instance_create(KIND_PLAYER, 200, 200);
    }
    Instance &me() { return obj[0]; }
};

struct Axis {
    const char *name;
    int minus_key, plus_key;
    float Instance::*speed;
    float Instance::*pos;
};
const Axis axes[] = {{"x: A and D", KEY_A, KEY_D, &Instance::xspeed, &Instance::x},
                     {"y: W and S", KEY_W, KEY_S, &Instance::yspeed, &Instance::y}};

TEST_F(Player, SpeedFollowsTheKeysOnEachAxis)
{
    enum { NONE = 0, MINUS = 1, PLUS = 2, BOTH = 3 };
    struct Case {
        const char *name;
        float start;
        std::vector<int> keys;        // held in each tick
        std::vector<double> speeds;   // after each tick
    };
    const Case cases[] = {
        {"plus from rest", 0, {PLUS, PLUS, PLUS, PLUS, PLUS}, {1, 2, 3, 3, 3}},
        {"released at 3", 3, {NONE, NONE, NONE}, {2.4, 1.92, 1.536}},
        {"plus again at 2.4", (float)(3 * 0.8), {PLUS, PLUS, BOTH, PLUS}, {2.4, 2.4, 2.4, 2.4}},
        {"both from rest", 0, {BOTH, BOTH, BOTH}, {0, 0, 0}},
        {"both from 3", 3, {BOTH, BOTH, BOTH}, {3, 3, 3}},
        {"minus from 3", 3, {MINUS, MINUS, MINUS, MINUS, MINUS, MINUS, MINUS}, {2, 1, 0, -1, -2, -3, -3}},
        {"minus from rest", 0, {MINUS, MINUS, MINUS, MINUS}, {-1, -2, -3, -3}},
    };
    for (const Axis &a : axes) {
        for (const Case &c : cases) {
            SCOPED_TRACE(::testing::Message() << a.name << ", " << c.name);
            reset_world();
            instance_create(KIND_PLAYER, 200, 200);
            me().*a.speed = c.start;
            for (size_t t = 0; t < c.keys.size(); t++) {
                key[a.minus_key] = (c.keys[t] & MINUS) ? 1 : 0;
                key[a.plus_key] = (c.keys[t] & PLUS) ? 1 : 0;
                float speed_before = me().*a.speed;
                float pos_before = me().*a.pos;
                run_ticks(1);
                // This tick moved by the old speed; the keys act on the next.
                EXPECT_EQ(me().*a.pos, pos_before + speed_before) << "tick " << t + 1;
                EXPECT_FLOAT_EQ(me().*a.speed, (float)c.speeds[t]) << "tick " << t + 1;
            }
        }
    }
}

TEST_F(Player, FrictionIsTheDoublePrecisionConstant)
{
    me().xspeed = 3;
    me().yspeed = -3;
    float v = 3;
    float v_single = 3;
    for (int t = 1; t <= 20; t++) {
        run_ticks(1);
        v = (float)(v * 0.8);
        v_single = v_single * 0.8f;
        ASSERT_EQ(me().xspeed, v) << "tick " << t;
        ASSERT_EQ(me().yspeed, -v) << "tick " << t;
    }
    // The two constants part ways within these ticks, so the check above
    // tells them apart.
    EXPECT_NE(v, v_single);
}

TEST_F(Player, FromRestWalkingMovesZeroOneTwoThreeThree)
{
    key[KEY_D] = 1;
    const float moves[] = {0, 1, 2, 3, 3};
    for (float m : moves) {
        float before = me().x;
        run_ticks(1);
        EXPECT_EQ(me().x - before, m);
    }
}

TEST_F(Player, WAndDTogetherAreNotNormalised)
{
    key[KEY_W] = 1;
    key[KEY_D] = 1;
    run_ticks(3);
    EXPECT_EQ(me().xspeed, 3.0f);
    EXPECT_EQ(me().yspeed, -3.0f);
    float x = me().x, y = me().y;
    run_ticks(1);
    EXPECT_EQ(me().x - x, 3.0f);
    EXPECT_EQ(me().y - y, -3.0f);
    EXPECT_NEAR(std::hypot(me().x - x, me().y - y), 4.2426, 1e-4);
}

TEST_F(Player, ViewKeepsThePlayerAtScreenCentre)
{
    me().x = 200.75f;
    me().y = -50.5f;
    me().xspeed = 1.5f;
    run_ticks(1);
    EXPECT_EQ(me().x, 202.25f);
    EXPECT_EQ(view_x, 202.25f - 400);
    EXPECT_EQ(view_y, -50.5f - 300);
}

TEST_F(Player, OpeningSceneShowsTheFieldFromScreen200And100)
{
    reset_world();
    create_opening_scene();
    mouse_x = 700;
    mouse_y = 300;
    // The first frame still has the field drawn with the view of start-up;
    // the player's step then centres the view for the next one.
    ASSERT_NE(rgb_at(grass, 0, 0), LIGHT_GREEN);
    run_ticks(1);
    EXPECT_EQ(rgb_at(screen, 0, 0), rgb_at(grass, 0, 0));
    EXPECT_EQ(view_x, -200.0f);
    EXPECT_EQ(view_y, -100.0f);
    run_ticks(1);
    EXPECT_EQ(rgb_at(screen, 200, 100), rgb_at(grass, 0, 0));
    EXPECT_EQ(rgb_at(screen, 250, 150), rgb_at(grass, 50, 50));
    EXPECT_EQ(rgb_at(screen, 539, 439), rgb_at(grass, 339, 339));
    EXPECT_EQ(rgb_at(screen, 540, 100), rgb_at(grass, 0, 0));
    EXPECT_EQ(rgb_at(screen, 199, 100), LIGHT_GREEN);
    EXPECT_EQ(rgb_at(screen, 200, 99), LIGHT_GREEN);
    EXPECT_EQ(rgb_at(screen, 100, 500), LIGHT_GREEN);
    EXPECT_EQ(rgb_at(screen, 600, 50), LIGHT_GREEN);
}

// The sprite as the library draws the player image at a given angle with its
// centre at screen (400, 300), over light green.
Picture player_sprite_at(int angle)
{
    Picture p(create_bitmap(800, 600));
    clear_to_color(p.get(), makecol(150, 255, 150));
    rotate_sprite(p.get(), player, 384, 284, itofix(angle));
    return p;
}

bool same_region_but_beam(BITMAP *a, BITMAP *b)
{
    for (int y = 270; y <= 330; y++)
        for (int x = 370; x <= 430; x++) {
            bool beam = (x == 400 || x == 401) && (y == 300 || y == 301);
            if (!beam && rgb_at(a, x, y) != rgb_at(b, x, y))
                return false;
        }
    return true;
}

TEST_F(Player, AimsAtThePointerAndTurnsItsSprite)
{
    struct Case {
        const char *name;
        int mx, my;
        double direction;
        int angle;
        int wrong; // what rounding instead of truncation would give, or 0
    };
    // Only some off-by-one angles draw a different picture of the 32 x 32
    // sprite (near a quarter turn they do not); those are told apart.
    const Case cases[] = {
        {"up", 400, 100, -90.0456, -63, 0},           {"down", 400, 500, 90.0456, 63, 0},
        {"right", 600, 300, 0, 0, 0},                 {"left", 200, 300, 180.0913, 127, 0},
        {"down right", 500, 400, 45.0228, 31, 32},    {"up right", 500, 200, -45.0228, -31, -32},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset_world();
        instance_create(KIND_PLAYER, 200, 200);
        // A mark under the player stops the laser at once, so that it hides
        // only four pixels of the sprite.
        view_pos(-200, -100);
        Draw_colision_mask(200, 200, 1);
        mouse_x = c.mx;
        mouse_y = c.my;
        obj[0].step();

        EXPECT_NEAR(me().direction, c.direction, 1e-3);
        Picture want = player_sprite_at(c.angle);
        EXPECT_TRUE(same_region_but_beam(bufor, want.get()));
        if (c.wrong != 0) {
            EXPECT_FALSE(same_region_but_beam(bufor, player_sprite_at(c.wrong).get()));
        }
    }
}

TEST_F(Player, LaserRunsFromThePlayerToTheFirstCrateInItsAim)
{
    mouse_x = 700;
    mouse_y = 300;
    run_ticks(1); // the view settles on the player
    // The crate's square is painted where it stands at the start of the tick;
    // it slides away in the tick, so its sprite leaves the beam's end in view.
    instance_create(KIND_CRATE, 260, 200);
    instance_set_xspeed(30);
    run_ticks(1);
    ASSERT_EQ(obj[1].x, 290.0f);

    // The square starts at world x 253 and the sample at 254 finds it: the
    // beam ends at screen x 454 and 455 (world 254 and 255).
    Draw_map();
    const int red = makecol(255, 0, 0);
    struct Px {
        int x, y, times;
    };
    const Px px[] = {{430, 300, 2}, {454, 300, 2}, {455, 300, 1}, {455, 301, 1},
                     {456, 300, 0}, {430, 302, 0}, {430, 299, 0}};
    for (const Px &q : px) {
        int want = getpixel(bufor, q.x, q.y);
        for (int k = 0; k < q.times; k++)
            want = trans_blend(red, want, 42);
        EXPECT_EQ(rgb_at(screen, q.x, q.y), rgb_of(want)) << q.x << ", " << q.y;
    }
}

TEST_F(Player, WithNoCrateTheLaserRunsPastTheScreensEdge)
{
    mouse_x = 700;
    mouse_y = 300;
    run_ticks(2);
    // The map's edge, 500 pixels to the right of the player, stops it.
    Draw_map();
    const int red = makecol(255, 0, 0);
    const int bg = getpixel(bufor, 799, 300);
    EXPECT_EQ(rgb_at(screen, 799, 300), rgb_of(trans_blend(red, trans_blend(red, bg, 42), 42)));
    EXPECT_EQ(rgb_at(screen, 799, 302), rgb_at(bufor, 799, 302));
}

TEST_F(Player, EachPressFiresOneBulletAtTheTruncatedPosition)
{
    me().x = 200.75f;
    me().y = -30.5f;
    mouse_x = 500;
    mouse_y = 350;
    const int held[] = {1, 1, 1, 0, 1};
    const int count[] = {2, 2, 2, 2, 3};
    for (int t = 0; t < 5; t++) {
        mouse_b = held[t];
        run_ticks(1);
        EXPECT_EQ(obiects, count[t]) << "tick " << t + 1;
        if (t == 0) {
            const Instance &b = obj[1];
            EXPECT_EQ(b.type, KIND_BULLET);
            EXPECT_EQ(b.id, 1);
            EXPECT_EQ(b.direction, 0.0f);
            // Aimed with the view this step has just centred: from screen
            // (400, 300) to the pointer.
            EXPECT_NEAR(me().direction, std::atan2(50.0, 100.0) / 3.14 * 180, 1e-4);
            // Truncated toward zero: -30.5 gives -30.
            EXPECT_EQ(b.xprevious, 200.0f);
            EXPECT_EQ(b.yprevious, -30.0f);
            EXPECT_EQ(b.xspeed, lengthdir_x(23, me().direction));
            EXPECT_EQ(b.yspeed, lengthdir_y(23, me().direction));
            EXPECT_NEAR(std::hypot(b.xspeed, b.yspeed), 23, 1e-4);
            EXPECT_GT(b.xspeed, 0);
            EXPECT_GT(b.yspeed, 0);
            // Created during the pass and stepped in it.
            EXPECT_EQ(b.x, 200 + b.xspeed);
            EXPECT_EQ(b.y, -30 + b.yspeed);
        }
    }
}

} // namespace

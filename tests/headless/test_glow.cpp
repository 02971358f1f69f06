// The glow lines of bullets and sparks: which pixels each line touches, at
// which weight, and the drawing state they leave behind.
#include "harness.h"

#include "app/lifecycle.h"
#include "render/display.h"
#include "render/glow.h"
#include "render/sprites.h"
#include "render/view.h"

namespace {

std::vector<Seg> fan(int sx1, int sy1, int sx2, int sy2)
{
    std::vector<Seg> s;
    for (int i = -2; i <= 2; i++)
        for (int j = -2; j <= 2; j++)
            s.push_back({sx1, sy1, sx2 + i, sy2 + j});
    return s;
}

int yellow() { return makecol(255, 255, 0); }

// A glow drawn at (sx1, sy1)-(sx2, sy2) on the screen: the core line at one
// weight, then the 25-line fan at another.
std::vector<LinePass> glow(int sx1, int sy1, int sx2, int sy2, int core_weight, int fan_weight)
{
    return {{{{sx1, sy1, sx2, sy2}}, yellow(), core_weight},
            {fan(sx1, sy1, sx2, sy2), yellow(), fan_weight}};
}

// The grass field under the lines, so that every blend starts from a real,
// uneven background.
class Glow : public World {
protected:
    void SetUp() override
    {
        World::SetUp();
        Draw_map();
    }
};

TEST_F(Glow, ParticleCoreAtAlphaAndFanOnlyAtFullOpacity)
{
    struct Case {
        int alpha, fan_weight;
    };
    const Case cases[] = {{255, 15}, {254, 0}, {128, 0}, {1, 0}, {0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.alpha);
        Draw_map();
        Picture before = copy_of(bufor);
        Draw_particle(120, 130, 160, 110, c.alpha);
        Picture want = expected_after_lines(before.get(), glow(120, 130, 160, 110, c.alpha, c.fan_weight));
        EXPECT_TRUE(same_picture(bufor, want.get()));
        if (c.alpha == 0) {
            EXPECT_TRUE(same_picture(bufor, before.get()));
        }
        if (c.alpha == 255) {
            EXPECT_EQ(rgb_at(bufor, 140, 120), (Rgb{255, 255, 0}));
        }
        // A pixel only the fan reaches.
        if (c.alpha < 255) {
            EXPECT_EQ(rgb_at(bufor, 162, 112), rgb_at(before.get(), 162, 112));
        } else {
            EXPECT_NE(rgb_at(bufor, 162, 112), rgb_at(before.get(), 162, 112));
        }
    }
}

TEST_F(Glow, BulletCoreIsPureYellowInEitherModeAndFanAtWeight15)
{
    // The first call finds the solid mode of start-up, the second the
    // translucent mode the first one left.
    ASSERT_EQ(current_drawing_mode(), DRAW_MODE_SOLID);
    Picture before = copy_of(bufor);
    Draw_bullet(300, 200, 277, 190);
    Picture want = expected_after_lines(before.get(), glow(300, 200, 277, 190, 255, 15));
    EXPECT_TRUE(same_picture(bufor, want.get()));

    Picture before2 = copy_of(bufor);
    Draw_bullet(280, 230, 290, 180);
    Picture want2 = expected_after_lines(before2.get(), glow(280, 230, 290, 180, 255, 15));
    EXPECT_TRUE(same_picture(bufor, want2.get()));
    EXPECT_EQ(rgb_at(bufor, 285, 205), (Rgb{255, 255, 0}));
}

TEST_F(Glow, BothPointsEqualGiveOnePixelAndAFanOverTheSquare)
{
    Picture before = copy_of(bufor);
    Draw_particle(200, 200, 200, 200, 255);
    Picture want = expected_after_lines(before.get(), glow(200, 200, 200, 200, 255, 15));
    EXPECT_TRUE(same_picture(bufor, want.get()));
    EXPECT_EQ(rgb_at(bufor, 200, 200), (Rgb{255, 255, 0}));
    // The corner is reached by one fan line only; the ring outside by none.
    EXPECT_EQ(rgb_at(bufor, 202, 202), rgb_of(trans_blend(yellow(), getpixel(before.get(), 202, 202), 15)));
    EXPECT_EQ(rgb_at(bufor, 203, 202), rgb_at(before.get(), 203, 202));
    EXPECT_EQ(rgb_at(bufor, 197, 200), rgb_at(before.get(), 197, 200));

    Picture before2 = copy_of(bufor);
    Draw_bullet(400, 300, 400, 300);
    Picture want2 = expected_after_lines(before2.get(), glow(400, 300, 400, 300, 255, 15));
    EXPECT_TRUE(same_picture(bufor, want2.get()));
}

TEST_F(Glow, ViewIsSubtractedAndTruncatedTowardZero)
{
    struct Case {
        float vx, vy;
        int sx, sy; // where world (100, 100) lands
    };
    const Case cases[] = {
        {0.5f, 0.5f, 99, 99}, {-0.5f, -0.5f, 100, 100}, {10.5f, -10.5f, 89, 110}, {-10.5f, 20.75f, 110, 79}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "view " << c.vx << ", " << c.vy);
        view_pos(0, 0);
        Draw_map();
        view_pos(c.vx, c.vy);
        Picture before = copy_of(bufor);
        Draw_particle(100, 100, 100, 100, 254);
        Picture want = expected_after_lines(before.get(), glow(c.sx, c.sy, c.sx, c.sy, 254, 0));
        EXPECT_TRUE(same_picture(bufor, want.get()));

        Picture before2 = copy_of(bufor);
        Draw_bullet(100, 100, 110, 100);
        Picture want2 = expected_after_lines(before2.get(), glow(c.sx, c.sy, c.sx + 10, c.sy, 255, 15));
        EXPECT_TRUE(same_picture(bufor, want2.get()));
    }
}

// Left of and above the screen, truncation toward zero and flooring part
// ways: world 0 with the view at 10.5 is screen -10, not -11.
TEST_F(Glow, OffScreenEndsAreTruncatedTowardZeroToo)
{
    view_pos(10.5f, 10.5f);
    Picture before = copy_of(bufor);
    Draw_bullet(0, 0, 40, 20);
    Picture want = expected_after_lines(before.get(), glow(-10, -10, 29, 9, 255, 15));
    EXPECT_TRUE(same_picture(bufor, want.get()));
    Picture floored = expected_after_lines(before.get(), glow(-11, -11, 29, 9, 255, 15));
    ASSERT_FALSE(same_picture(want.get(), floored.get()));
}

TEST_F(Glow, StreaksAreClippedAtTheBufferEdges)
{
    Picture before = copy_of(bufor);
    Draw_bullet(-50, -60, -20, -30);
    Draw_bullet(5000, 300, 5023, 300);
    Draw_particle(900, 700, 810, 610, 255);
    EXPECT_TRUE(same_picture(bufor, before.get()));

    Draw_bullet(790, 300, 830, 310);
    Draw_particle(-10, 5, 20, -3, 255);
    Draw_particle(780, 590, 805, 603, 200);
    Picture want = expected_after_lines(before.get(), glow(790, 300, 830, 310, 255, 15));
    want = expected_after_lines(want.get(), glow(-10, 5, 20, -3, 255, 15));
    want = expected_after_lines(want.get(), glow(780, 590, 805, 603, 200, 0));
    EXPECT_TRUE(same_picture(bufor, want.get()));
}

// Whatever a glow routine was asked to do, it leaves the translucent mode at
// weight 255, in which filled rectangles (the collision marks among them)
// come out in exactly their own colour.
TEST_F(Glow, LeavesTranslucentModeAtWeight255)
{
    struct Case {
        const char *name;
        void (*draw)();
    };
    const Case cases[] = {
        {"bullet", [] { Draw_bullet(10, 10, 40, 30); }},
        {"particle 255", [] { Draw_particle(10, 10, 40, 30, 255); }},
        {"particle 100", [] { Draw_particle(10, 10, 40, 30, 100); }},
        {"particle 0", [] { Draw_particle(10, 10, 40, 30, 0); }},
        {"outside the buffer", [] { Draw_particle(-500, -500, -400, -400, 37); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        solid_mode();
        set_trans_blender(0, 0, 0, 99);
        c.draw();
        EXPECT_EQ(current_drawing_mode(), DRAW_MODE_TRANS);
        EXPECT_EQ(current_trans_weight(), 255);
        Draw_map();
        rectfill(bufor, 300, 300, 310, 305, makecol(12, 34, 56));
        for (int y = 300; y <= 305; y++)
            for (int x = 300; x <= 310; x++)
                ASSERT_EQ(rgb_at(bufor, x, y), (Rgb{12, 34, 56})) << x << ", " << y;
        EXPECT_NE(rgb_at(bufor, 311, 305), (Rgb{12, 34, 56}));
    }
}

} // namespace

// The laser sight: where its march stops, the four translucent lines of the
// beam, and the drawing state it leaves.
#include "harness.h"

#include "app/lifecycle.h"
#include "collision/colmap.h"
#include "collision/laser.h"
#include "render/display.h"
#include "render/sprites.h"
#include "render/view.h"

namespace {

const int NO_CRATE = -1000;

struct LaserCase {
    const char *name;
    float view_x;
    int crate_x, crate_y; // crate index 1, or NO_CRATE
    float x, y, direction;
    int length;
    bool hit;
    Seg ends[4]; // the four lines, in drawing order
};

const LaserCase cases[] = {
    {"crate ahead", 0, 150, 100, 100, 100, 0, 800, true,
     {{100, 100, 144, 100}, {100, 101, 144, 101}, {101, 100, 145, 100}, {101, 101, 145, 101}}},
    {"nothing within the map", 0, NO_CRATE, 0, 100, 100, 0, 800, false, {}},
    {"map edge", 0, NO_CRATE, 0, 400, 300, 0, 800, true,
     {{400, 300, 900, 300}, {400, 301, 900, 301}, {401, 300, 901, 300}, {401, 301, 901, 301}}},
    {"start inside a square", 0, 100, 100, 100, 100, 0, 800, true,
     {{100, 100, 100, 100}, {100, 101, 100, 101}, {101, 100, 101, 100}, {101, 101, 101, 101}}},
    {"length 0", 0, 100, 100, 100, 100, 0, 0, false, {}},
    {"length below 0", 0, 100, 100, 100, 100, 0, -3, false, {}},
    {"length 1 samples the start", 0, 100, 100, 100, 100, 0, 1, true,
     {{100, 100, 100, 100}, {100, 101, 100, 101}, {101, 100, 101, 100}, {101, 101, 101, 101}}},
    {"length 2 samples only the start", 0, 109, 100, 100, 100, 0, 2, false, {}},
    {"length 3 reaches the sample at 2", 0, 109, 100, 100, 100, 0, 3, true,
     {{100, 100, 102, 100}, {100, 101, 102, 101}, {101, 100, 103, 100}, {101, 101, 103, 101}}},
    // 90 degrees with 3.14 for pi falls just short of straight down.
    {"downward", 0, 100, 150, 100, 100, 90, 800, true,
     {{100, 100, 100, 143}, {100, 101, 100, 144}, {101, 100, 101, 143}, {101, 101, 101, 144}}},
    {"view at half a pixel", 0.5f, 150, 100, 100, 100, 0, 800, true,
     {{99, 100, 143, 100}, {99, 101, 143, 101}, {100, 100, 144, 100}, {100, 101, 144, 101}}},
};

class Laser : public World {};

TEST_F(Laser, StopsAtTheFirstMarkAndDrawsFourBlendedLines)
{
    for (const LaserCase &c : cases) {
        SCOPED_TRACE(c.name);
        reset_world();
        Draw_map();
        view_pos(c.view_x, 0);
        if (c.crate_x != NO_CRATE)
            Draw_colision_mask(c.crate_x, c.crate_y, 1);
        // A state of its own, so that a laser that draws nothing is seen to
        // leave it alone.
        solid_mode();
        set_trans_blender(0, 0, 0, 77);
        Picture before = copy_of(bufor);

        Draw_laser(c.x, c.y, c.direction, c.length);

        if (c.hit) {
            std::vector<Seg> segs(c.ends, c.ends + 4);
            Picture want = expected_after_lines(before.get(), {{segs, makecol(255, 0, 0), 42}});
            EXPECT_TRUE(same_picture(bufor, want.get()));
            EXPECT_EQ(current_drawing_mode(), DRAW_MODE_TRANS);
            EXPECT_EQ(current_trans_weight(), 255);
        } else {
            EXPECT_TRUE(same_picture(bufor, before.get()));
            EXPECT_EQ(current_drawing_mode(), DRAW_MODE_SOLID);
            EXPECT_EQ(current_trans_weight(), 77);
        }
    }
}

TEST_F(Laser, EachLineMovesAPixel43Of256TowardRed)
{
    Draw_map();
    Draw_colision_mask(150, 100, 1);
    Picture before = copy_of(bufor);
    Draw_laser(100, 100, 0, 800);

    const int red = makecol(255, 0, 0);
    struct Px {
        int x, y, times;
    };
    const Px px[] = {{100, 100, 1}, {101, 100, 2}, {120, 101, 2}, {144, 101, 2}, {145, 100, 1},
                     {146, 100, 0}, {120, 102, 0}, {120, 99, 0}};
    for (const Px &q : px) {
        int want = getpixel(before.get(), q.x, q.y);
        for (int k = 0; k < q.times; k++)
            want = trans_blend(red, want, 42);
        EXPECT_EQ(rgb_at(bufor, q.x, q.y), rgb_of(want)) << q.x << ", " << q.y;
    }
    // Blended, not painted: a grass pixel keeps most of its green.
    EXPECT_GT(rgb_at(bufor, 101, 100).g, 0);
    EXPECT_NE(rgb_at(bufor, 101, 100), rgb_at(bufor, 100, 100));
}

TEST_F(Laser, AfterAHitMarksAreStillPaintedInTheirExactColours)
{
    Draw_colision_mask(150, 100, 1);
    Draw_laser(100, 100, 0, 800);
    clear_to_color(colbitmap, makecol(0, 0, 0));
    const int ids[] = {1, 300, 511, 65279, 65280};
    for (int id : ids) {
        Draw_colision_mask(400, 300, id);
        EXPECT_EQ(Get_colision_id(400, 300), id);
    }
}

} // namespace

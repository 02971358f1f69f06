// The colour-coded collision map: painted squares, queries and their edges,
// the outside, clearing, and the map shown on the screen under F.
#include "harness.h"

#include "collision/colmap.h"
#include "instances/store.h"
#include "render/display.h"
#include "render/glow.h"
#include "render/view.h"

namespace {

const Rgb BLACK = {0, 0, 0};

::testing::AssertionResult all_black_but(BITMAP *bmp, int x1, int y1, int x2, int y2)
{
    for (int y = 0; y < bmp->h; y++)
        for (int x = 0; x < bmp->w; x++) {
            bool inside = x >= x1 && x <= x2 && y >= y1 && y <= y2;
            if (!inside && rgb_at(bmp, x, y) != BLACK)
                return ::testing::AssertionFailure()
                       << "(" << x << ", " << y << ") is " << rgb_at(bmp, x, y);
        }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult all_black(BITMAP *bmp) { return all_black_but(bmp, 1, 1, 0, 0); }

// Squares must write their colour exactly whether the drawing mode is solid
// or as a glow routine leaves it: translucent at weight 255.
enum Mode { SOLID, AFTER_GLOW };

void enter(Mode m)
{
    if (m == AFTER_GLOW) {
        Draw_bullet(-50, -50, -40, -40);
        ASSERT_EQ(current_drawing_mode(), DRAW_MODE_TRANS);
        ASSERT_EQ(current_trans_weight(), 255);
    }
}

std::string mode_name(const ::testing::TestParamInfo<Mode> &i)
{
    return i.param == SOLID ? "solid" : "after_glow";
}

class MapInMode : public World, public ::testing::WithParamInterface<Mode> {};

TEST_P(MapInMode, SquaresReplaceWhatLiesBeneathWithTheirIdColour)
{
    struct Row {
        int id, r, g, b;
    };
    const Row rows[] = {{0, 0, 0, 255},   {1, 1, 0, 255},     {255, 255, 0, 255},
                        {256, 1, 1, 255}, {510, 255, 1, 255}, {511, 1, 2, 255},
                        {65280, 255, 255, 255}};
    enter(GetParam());
    for (const Row &row : rows) {
        SCOPED_TRACE(row.id);
        clear_to_color(colbitmap, makecol(0, 0, 0));
        // Over another square, so that any blending would show.
        Draw_colision_mask(300, 300, row.id == 65280 ? 1 : 65280);
        Draw_colision_mask(300, 300, row.id);
        EXPECT_EQ(rgb_at(colbitmap, 400, 400), (Rgb{row.r, row.g, row.b}));
        EXPECT_EQ(Get_colision_id(300, 300), row.id);
    }
}

TEST_P(MapInMode, TheHigherIndexWinsAnOverlap)
{
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "higher index to the upper left" : "higher index to the lower right");
        reset_world();
        enter(GetParam());
        instance_create(KIND_PLAYER, 200, 200);
        instance_create(KIND_CRATE, swapped ? 305 : 300, swapped ? 305 : 300);
        instance_create(KIND_CRATE, swapped ? 300 : 305, swapped ? 300 : 305);
        instance_colision_mark();
        int low_only = swapped ? 310 : 295, high_only = swapped ? 295 : 310;
        EXPECT_EQ(Get_colision_id(low_only, low_only), 1);
        EXPECT_EQ(Get_colision_id(high_only, high_only), 2);
        for (int v : {298, 302, 307})
            EXPECT_EQ(Get_colision_id(v, v), 2) << "overlap at " << v;
    }
}

INSTANTIATE_TEST_SUITE_P(Collision, MapInMode, ::testing::Values(SOLID, AFTER_GLOW), mode_name);

struct Edge {
    const char *name;
    float view_x, view_y;
    int first_column, first_row;   // of the square of a crate at (300, 300)
};

void PrintTo(const Edge &e, std::ostream *os) { *os << e.name; }

class SquareEdges : public World, public ::testing::WithParamInterface<Edge> {};

TEST_P(SquareEdges, QueriesFindTheCrateFrom293To307)
{
    const Edge &e = GetParam();
    view_x = e.view_x;
    view_y = e.view_y;
    Draw_colision_mask(300, 300, 7);
    EXPECT_TRUE(all_black_but(colbitmap, e.first_column, e.first_row, e.first_column + 14,
                              e.first_row + 14));
    EXPECT_EQ(rgb_at(colbitmap, e.first_column, e.first_row), rgb_of(colision_colour(7)));
    EXPECT_EQ(rgb_at(colbitmap, e.first_column + 14, e.first_row + 14), rgb_of(colision_colour(7)));

    for (int v = 293; v <= 307; v++) {
        EXPECT_EQ(Get_colision_id(v, 300), 7) << "x " << v;
        EXPECT_EQ(Get_colision_id(300, v), 7) << "y " << v;
    }
    for (int v : {292, 308}) {
        EXPECT_EQ(Get_colision_id(v, 300), 0) << "x " << v;
        EXPECT_EQ(Get_colision_id(300, v), 0) << "y " << v;
    }
}

// Painting and querying under the same view: a fractional view moves the
// square by a column and the queries along with it.
const Edge edges[] = {
    {"view_0", 0, 0, 393, 393},
    {"view_x_plus_half", 0.5f, 0, 392, 393},
    {"view_y_plus_half", 0, 0.5f, 393, 392},
    {"view_minus_half", -0.5f, -0.5f, 393, 393},
    {"view_1_and_minus_1", 1, -1, 392, 394},
};

INSTANTIATE_TEST_SUITE_P(Collision, SquareEdges, ::testing::ValuesIn(edges),
                         [](const ::testing::TestParamInfo<Edge> &i) { return i.param.name; });

class Map : public World {};

TEST_F(Map, OutsideTheMapReads65280AndATruncatedMinusHalfIsInside)
{
    // A square cut by the map's left edge: columns 0 to 7 of rows 393 to 407.
    Draw_colision_mask(-100, 300, 9);
    Draw_colision_mask(300, -100, 9);
    EXPECT_EQ(Get_colision_id(-93, 300), 9);
    EXPECT_EQ(Get_colision_id(-92, 300), 0);

    struct Query {
        float view_x, view_y;
        int x, y, want;
    };
    const Query queries[] = {
        {0, 0, -101, 300, COLISION_OUTSIDE},   // column -1
        {0, 0, 900, 300, COLISION_OUTSIDE},    // column 1000
        {0, 0, 300, -101, COLISION_OUTSIDE},   // row -1
        {0, 0, 300, 700, COLISION_OUTSIDE},    // row 800
        {0, 0, -100, 300, 9},                  // column 0
        {0, 0, 899, 300, 0},                   // column 999
        {0, 0, 300, -100, 9},                  // row 0
        {0, 0, 300, 699, 0},                   // row 799
        // Column values between -1 and 0 truncate to column 0, not -1.
        {0.5f, 0, -100, 300, 9},
        {0.75f, 0, -100, 300, 9},
        {-0.5f, 0, -101, 300, 9},
        {0, 0.5f, 300, -100, 9},
        {1, 0, -100, 300, COLISION_OUTSIDE},
        {0, 1, 300, -100, COLISION_OUTSIDE},
        // Columns 999.5 and row 799.5 are the last ones inside.
        {-0.5f, 0, 899, 300, 0},
        {0, -0.5f, 300, 699, 0},
        {-1, 0, 899, 300, COLISION_OUTSIDE},
    };
    for (const Query &q : queries) {
        view_x = q.view_x;
        view_y = q.view_y;
        EXPECT_EQ(Get_colision_id(q.x, q.y), q.want)
            << "(" << q.x << ", " << q.y << ") with view (" << q.view_x << ", " << q.view_y << ")";
    }
}

TEST_F(Map, ASquareWhollyOutsideLeavesNoMark)
{
    const int places[][2] = {{2000, 300}, {-208, 300}, {300, -208}, {908, 300}, {300, 708}};
    for (const auto &at : places) {
        SCOPED_TRACE(::testing::Message() << "(" << at[0] << ", " << at[1] << ")");
        Draw_colision_mask(at[0], at[1], 5);
        EXPECT_TRUE(all_black(colbitmap));
        EXPECT_EQ(Get_colision_id(at[0], at[1]), COLISION_OUTSIDE);
    }
}

TEST_F(Map, ASquareWhoseEdgeTruncatesToColumn0KeepsThatColumn)
{
    // Its right edge is trunc(-0.5) = 0: column 0 is painted, nothing more.
    view_x = 0.5f;
    Draw_colision_mask(-107, 300, 4);
    EXPECT_TRUE(all_black_but(colbitmap, 0, 393, 0, 407));
    EXPECT_EQ(rgb_at(colbitmap, 0, 393), rgb_of(colision_colour(4)));
    EXPECT_EQ(rgb_at(colbitmap, 0, 407), rgb_of(colision_colour(4)));
}

TEST_F(Map, ClearingEmptiesTheMapWhetherFIsHeldOrNot)
{
    for (int f : {0, 1}) {
        key[KEY_F] = f;
        Draw_colision_mask(300, 300, 3);
        Draw_colision_mask(-100, -100, 65280);
        clean_collision_bufor();
        EXPECT_TRUE(all_black(colbitmap)) << "F " << f;
        EXPECT_EQ(Get_colision_id(300, 300), 0);
    }
}

TEST_F(Map, UnderFTheMapGoesOntoTheScreenFromItsPixel100And100)
{
    // Map pixel (100, 100) is the centre of a square at world (0, 0), map
    // pixel (899, 699) that of one at (799, 599).
    Draw_colision_mask(0, 0, 256);
    Draw_colision_mask(799, 599, 65280);
    Draw_colision_mask(400, 300, 1);
    Picture want(create_bitmap(800, 600));
    clear_to_color(want.get(), makecol(0, 0, 0));
    rectfill(want.get(), -7, -7, 7, 7, makecol(1, 1, 255));
    rectfill(want.get(), 792, 592, 806, 606, makecol(255, 255, 255));
    rectfill(want.get(), 393, 293, 407, 307, makecol(1, 0, 255));

    key[KEY_F] = 1;
    clean_collision_bufor();
    EXPECT_TRUE(same_picture(screen, want.get()));
    EXPECT_EQ(rgb_at(screen, 0, 0), (Rgb{1, 1, 255}));
    EXPECT_EQ(rgb_at(screen, 8, 8), BLACK);
}

TEST_F(Map, HoldingFReplacesEachPresentedFrameUntilReleased)
{
    instance_create(KIND_CRATE, 2000, 2000);   // index 0 is never found
    instance_create(KIND_CRATE, 300, 300);
    mouse_x = 600;
    mouse_y = 500;
    Picture map_frame(create_bitmap(800, 600));
    clear_to_color(map_frame.get(), makecol(0, 0, 0));
    rectfill(map_frame.get(), 293, 293, 307, 307, makecol(1, 0, 255));

    key[KEY_F] = 1;
    for (int t = 0; t < 2; t++) {
        run_ticks(1);
        EXPECT_TRUE(same_picture(screen, map_frame.get())) << "tick " << t + 1;
        EXPECT_TRUE(all_black(colbitmap));
    }

    key[KEY_F] = 0;
    run_ticks(1);
    EXPECT_EQ(rgb_at(screen, 0, 300), rgb_at(grass, 0, 300));
    Picture crate(create_sub_bitmap(screen, 292, 292, 16, 16));
    EXPECT_TRUE(same_picture(crate.get(), wall));
}

} // namespace

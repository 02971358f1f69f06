// The view and the sprite drawing: world to screen by truncation toward zero,
// the field's cells and the background beyond them, sprite placement and the
// magenta mask in any drawing mode.
#include "harness.h"

#include <functional>

#include "render/display.h"
#include "render/sprites.h"
#include "render/view.h"

namespace {

const int FIELD_CELL = 340;

Picture cut(BITMAP *bmp, int x, int y, int w, int h)
{
    return Picture(create_sub_bitmap(bmp, x, y, w, h));
}

// One pixel wide line across a field cell: a column when vertical, else a row.
Picture strip(BITMAP *bmp, bool vertical, int at)
{
    return vertical ? cut(bmp, at, 0, 1, FIELD_CELL) : cut(bmp, 0, at, FIELD_CELL, 1);
}

::testing::AssertionResult all_of_colour(BITMAP *bmp, int x, int y, int w, int h, Rgb want)
{
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++)
            if (rgb_at(bmp, i, j) != want)
                return ::testing::AssertionFailure()
                       << "(" << i << ", " << j << ") is " << rgb_at(bmp, i, j) << " not " << want;
    return ::testing::AssertionSuccess();
}

void draw_field(float vx, float vy)
{
    view_x = vx;
    view_y = vy;
    clear_to_color(bufor, makecol(150, 255, 150));
    Draw_map();
}

struct Placement {
    const char *name;
    bool x_axis;
    float view;
    int screen;   // a line of the buffer
    int grass;    // the line of the grass image it shows, or -1 for background
};

void PrintTo(const Placement &p, std::ostream *os) { *os << p.name; }

class FieldPlacement : public World, public ::testing::WithParamInterface<Placement> {};

TEST_P(FieldPlacement, ShowsTheTruncatedLine)
{
    const Placement &p = GetParam();
    draw_field(p.x_axis ? p.view : 0, p.x_axis ? 0 : p.view);
    Picture got = strip(bufor, p.x_axis, p.screen);
    if (p.grass < 0) {
        EXPECT_TRUE(all_of_colour(got.get(), 0, 0, got->w, got->h, LIGHT_GREEN));
        return;
    }
    Picture want = strip(grass, p.x_axis, p.grass);
    EXPECT_TRUE(same_picture(got.get(), want.get()));
    // The neighbouring lines of the image differ, so an off-by-one shows.
    for (int d : {-1, 1}) {
        int n = p.grass + d;
        if (n < 0 || n >= FIELD_CELL)
            continue;
        Picture other = strip(grass, p.x_axis, n);
        EXPECT_FALSE(same_picture(got.get(), other.get())) << "grass line " << n;
    }
}

const Placement placements[] = {
    {"x_view_0", true, 0, 0, 0},
    {"x_view_plus_half_truncates_to_0", true, 0.5f, 0, 0},
    {"x_view_minus_half_truncates_to_0", true, -0.5f, 0, 0},
    {"x_view_minus_1_background", true, -1, 0, -1},
    {"x_view_minus_1_field", true, -1, 1, 0},
    {"x_view_10_5", true, 10.5f, 0, 10},
    {"x_view_minus_10_5_background", true, -10.5f, 9, -1},
    {"x_view_minus_10_5_field", true, -10.5f, 10, 0},
    // Column 1 starts at trunc(329.5) and covers column 0's last line.
    {"x_view_10_5_column_0_end", true, 10.5f, 328, 338},
    {"x_view_10_5_column_1_over_column_0", true, 10.5f, 329, 0},
    {"x_view_minus_10_5_column_0_end", true, -10.5f, 349, 339},
    {"x_view_minus_10_5_column_1_start", true, -10.5f, 350, 0},
    {"y_view_plus_half_truncates_to_0", false, 0.5f, 0, 0},
    {"y_view_minus_half_truncates_to_0", false, -0.5f, 0, 0},
    {"y_view_minus_1_background", false, -1, 0, -1},
    {"y_view_minus_1_field", false, -1, 1, 0},
    {"y_view_10_5", false, 10.5f, 0, 10},
    {"y_view_minus_10_5_field", false, -10.5f, 10, 0},
    {"y_view_10_5_row_1_over_row_0", false, 10.5f, 329, 0},
};

INSTANTIATE_TEST_SUITE_P(Render, FieldPlacement, ::testing::ValuesIn(placements),
                         [](const ::testing::TestParamInfo<Placement> &i) { return i.param.name; });

class Field : public World {};

TEST_F(Field, CellsTileTheWorldAndBackgroundShowsBeyond)
{
    // The field's bottom right corner, 1360 x 1020, falls at (760, 570).
    draw_field(600, 450);
    Picture want(create_bitmap(800, 600));
    clear_to_color(want.get(), makecol(150, 255, 150));
    for (int left : {-260, 80, 420})
        for (int top : {-450, -110, 230})
            blit(grass, want.get(), 0, 0, left, top, FIELD_CELL, FIELD_CELL);
    EXPECT_TRUE(same_picture(bufor, want.get()));
    EXPECT_TRUE(all_of_colour(bufor, 760, 0, 40, 600, LIGHT_GREEN));
    EXPECT_TRUE(all_of_colour(bufor, 0, 570, 800, 30, LIGHT_GREEN));

    // The view of the player at its starting point: strips left and above.
    draw_field(-200, -100);
    EXPECT_TRUE(all_of_colour(bufor, 0, 0, 200, 600, LIGHT_GREEN));
    EXPECT_TRUE(all_of_colour(bufor, 0, 0, 800, 100, LIGHT_GREEN));
    Picture corner = cut(bufor, 200, 100, FIELD_CELL, FIELD_CELL);
    EXPECT_TRUE(same_picture(corner.get(), grass));
}

// A 16 x 16 image with a magenta frame and hole, to stand in for the cross.
Picture even_cross()
{
    Picture c(create_bitmap(16, 16));
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            bool mask = x == 0 || y == 0 || (x > 5 && x < 10 && y > 5 && y < 10);
            putpixel(c.get(), x, y, mask ? makecol(255, 0, 255) : makecol(10 * x, 200, 12 * y));
        }
    return c;
}

// Swaps an image in for the duration of a test.
struct SwapImage {
    BITMAP *&slot;
    BITMAP *saved;
    SwapImage(BITMAP *&s, BITMAP *with) : slot(s), saved(s) { slot = with; }
    ~SwapImage() { slot = saved; }
};

struct Sprite {
    const char *name;
    BITMAP **image;
    float view;
    std::function<void()> draw;
    int left, top;
    bool even_cross;
};

struct SpriteCase {
    Sprite sprite;
    bool translucent;
};

void PrintTo(const SpriteCase &c, std::ostream *os)
{
    *os << c.sprite.name << (c.translucent ? " translucent" : " solid");
}

class SpritePlacement : public World, public ::testing::WithParamInterface<SpriteCase> {};

// Every pixel of the image at (left, top) over `under`, magenta skipped.
Picture expected_over(BITMAP *under, BITMAP *image, int left, int top)
{
    Picture out = copy_of(under);
    for (int y = 0; y < image->h; y++)
        for (int x = 0; x < image->w; x++) {
            int c = getpixel(image, x, y);
            if (rgb_of(c) != Rgb{255, 0, 255})
                putpixel(out.get(), left + x, top + y, c);
        }
    return out;
}

TEST_P(SpritePlacement, DrawsEveryUnmaskedPixelAtItsCorner)
{
    const SpriteCase &c = GetParam();
    Picture sixteen = even_cross();
    SwapImage swap(cross, c.sprite.even_cross ? sixteen.get() : cross);

    for (int y = 0; y < 600; y++)
        for (int x = 0; x < 800; x++)
            putpixel(bufor, x, y, makecol(x & 255, y & 255, (x + y) & 255));
    Picture before = copy_of(bufor);
    view_x = view_y = c.sprite.view;
    if (c.translucent) {
        drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
        set_trans_blender(0, 0, 0, 100);
    }
    c.sprite.draw();
    solid_mode();

    Picture want = expected_over(before.get(), *c.sprite.image, c.sprite.left, c.sprite.top);
    EXPECT_TRUE(same_picture(bufor, want.get()));
}

const Sprite sprites[] = {
    {"wall_view_0", &wall, 0, [] { Draw_wall(100, 100, 0); }, 92, 92, false},
    {"wall_view_plus_half", &wall, 0.5f, [] { Draw_wall(100, 100, 0); }, 91, 91, false},
    {"wall_view_minus_half", &wall, -0.5f, [] { Draw_wall(100, 100, 0); }, 92, 92, false},
    {"wall_view_minus_1", &wall, -1, [] { Draw_wall(100, 100, 0); }, 93, 93, false},
    {"player_view_0", &player, 0, [] { Draw_player(200, 150, 0); }, 184, 134, false},
    {"player_view_plus_half", &player, 0.5f, [] { Draw_player(200, 150, 0); }, 183, 133, false},
    // The cross-hair is placed in screen coordinates: the view plays no part.
    {"cross_15", &cross, 12.5f, [] { Draw_cross(400, 300); }, 393, 293, false},
    {"cross_16", &cross, 0, [] { Draw_cross(400, 300); }, 392, 292, true},
};

std::vector<SpriteCase> sprite_cases()
{
    std::vector<SpriteCase> out;
    for (const Sprite &s : sprites)
        for (bool t : {false, true})
            out.push_back({s, t});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Render, SpritePlacement, ::testing::ValuesIn(sprite_cases()),
                         [](const ::testing::TestParamInfo<SpriteCase> &i) {
                             return std::string(i.param.sprite.name) +
                                    (i.param.translucent ? "_translucent" : "_solid");
                         });

} // namespace

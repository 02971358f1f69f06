// The game's window after start-up: the field and its background, the title
// line, the cross-hair and read-out at the pointer, the debug line of the left
// button, the collision map under F, and Escape.
#include <X11/keysym.h>

#include <string.h>

#include <map>
#include <tuple>

#include "window_harness.h"

namespace {

class Started : public GameWindow {
protected:
    void SetUp() override
    {
        GameWindow::SetUp();
        if (!HasFatalFailure())
            launch();
    }

};

int count_black(const Picture &f, int x, int y, int w, int h)
{
    int n = 0;
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++)
            n += f.contains(i, j) && f.at(i, j) == BLACK;
    return n;
}

// The title line, drawn at (10, 10) in the library's 8 x 8 font: its glyphs
// pin down where the other lines of text are and what they say.
const char TITLE[] = "Tarvello test   WSAD-chodzimy LPM-strzelamy B-tworzenie skrzynek F-mapa kolizji";

std::vector<bool> title_glyph(const Picture &f, char c)
{
    return black_mask(f, 10 + 8 * (int)(strchr(TITLE, c) - TITLE), 10, 8, 8);
}

// Black pixels in the rectangle widened by `pad`, but outside the rectangle.
int black_around(const Picture &f, int x, int y, int w, int h, int pad)
{
    return count_black(f, x - pad, y - pad, w + 2 * pad, h + 2 * pad) - count_black(f, x, y, w, h);
}

TEST_F(Started, FieldStartsAt200x100OverLightGreenUnderTheTitleLine)
{
    move_pointer(700, 500);
    Picture f;
    ASSERT_TRUE(wait_frame([&](const Picture &g) {
        f = g;
        return cross_at(g, 700, 500);
    }));

    // Left of and above the field: light green (the title line aside).
    for (int x = 0; x < 200; x++)
        ASSERT_EQ(f.at(x, 150), LIGHT_GREEN) << "x " << x;
    for (int y = 0; y < 100; y++)
        ASSERT_EQ(f.at(700, y), LIGHT_GREEN) << "y " << y;
    for (int x = 200; x < 800; x++)
        ASSERT_EQ(f.at(x, 99), LIGHT_GREEN) << "x " << x;

    // The field's top-left cell: the grass image's own pixels, from (200, 100)
    // to where the player's sprite begins.
    for (int y = 100; y < 280; y++)
        for (int x = 200; x < 380; x++)
            ASSERT_EQ(f.at(x, y), grass_.at(x - 200, y - 100)) << "at " << x << "," << y;

    // The title line: 79 glyphs of 8 x 8 from (10, 10), black, on a
    // transparent background; nothing black around it in the top strip.
    int title = count_black(f, 10, 10, 79 * 8, 8);
    EXPECT_GT(title, 400);
    EXPECT_EQ(count_black(f, 0, 0, 800, 40), title);
    EXPECT_GT(count_black(f, 10, 10, 8, 8), 0) << "the first glyph, T";
    EXPECT_GT(count_black(f, 10 + 78 * 8, 10, 8, 8), 0) << "the last glyph, i";
}

TEST_F(Started, CrossHairIsCentredOnThePointerAndTheReadOutSitsAtPlus16)
{
    // "MOUSE ID: 0" is 11 glyphs of 8 x 8.
    const int RW = 88, RH = 8;
    std::vector<bool> first;
    int last_x = -1, last_y = -1;
    for (auto [pointer_x, pointer_y] : {std::pair{600, 200}, std::pair{300, 450}}) {
        // Plain copies: C++17 lets no lambda capture a structured binding.
        const int px = pointer_x, py = pointer_y;
        move_pointer(px, py);
        Picture f;
        ASSERT_TRUE(wait_frame([&](const Picture &g) {
            f = g;
            return cross_at(g, px, py) && count_black(g, px + 16, py + 16, RW, RH) > 20;
        })) << "pointer at " << px << "," << py;
        EXPECT_EQ(black_around(f, px + 16, py + 16, RW, RH, 6), 0);
        // "MOUSE ID: ": M, S and D are the title line's glyphs, in place.
        for (auto [k, c] : {std::pair{0, 'M'}, {3, 'S'}, {7, 'D'}, {5, ' '}, {9, ' '}})
            EXPECT_EQ(black_mask(f, px + 16 + 8 * k, py + 16, 8, 8), title_glyph(f, c))
                << "glyph " << k << " of the read-out at " << px << "," << py;
        std::vector<bool> mask = black_mask(f, px + 16, py + 16, RW, RH);
        if (first.empty()) {
            first = mask;
        } else {
            // The same text, moved with the pointer; gone from where it was.
            EXPECT_EQ(mask, first);
            EXPECT_EQ(count_black(f, last_x + 16, last_y + 16, RW, RH), 0);
        }
        last_x = px;
        last_y = py;
    }
}

TEST_F(Started, DebugLineShowsTheLeftButton)
{
    // "MB %d , %d" at (10, 64): glyph 3 is the button now, glyph 7 its state
    // at the previous tick.
    const int X = 10, Y = 64;
    move_pointer(300, 450);
    auto cell = [](const Picture &f, int k) { return black_mask(f, X + 8 * k, Y, 8, 8); };

    Picture up;
    ASSERT_TRUE(wait_frame([&](const Picture &g) {
        up = g;
        return count_black(g, X, Y, 64, 8) > 20;
    }));
    EXPECT_EQ(cell(up, 3), cell(up, 7)) << "MB 0 , 0";
    EXPECT_EQ(black_around(up, X, Y, 64, 8, 4), 0);
    for (auto [k, c] : {std::pair{0, 'M'}, {1, 'B'}, {2, ' '}, {4, ' '}, {6, ' '}})
        EXPECT_EQ(cell(up, k), title_glyph(up, c)) << "glyph " << k;

    auto one_one = [&](const Picture &g) {
        for (int k : {0, 1, 2, 4, 5, 6})
            if (cell(g, k) != cell(up, k))
                return false;
        return cell(g, 3) != cell(up, 3) && cell(g, 3) == cell(g, 7);
    };
    button(1, true);
    bool seen = wait_frame(one_one);
    // "MB 1 , 1" is the steady state while the button stays down: every frame
    // for a while shows it.
    bool steady = seen && frames_hold(one_one, 0.2);
    button(1, false);
    ASSERT_TRUE(seen) << "MB 1 , 1 never showed while the button was held";
    EXPECT_TRUE(steady) << "MB 1 , 1 did not stay while the button was held";

    EXPECT_TRUE(wait_frame([&](const Picture &g) {
        return black_mask(g, X, Y, 64, 8) == black_mask(up, X, Y, 64, 8);
    })) << "MB 0 , 0 did not come back after the release";
}

TEST_F(Started, FShowsTheCollisionMapInIdColours)
{
    move_pointer(300, 450);
    // Crates 1, 2 and 4 of the opening scene, with the view at (-200, -100);
    // crate 3 at (1000, 284) lies off the screen. Index n up to 255 is the
    // colour (n, 0, 255).
    const struct {
        int id, cx, cy;
    } crates[] = {{1, 500, 400}, {2, 520, 384}, {4, 540, 368}};

    key(XK_f, true);
    Picture f;
    std::map<std::tuple<int, int, int>, int> counts;
    bool seen = wait_frame([&](const Picture &g) {
        f = g;
        counts.clear();
        for (const Rgb &c : g.px)
            counts[{c.r, c.g, c.b}]++;
        return counts[{0, 0, 0}] == 800 * 600 - 3 * 225;
    });
    key(XK_f, false);
    ASSERT_TRUE(seen) << "the screen never became the black map with three squares";

    for (const auto &c : crates) {
        Rgb id = {c.id, 0, 255};
        EXPECT_EQ((counts[{c.id, 0, 255}]), 225) << "crate " << c.id;
        // A 15 x 15 square from 7 before to 7 after the centre.
        for (int y = c.cy - 7; y <= c.cy + 7; y++)
            for (int x = c.cx - 7; x <= c.cx + 7; x++)
                ASSERT_EQ(f.at(x, y), id) << "crate " << c.id << " at " << x << "," << y;
        EXPECT_NE(f.at(c.cx - 8, c.cy), id);
        EXPECT_NE(f.at(c.cx + 8, c.cy), id);
        EXPECT_NE(f.at(c.cx, c.cy - 8), id);
        EXPECT_NE(f.at(c.cx, c.cy + 8), id);
    }
    // The player is never painted into the map.
    EXPECT_EQ(f.at(400, 300), BLACK);

    // Released, the picture comes back.
    EXPECT_TRUE(wait_frame([&](const Picture &g) {
        return g.at(100, 300) == LIGHT_GREEN && g.at(250, 150) == grass_.at(50, 50);
    }));
}

TEST_F(Started, EscapeEndsTheProcessWithStatusZero)
{
    EXPECT_TRUE(escape_ends_with_status_0());
}

}  // namespace

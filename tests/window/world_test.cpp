// The world in the real window: walking scrolls the field around a centred
// player, B makes crates under the pointer, the laser sight follows the aim
// and stops at the first crate.
#include <X11/keysym.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "window_harness.h"

namespace {

class World : public GameWindow {
protected:
    void SetUp() override
    {
        GameWindow::SetUp();
        if (!HasFatalFailure())
            launch();
    }

    // A pixel of the laser's band over the field: red raised, green lowered.
    bool reddened(const Picture &f, int x, int y) const
    {
        Rgb c = f.at(x, y), g = field_at(x, y);
        return c.r > g.r + 10 && c.g < g.g - 5;
    }
    bool band_near(const Picture &f, int x, int y) const
    {
        for (int j = -1; j <= 1; j++)
            for (int i = -1; i <= 1; i++)
                if (reddened(f, x + i, y + j))
                    return true;
        return false;
    }
};

int digits(int n)
{
    int d = 1;
    while (n >= 10) {
        n /= 10;
        d++;
    }
    return d;
}

TEST_F(World, HoldingDScrollsTheFieldWhileThePlayerStaysInTheMiddle)
{
    // Pointer straight right of the player: aim 0, so the sprite is drawn as
    // stored, its top-left corner at (384, 284).
    move_pointer(700, 300);
    auto player_centred = [&](const Picture &f) {
        for (int j = 0; j < player_.h; j++)
            for (int i = 0; i < player_.w; i++) {
                int sx = 384 + i, sy = 284 + j;
                // The laser's band runs over the sprite along rows 300 and 301.
                if (player_.at(i, j) == MAGENTA || (sx >= 400 && (sy == 300 || sy == 301)))
                    continue;
                if (f.at(sx, sy) != player_.at(i, j))
                    return false;
            }
        return true;
    };
    // The field's left edge: the first pixel of row 150 that is not
    // background, where the grass image's row 50 begins.
    auto left_edge = [&](const Picture &f) {
        int e = 0;
        while (e < 800 && f.at(e, 150) == LIGHT_GREEN)
            e++;
        for (int i = 0; i < 20; i++)
            if (e + i >= 800 || f.at(e + i, 150) != grass_.at(i, 50))
                return -1;
        return e;
    };

    ASSERT_TRUE(wait_frame([&](const Picture &f) { return player_centred(f) && left_edge(f) == 200; }));

    key(XK_d, true);
    Picture f;
    bool scrolled = wait_frame([&](const Picture &g) {
        f = g;
        int e = left_edge(g);
        return e >= 0 && e < 120;
    });
    key(XK_d, false);
    ASSERT_TRUE(scrolled) << "the field's left edge did not move left";
    EXPECT_TRUE(player_centred(f));
    // No vertical movement: the field still starts at row 100.
    int e = left_edge(f);
    EXPECT_EQ(f.at(300, 99), LIGHT_GREEN);
    EXPECT_EQ(f.at(300, 100), grass_.at((300 - e) % 340, 0));
}

TEST_F(World, BUnderAStillPointerMakesCratesThereAndTheReadOutShowsTheNewest)
{
    const int PX = 650, PY = 200;  // world (450, 100): open field
    const int RX = PX + 16, RY = PY + 16;
    move_pointer(PX, PY);
    Picture before;
    ASSERT_TRUE(wait_frame([&](const Picture &g) {
        before = g;
        return cross_at(g, PX, PY) && black_mask(g, RX, RY, 88, 8) != std::vector<bool>(88 * 8);
    }));
    ASSERT_FALSE(crate_at(before, PX, PY));

    // The newest index under the pointer, read from the collision map under
    // F: the square of the highest index covers the stack.
    auto newest = [&](const Picture &g) { return square_id(g, PX, PY); };
    // The read-out keeps "MOUSE ID: " and shows exactly as many digits as n.
    auto read_out_shows = [&](const Picture &g, int n) {
        for (int k = 0; k < 10; k++)
            if (black_mask(g, RX + 8 * k, RY, 8, 8) != black_mask(before, RX + 8 * k, RY, 8, 8))
                return false;
        std::vector<bool> blank(64, false);
        for (int k = 10; k < 10 + digits(n); k++)
            if (black_mask(g, RX + 8 * k, RY, 8, 8) == blank)
                return false;
        return black_mask(g, RX + 8 * (10 + digits(n)), RY, 8, 8) == blank;
    };

    key(XK_b, true);
    bool made = wait_frame([&](const Picture &g) { return crate_at(g, PX, PY); });
    key(XK_b, false);
    ASSERT_TRUE(made) << "no crate appeared under the pointer";

    int first = -1;
    key(XK_f, true);
    bool read = wait_frame([&](const Picture &g) { return (first = newest(g)) >= 5; });
    key(XK_f, false);
    ASSERT_TRUE(read) << "no square of a new crate (index 5 or more) under the pointer";
    Picture shown;
    ASSERT_TRUE(wait_frame([&](const Picture &g) {
        shown = g;
        return crate_at(g, PX, PY);
    }));
    EXPECT_TRUE(read_out_shows(shown, first)) << "index " << first;
    EXPECT_NE(black_mask(shown, RX, RY, 88 + 24, 8), black_mask(before, RX, RY, 88 + 24, 8));

    // Held again, B goes on making crates: the newest index grows.
    key(XK_b, true);
    key(XK_f, true);
    int later = -1;
    bool grew = wait_frame([&](const Picture &g) { return (later = newest(g)) >= first + 10; });
    key(XK_b, false);
    ASSERT_TRUE(grew) << "the newest index stayed at " << later;
    // Released, it stays put.
    ASSERT_TRUE(poll_until([&] {
        int a = newest(grab());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        later = newest(grab());
        return a == later && later > first;
    }));
    key(XK_f, false);
    EXPECT_TRUE(wait_frame([&](const Picture &g) { return crate_at(g, PX, PY) && read_out_shows(g, later); }))
        << "index " << later;
}

TEST_F(World, LaserRunsFromThePlayerTowardThePointerAndStopsAtTheFirstCrate)
{
    // Samples along the ray from the player's centre (400, 300) to (tx, ty),
    // every 4 pixels from distance `from` to `to`, shifted sideways by `side`.
    auto along = [](int tx, int ty, double from, double to, double side, auto &&each) {
        double dx = tx - 400, dy = ty - 300, len = std::sqrt(dx * dx + dy * dy);
        double ux = dx / len, uy = dy / len;
        for (double d = from; d <= to; d += 4)
            if (!each((int)std::lround(400 + ux * d - uy * side), (int)std::lround(300 + uy * d + ux * side)))
                return false;
        return true;
    };

    // Open field: from the player to the pointer and on past it to the edge
    // of the window (about 430 pixels out along this aim); nowhere beside it.
    move_pointer(650, 200);
    const double to_pointer = std::sqrt(250.0 * 250 + 100 * 100);
    Picture f;
    bool open = wait_frame([&](const Picture &g) {
        f = g;
        auto on = [&](int x, int y) { return band_near(g, x, y); };
        return cross_at(g, 650, 200) && along(650, 200, 30, to_pointer - 12, 0, on) &&
               along(650, 200, to_pointer + 12, 425, 0, on);
    });
    ASSERT_TRUE(open) << "no red band from the player through the pointer to the window's edge";
    for (double side : {-8.0, 8.0})
        EXPECT_TRUE(along(650, 200, 30, 425, side, [&](int x, int y) {
            return std::hypot(x - 650, y - 200) < 12 || !reddened(f, x, y);
        })) << "red pixels 8 pixels to the side of the aim";

    // Pointer on crate 1 at screen (500, 400): the band reaches the crate,
    // whose square begins about 131 pixels out, and nothing lies beyond it.
    move_pointer(500, 400);
    bool stopped = wait_frame([&](const Picture &g) {
        return cross_at(g, 500, 400) && along(500, 400, 30, 120, 0, [&](int x, int y) { return band_near(g, x, y); }) &&
               along(500, 400, 160, 260, 0, [&](int x, int y) { return !band_near(g, x, y); });
    });
    EXPECT_TRUE(stopped) << "the band did not end at crate 1";
}

}  // namespace

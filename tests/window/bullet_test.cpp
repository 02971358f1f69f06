// A shot in the real window: the bullet's streak on its way to a crate, the
// sparks of its burst, and the crate pushed along the line of flight.
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>

#include "window_harness.h"

namespace {

class Bullet : public GameWindow {
protected:
    void SetUp() override
    {
        GameWindow::SetUp();
        if (!HasFatalFailure())
            launch();
    }
};

TEST_F(Bullet, ClickOnACrateFiresAStreakThatBurstsIntoSparksAndPushesTheCrate)
{
    // Nothing in the images is this yellow, so every yellow pixel is a glow
    // line's.
    for (const Picture *img : {&grass_, &wall_, &player_, &cross_})
        for (const Rgb &c : img->px)
            ASSERT_FALSE(is_yellow(c)) << c;

    // A crate far up and right of the player, so that the shot flies about
    // 15 ticks: pointer at screen (720, 140), world (520, 40).
    const int PX = 720, PY = 140;
    const double DX = PX - 400, DY = PY - 300, LEN = std::sqrt(DX * DX + DY * DY);
    const double UX = DX / LEN, UY = DY / LEN;
    move_pointer(PX, PY);
    ASSERT_TRUE(wait_frame([&](const Picture &g) { return cross_at(g, PX, PY); }));
    key(XK_b, true);
    bool made = wait_frame([&](const Picture &g) { return crate_at(g, PX, PY); });
    key(XK_b, false);
    ASSERT_TRUE(made) << "B made no crate under the pointer";

    // The crate on top of the stack under the pointer: the one a shot hits.
    int id = -1;
    key(XK_f, true);
    bool read = wait_frame([&](const Picture &g) { return (id = square_id(g, PX, PY)) >= 5; });
    key(XK_f, false);
    ASSERT_TRUE(read) << "no square of a new crate under the pointer";
    ASSERT_TRUE(wait_frame([&](const Picture &g) { return crate_at(g, PX, PY); }));

    // Distance along the line of flight from the player's centre, and from it.
    auto along = [&](int x, int y) { return (x - 400) * UX + (y - 300) * UY; };
    auto aside = [&](int x, int y) { return std::fabs(-(x - 400) * UY + (y - 300) * UX); };

    // The streak, on the way and well short of the crate (sparks never fly
    // back that far).
    const int X0 = 380, Y0 = 100, W = 400, H = 220;
    button(1, true);
    bool streak = wait_frame(
        [&](const Picture &g) {
            for (int y = Y0; y < Y0 + H; y++)
                for (int x = X0; x < X0 + W; x++)
                    if (is_yellow(g.at(x, y)) && along(x, y) > 30 && along(x, y) < LEN - 100 &&
                        aside(x, y) < 6)
                        return true;
            return false;
        },
        5.0, X0, Y0, W, H);
    button(1, false);
    ASSERT_TRUE(streak) << "no yellow streak between the player and the crate";

    // Sparks: yellow near the crate, still there a good while later (a
    // streak crosses any one place within a frame or two).
    auto sparks = [&](const Picture &g) {
        for (int y = PY - 100; y <= PY + 100; y++)
            for (int x = PX - 100; x <= PX + 100; x++)
                if (g.contains(x, y) && std::hypot(x - PX, y - PY) < 100 && is_yellow(g.at(x, y)))
                    return true;
        return false;
    };
    double first = -1;
    bool lasting = wait_frame([&](const Picture &g) {
        if (!sparks(g))
            return false;
        if (first < 0)
            first = now_seconds();
        return now_seconds() - first >= 0.3;
    });
    ASSERT_TRUE(lasting) << (first < 0 ? "no sparks near the crate" : "the sparks did not last");

    // The crate's square under F: moved off the pointer along the line of
    // flight, by about the 10 pixels that a push of 3 with friction 0.7 gives.
    // Where it came to rest it is painted over the rest of the stack, so its
    // whole square shows.
    key(XK_f, true);
    int cx = 0, cy = 0;
    bool moved = wait_frame([&](const Picture &g) {
        int n = 0, x0 = 800, y0 = 600, x1 = -1, y1 = -1;
        for (int y = PY - 30; y <= PY + 30; y++)
            for (int x = PX - 30; x <= PX + 30; x++)
                if (g.contains(x, y) && decode_id(g.at(x, y)) == id) {
                    n++;
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
        if (n != 225 || x1 - x0 != 14 || y1 - y0 != 14)
            return false;
        cx = x0 + 7;
        cy = y0 + 7;
        double d = std::hypot(cx - PX, cy - PY);
        return d >= 6 && d <= 12 && ((cx - PX) * UX + (cy - PY) * UY) / d > 0.95;
    });
    key(XK_f, false);
    EXPECT_TRUE(moved) << "crate " << id << " last seen at " << cx << "," << cy << ", shot from (400, 300) at ("
                       << PX << ", " << PY << ")";
}

}  // namespace

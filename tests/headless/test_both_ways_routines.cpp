// The drawing routines one at a time, on small bitmaps where every placement
// across every edge and corner can be tried: drawn the usual way and the plain
// way from the same pixels, they must leave the same pixels.
#include "both_ways.h"

#include <vector>

#include "collision/colmap.h"
#include "collision/laser.h"
#include "render/glow.h"
#include "render/sprites.h"
#include "render/view.h"

namespace {

using namespace differential;

TEST_F(BothWays, CrateSpritesMatchRotateSpriteAcrossEveryEdge)
{
    BITMAP *masked = make(16, 16), *odd = make(15, 13);
    fill_noise(masked, 11, 5);
    fill_noise(odd, 12, 4);
    struct Sprite {
        const char *name;
        BITMAP *bmp;
    } sprites[] = {{"wall.bmp", saved_wall}, {"16 x 16 with mask pixels", masked},
                   {"15 x 13 with mask pixels", odd}, {"player.bmp", player}};
    bufor = make(64, 48);
    for (const Sprite &sp : sprites) {
        SCOPED_TRACE(sp.name);
        wall = sp.bmp;
        for (bool clipped : {false, true}) {
            if (clipped)
                set_clip_rect(bufor, 5, 3, 50, 40);
            else
                set_clip_rect(bufor, 0, 0, bufor->w - 1, bufor->h - 1);
            for (int i = 0; i < 2; i++) {
                bool translucent = i == 1;
                if (translucent) {
                    drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
                    set_trans_blender(0, 0, 0, 15);
                } else {
                    solid_mode();
                }
                int changed = 0;
                // World point (x, y) puts the sprite's corner at (x - 8, y - 8).
                for (int y = -sp.bmp->h + 6; y <= bufor->h + 10; y++) {
                    for (int x = -sp.bmp->w + 6; x <= bufor->w + 10; x++) {
                        fill_noise(bufor, (uint32_t)(x * 977 + y));
                        BothWaysResult r = both_ways(bufor, [&] { Draw_wall(x, y, 0); });
                        ASSERT_EQ(r.difference, "") << "at (" << x << ", " << y << ")"
                                                    << (clipped ? ", clipped" : "")
                                                    << (translucent ? ", translucent" : "");
                        changed += r.changed;
                    }
                }
                EXPECT_GT(changed, 1000);
            }
        }
    }
}

TEST_F(BothWays, ARepeatedCrateIsSkippedOnlyWhileNothingElseWasDrawn)
{
    // Each drawing crosses the crate at (100, 100); the crate drawn again right
    // after it must cover it again.
    struct Between {
        const char *name;
        void (*draw)();
    } betweens[] = {
        {"nothing", [] {}},
        {"another crate", [] { Draw_wall(104, 97, 0); }},
        {"a streak", [] { Draw_bullet(90, 90, 115, 112); }},
        {"a spark", [] { Draw_particle(95, 95, 110, 110, 255); }},
        {"the player", [] { Draw_player(104, 100, 17); }},
        {"the laser", [] { Draw_laser(95, 100, 0, 800); }},
        {"the field", [] { Draw_map(); }},
        {"the cross-hair", [] { Draw_cross(100, 100); }},
    };
    // A crate's mark stops the laser beyond the crate.
    Draw_colision_mask(150, 100, 7);
    for (const Between &b : betweens) {
        fill_noise(bufor, 5);
        BothWaysResult r = both_ways(bufor, [&] {
            pix_run_open();
            Draw_wall(100, 100, 0);
            b.draw();
            Draw_wall(100, 100, 0);
            pix_run_close();
        });
        EXPECT_EQ(r.difference, "") << "with " << b.name << " in between";
        EXPECT_TRUE(r.changed);
    }
    // Outside a pass a repeat is drawn again: here over a cleared buffer.
    Draw_wall(200, 200, 0);
    clear_to_color(bufor, makecol(1, 2, 3));
    Draw_wall(200, 200, 0);
    EXPECT_NE(rgb_at(bufor, 200, 200), (Rgb{1, 2, 3}));
}

TEST_F(BothWays, TheFieldMatchesMaskedBlitForEveryView)
{
    BITMAP *small_grass = make(300, 200), *large_grass = make(400, 360);
    fill_noise(small_grass, 21, 9);
    fill_noise(large_grass, 22, 13);
    BITMAP *images[] = {saved_grass, small_grass, large_grass};
    std::vector<float> xs, ys;
    for (int v = -70; v <= 10; v++)
        xs.push_back((float)v);
    for (int v = 270; v <= 345; v += 3)
        xs.push_back((float)v);
    for (int v = 1290; v <= 1365; v += 5)
        xs.push_back((float)v);
    for (float v : {-0.5f, -1.5f, 10.5f, 339.75f})
        xs.push_back(v);
    for (int v = -50; v <= 5; v += 3)
        ys.push_back((float)v);
    for (int v = 290; v <= 345; v += 4)
        ys.push_back((float)v);
    for (int v = 975; v <= 1025; v += 5)
        ys.push_back((float)v);
    ys.push_back(-0.5f);
    bufor = make(64, 48);
    for (BITMAP *g : images) {
        grass = g;
        // The last image is drawn with a narrower clipping rectangle too, so
        // that a write past its edges shows.
        if (g == large_grass)
            set_clip_rect(bufor, 4, 3, 55, 41);
        int changed = 0;
        for (float vx : xs) {
            for (float vy : ys) {
                view_pos(vx, vy);
                fill_noise(bufor, 3);
                BothWaysResult r = both_ways(bufor, [] { Draw_map(); });
                ASSERT_EQ(r.difference, "") << "grass " << g->w << " x " << g->h << ", view ("
                                            << vx << ", " << vy << ")";
                changed += r.changed;
            }
        }
        EXPECT_GT(changed, 100);
    }
}

TEST_F(BothWays, SquaresMatchRectfillAcrossEveryEdgeOfTheMap)
{
    colbitmap = make(64, 48);
    struct Mode {
        const char *name;
        int mode, weight;
    } modes[] = {{"solid", DRAW_MODE_SOLID, 255},
                 {"translucent at 255", DRAW_MODE_TRANS, 255},
                 {"translucent at 100", DRAW_MODE_TRANS, 100}};
    // Each row writer the processor has.
    for (int writers : {2, 1, 0}) {
        for (const Mode &m : modes) {
            SCOPED_TRACE(m.name);
            SCOPED_TRACE(writers == 2 ? "usual rows" : writers == 1 ? "AVX2 rows" : "narrow rows");
            pix_row_writers_for_tests(writers);
            drawing_mode(m.mode, NULL, 0, 0);
            set_trans_blender(0, 0, 0, m.weight);
            set_clip_rect(colbitmap, 0, 0, colbitmap->w - 1, colbitmap->h - 1);
            for (float v : {0.0f, 0.5f, -0.5f, 0.25f}) {
                // The last view also narrows the clipping rectangle, so that a
                // write past its edges shows.
                if (v == 0.25f)
                    set_clip_rect(colbitmap, 4, 3, 55, 41);
                view_pos(v, -v);
                int changed = 0;
                // The square runs from 93 to 107 pixels past the point.
                for (int y = -110; y <= 48 - 90; y++) {
                    for (int x = -110; x <= 64 - 90; x++) {
                        fill_noise(colbitmap, (uint32_t)(x * 31 + y));
                        int id = 1 + (x * 7 + y * 13 + 70000) % 70000;
                        BothWaysResult r = both_ways(colbitmap, [&] { Draw_colision_mask(x, y, id); });
                        ASSERT_EQ(r.difference, "") << "at (" << x << ", " << y << "), id " << id
                                                    << ", view " << v;
                        changed += r.changed;
                    }
                }
                EXPECT_GT(changed, 1000);
            }
        }
    }
}

TEST_F(BothWays, SparksAndTheClearedMapMatch)
{
    bufor = make(64, 48);
    drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
    for (int alpha = 0; alpha <= 256; alpha++) {
        for (int x : {-3, 1, 30, 62, 66}) {
            fill_noise(bufor, (uint32_t)(alpha + x));
            BothWaysResult r =
                both_ways(bufor, [&] { Draw_particle(x, 20, x + alpha % 9 - 4, 47, alpha); });
            ASSERT_EQ(r.difference, "") << "alpha " << alpha << " at x " << x;
        }
    }
    colbitmap = make(64, 48);
    for (bool clipped : {false, true}) {
        if (clipped)
            set_clip_rect(colbitmap, 3, 4, 40, 30);
        fill_noise(colbitmap, 8);
        BothWaysResult r = both_ways(colbitmap, [] { clean_collision_bufor(); });
        EXPECT_EQ(r.difference, "");
        EXPECT_TRUE(r.changed);
    }
}

} // namespace

// Random sequences of squares and of sprites through the occlusion code:
// drawn from the last to the first through the coverage masks, and the plain
// way in order. The places lean to the edges of the masks' tiles (16 x 8),
// their words (64 columns) and the bitmap, views are fractional, shapes
// repeat on one point, and a sprite run is cut now and then by a streak or a
// bare break.
#include "both_ways.h"

#include <vector>

#include "collision/colmap.h"
#include "render/glow.h"
#include "render/sprites.h"
#include "render/view.h"

namespace {

using namespace differential;

// A coordinate for a shape's first column or row on a bitmap `size` wide:
// near a tile's edge, a word's, the bitmap's, or anywhere.
int biased(int size, int tile)
{
    int jitter = rng_range(-2, 2);
    switch (rng_range(0, 3)) {
    case 0:
        return tile * rng_range(0, size / tile) + jitter;
    case 1:
        return 64 * rng_range(0, size / 64) + jitter;
    case 2:
        return (rng_chance(2) ? rng_range(-16, 0) : size - rng_range(0, 16)) + jitter;
    default:
        return rng_range(-16, size + 1);
    }
}

struct Shape {
    int x, y, id;
    bool cut; // a sprite run is cut before this shape
};

// n shapes whose first pixel falls on the given columns and rows: the world
// points that put it there with the view (vx, vy), `offset` pixels from the
// point to the shape's corner; one in `cut_one_in` is marked to cut a run.
std::vector<Shape> sequence(int n, int w, int h, float vx, float vy, int offset, int cut_one_in)
{
    std::vector<Shape> shapes;
    for (int k = 0; k < n; k++) {
        Shape sh;
        if (k > 0 && rng_chance(8)) {
            sh = shapes.back(); // on the same point
        } else {
            sh.x = biased(w, 16) + offset + (int)vx;
            sh.y = biased(h, 8) + offset + (int)vy;
        }
        sh.id = 1 + (int)(rng_next() % 70000);
        sh.cut = rng_chance(cut_one_in);
        shapes.push_back(sh);
    }
    return shapes;
}

TEST_F(BothWays, SequencesOfSquaresFromTheTopMatchPaintingInOrder)
{
    struct Case {
        const char *name;
        int w, h;
        float vx, vy;
        int mode, weight;
        bool clipped;
        bool from_top; // deep enough, and a mode that writes colours exactly
        int depth = 8;  // squares over each pixel, on average
    } cases[] = {
        {"solid, whole tiles and words", 256, 64, 0, 0, DRAW_MODE_SOLID, 255, false, true},
        {"solid, ragged edges, half view", 130, 70, 0.5f, -0.5f, DRAW_MODE_SOLID, 255, false,
         true},
        {"translucent at 255, quarter view", 200, 90, 37.25f, -63.75f, DRAW_MODE_TRANS, 255,
         false, true},
        {"solid, clipped", 150, 100, -0.75f, 12.5f, DRAW_MODE_SOLID, 255, true, true},
        {"translucent at 100: in order", 130, 70, 0.5f, 0.5f, DRAW_MODE_TRANS, 100, false,
         false},
        {"solid, shallow: in order, in bands", 130, 70, 0.5f, -0.5f, DRAW_MODE_SOLID, 255, false,
         false, 3},
        {"translucent at 255, shallow and clipped: in order, in bands", 150, 100, 37.25f, 12.5f,
         DRAW_MODE_TRANS, 255, true, false, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        colbitmap = make(c.w, c.h);
        if (c.clipped)
            set_clip_rect(colbitmap, 5, 3, c.w - 12, c.h - 7);
        drawing_mode(c.mode, NULL, 0, 0);
        set_trans_blender(0, 0, 0, c.weight);
        view_pos(c.vx, c.vy);
        int n = c.w * c.h * c.depth / 225 + 50;
        for (int round = 0; round < 40; round++) {
            rng_state = 0x9e3779b9u + (uint32_t)round;
            // The square's corner lies 93 pixels past the point, less the view's
            // whole part.
            std::vector<Shape> squares = sequence(n, c.w, c.h, c.vx, c.vy, -93, n);
            fill_noise(colbitmap, (uint32_t)round);
            // Whole, or split into the bands of two threads where it may be;
            // with each row writer the processor has.
            bool may_split = round % 2;
            pix_threads_set(may_split ? 2 : 1);
            pix_row_writers_for_tests(round / 2 % 3);
            bool from_top = false, in_bands = false;
            BothWaysResult r = both_ways(colbitmap, [&] {
                if (colision_marks_from_top_begin(n, may_split)) {
                    from_top = true;
                    for (int b = 0; b < colision_marks_bands(); b++)
                        for (int k = n - 1; k >= 0; k--)
                            Draw_colision_mask_beneath(b, squares[k].x, squares[k].y,
                                                       squares[k].id);
                    colision_marks_from_top_end();
                } else if (may_split && !tick_plain && colision_marks_in_bands()) {
                    // Each band in order, as the two threads paint them.
                    in_bands = true;
                    for (int b = 0; b < 2; b++)
                        for (const Shape &sq : squares)
                            Draw_colision_mask_band(b, sq.x, sq.y, sq.id);
                } else {
                    for (const Shape &sq : squares)
                        Draw_colision_mask(sq.x, sq.y, sq.id);
                }
            });
            pix_threads_set(1);
            ASSERT_EQ(r.difference, "") << "round " << round;
            EXPECT_TRUE(r.changed);
            // Set by the usual way, which both_ways runs first; the plain way
            // never paints from the top.
            EXPECT_EQ(from_top, c.from_top);
            EXPECT_EQ(in_bands, may_split && !c.from_top && c.weight == 255);
        }
    }
}

TEST_F(BothWays, SequencesOfSpritesFromTheLastMatchDrawingInOrder)
{
    struct Case {
        const char *name;
        int w, h;
        float vx, vy;
        bool translucent, clipped;
    } cases[] = {
        {"whole tiles and words", 192, 64, 0, 0, false, false},
        {"ragged edges, half view", 150, 90, 0.5f, -0.5f, false, false},
        {"translucent, quarter view", 130, 70, -20.25f, 7.75f, true, false},
        {"clipped", 160, 96, 3.5f, -0.25f, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bufor = make(c.w, c.h);
        if (c.clipped)
            set_clip_rect(bufor, 7, 2, c.w - 9, c.h - 11);
        view_pos(c.vx, c.vy);
        // About three cuts a sequence, so that the batches between them lie
        // deep or shallow.
        int n = c.w * c.h * 8 / 256 * 3;
        for (int round = 0; round < 40; round++) {
            rng_state = 0x7f4a7c15u + (uint32_t)round;
            // The sprite's corner lies 8 pixels before the point.
            std::vector<Shape> sprites = sequence(n, c.w, c.h, c.vx, c.vy, 8, n / 3);
            fill_noise(bufor, (uint32_t)round + 100);
            pix_row_writers_for_tests(round % 3);
            BothWaysResult r = both_ways(bufor, [&] {
                if (c.translucent) {
                    drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
                    set_trans_blender(0, 0, 0, 40);
                } else {
                    solid_mode();
                }
                pix_run_open();
                for (const Shape &sp : sprites) {
                    if (sp.cut) {
                        if (sp.id % 2)
                            Draw_bullet(sp.x, sp.y, sp.x + 20, sp.y - 9);
                        else
                            pix_run_break();
                    }
                    Draw_wall(sp.x, sp.y, 0);
                }
                pix_run_close();
            });
            ASSERT_EQ(r.difference, "") << "round " << round;
            EXPECT_TRUE(r.changed);
        }
    }
}

// A range of crates handed to the sprite run draws every record of it, in
// its place among single sprites: shallow (in order), deep (from the top)
// and, with two threads, deep enough to split; read from the records, or
// from spots where it has them, some of them far (read from the record).
TEST_F(BothWays, ARangeMatchesDrawingEachCrate)
{
    struct Case {
        const char *name;
        int sprites, threads;
        bool spots;
    } cases[] = {
        {"shallow", 60, 1, false},
        {"deep", 900, 1, false},
        {"deep, split", 40000, 2, false},
        {"shallow, spots", 60, 1, true},
        {"deep, split, spots", 40000, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bufor = make(150, 90);
        view_pos(0.5f, -0.25f);
        rng_state = 0x2545f491u + (uint32_t)c.sprites;
        std::vector<Shape> sprites = sequence(c.sprites, bufor->w, bufor->h, 0.5f, -0.25f, 8, 1 << 30);
        std::vector<float> xy;
        std::vector<int16_t> spots;
        for (const Shape &sp : sprites) {
            xy.push_back((float)sp.x);
            xy.push_back((float)sp.y);
            bool far = spots.size() / 2 % 5 == 0;
            spots.push_back(far ? (int16_t)PIX_SPOT_FAR : (int16_t)sp.x);
            spots.push_back(far ? (int16_t)12345 : (int16_t)sp.y);
        }
        int n = (int)sprites.size(), from = n / 4, to = n - n / 8;
        fill_noise(bufor, 7);
        pix_threads_set(c.threads);
        BothWaysResult r = both_ways(bufor, [&] {
            pix_run_open();
            for (int i = 0; i < from; i++)
                Draw_wall(sprites[i].x, sprites[i].y, 0);
            PixRange g = {xy.data(), 2, c.spots ? spots.data() : NULL, from, to, 0, 0, 0, to - from};
            if (!Draw_wall_range(g))
                for (int i = from; i < to; i++)
                    Draw_wall(sprites[i].x, sprites[i].y, 0);
            for (int i = to; i < n; i++)
                Draw_wall(sprites[i].x, sprites[i].y, 0);
            pix_run_close();
        });
        pix_threads_set(1);
        ASSERT_EQ(r.difference, "");
        EXPECT_TRUE(r.changed);
    }
}

} // namespace

// Draws the game's four images: grass.bmp (340 x 340, tiles seamlessly),
// wall.bmp (16 x 16 crate seen from above), player.bmp (32 x 32 figure facing
// +x) and cross.bmp (15 x 15 cross-hair). Magenta (255, 0, 255) is the mask
// colour: only the player and the cross-hair use it, and only as exact
// magenta, so no edge pixel is ever blended toward it.
#include "images.h"

#include <math.h>
#include <string.h>

#include "paint.h"

// ---------------------------------------------------------------- grass

static const int GRASS = 340;

// Periodic value noise: a lattice of n x n random values that wraps around,
// so a lattice period that divides 340 makes the texture tile.
struct Lattice {
    int n;
    double v[68 * 68];
};

static void lattice_fill(Lattice &l, int n)
{
    l.n = n;
    for (int i = 0; i < n * n; i++)
        l.v[i] = rng_unit();
}

static double smooth(double t) { return t * t * (3 - 2 * t); }

static double lattice_at(const Lattice &l, int x, int y)
{
    double fx = (double)x * l.n / GRASS;
    double fy = (double)y * l.n / GRASS;
    int x0 = (int)fx, y0 = (int)fy;
    double tx = smooth(fx - x0), ty = smooth(fy - y0);
    int x1 = (x0 + 1) % l.n, y1 = (y0 + 1) % l.n;
    x0 %= l.n;
    y0 %= l.n;
    double a = l.v[y0 * l.n + x0], b = l.v[y0 * l.n + x1];
    double c = l.v[y1 * l.n + x0], d = l.v[y1 * l.n + x1];
    double top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

static Rgb grass_px[GRASS][GRASS];

static Rgb &grass_at(int x, int y)
{
    x = ((x % GRASS) + GRASS) % GRASS;
    y = ((y % GRASS) + GRASS) % GRASS;
    return grass_px[y][x];
}

BITMAP *draw_grass()
{
    static Lattice oct[5];
    static const int periods[5] = {5, 10, 20, 34, 68};
    static const double weights[5] = {0.38, 0.27, 0.17, 0.11, 0.07};
    for (int i = 0; i < 5; i++)
        lattice_fill(oct[i], periods[i]);
    static Lattice tint;
    lattice_fill(tint, 4);

    const Rgb deep = {52, 104, 38};
    const Rgb light = {86, 142, 52};
    const Rgb dry = {104, 138, 50};

    for (int y = 0; y < GRASS; y++) {
        for (int x = 0; x < GRASS; x++) {
            double n = 0;
            for (int i = 0; i < 5; i++)
                n += weights[i] * lattice_at(oct[i], x, y);
            // Stretch the middle of the range a little so patches show.
            double t = smooth(fmin(1.0, fmax(0.0, (n - 0.2) / 0.6)));
            Rgb c = mix(deep, light, t);
            double dt = lattice_at(tint, x, y);
            c = mix(c, dry, fmax(0.0, dt - 0.55) * 0.6);
            double grain = 0.94 + 0.12 * rng_unit();
            grass_px[y][x] = shade(c, grain);
        }
    }

    // Blades: short strokes, mostly upright, darker at the root and lighter
    // at the tip. Coordinates wrap, so strokes crossing an edge continue on
    // the opposite one.
    for (int i = 0; i < 2600; i++) {
        int x = rng_range(0, GRASS - 1), y = rng_range(0, GRASS - 1);
        int len = rng_range(3, 6);
        double lean = (rng_unit() - 0.5) * 1.2;
        bool bright = rng_unit() < 0.45;
        for (int k = 0; k < len; k++) {
            int px = x + (int)lround(lean * k);
            int py = y - k;
            Rgb &p = grass_at(px, py);
            double along = (double)k / (len - 1);
            double f = bright ? 0.95 + 0.22 * along : 0.80 + 0.10 * along;
            p = shade(p, f);
        }
    }

    // A few darker specks of soil and pale specks of dry grass.
    for (int i = 0; i < 160; i++) {
        int x = rng_range(0, GRASS - 1), y = rng_range(0, GRASS - 1);
        bool soil = rng_unit() < 0.5;
        Rgb &p = grass_at(x, y);
        p = soil ? mix(p, Rgb{60, 62, 30}, 0.55) : mix(p, Rgb{150, 160, 80}, 0.5);
        if (rng_unit() < 0.4) {
            Rgb &q = grass_at(x + 1, y);
            q = soil ? mix(q, Rgb{60, 62, 30}, 0.35) : mix(q, Rgb{150, 160, 80}, 0.3);
        }
    }

    BITMAP *b = create_bitmap(GRASS, GRASS);
    if (!b)
        return NULL;
    for (int y = 0; y < GRASS; y++)
        for (int x = 0; x < GRASS; x++)
            putpixel(b, x, y, colour(grass_px[y][x]));
    return b;
}

// ---------------------------------------------------------------- crate

BITMAP *draw_wall()
{
    const int S = 16;
    BITMAP *b = create_bitmap(S, S);
    if (!b)
        return NULL;

    const Rgb plank = {176, 124, 66};
    const Rgb seam = {104, 66, 32};
    const Rgb frame = {112, 72, 36};
    const Rgb frame_dark = {66, 40, 20};
    const Rgb brace = {150, 100, 50};
    const Rgb nail = {58, 56, 54};

    // Planks run across; each has its own tone and a little grain.
    for (int y = 0; y < S; y++) {
        int row = (y - 2) / 3;
        double tone = 0.9 + 0.05 * ((row * 37) % 5);
        for (int x = 0; x < S; x++) {
            double grain = 0.93 + 0.1 * rng_unit();
            putpixel(b, x, y, colour(shade(plank, tone * grain)));
        }
    }
    for (int y = 4; y < S - 2; y += 3)
        for (int x = 2; x < S - 2; x++)
            putpixel(b, x, y, colour(shade(seam, 0.95 + 0.1 * rng_unit())));

    // Diagonal brace from the top left to the bottom right, two pixels wide,
    // with darker edges so it stands out from the planks.
    for (int i = 2; i < S - 2; i++) {
        putpixel(b, i, i, colour(shade(brace, 0.95 + 0.1 * rng_unit())));
        if (i + 1 < S - 2)
            putpixel(b, i + 1, i, colour(shade(brace, 1.05)));
        if (i - 1 >= 2)
            putpixel(b, i - 1, i, colour(shade(seam, 0.9)));
        if (i + 2 < S - 2)
            putpixel(b, i + 2, i, colour(shade(seam, 1.0)));
    }

    // Frame: two pixels, dark outer rim and a lighter inner band.
    for (int i = 0; i < S; i++) {
        for (int e = 0; e < 2; e++) {
            Rgb c = e == 0 ? frame_dark : shade(frame, 0.95 + 0.1 * rng_unit());
            putpixel(b, i, e, colour(c));
            putpixel(b, i, S - 1 - e, colour(c));
            putpixel(b, e, i, colour(c));
            putpixel(b, S - 1 - e, i, colour(c));
        }
    }
    for (int i = 0; i < S; i++) {
        putpixel(b, i, 0, colour(frame_dark));
        putpixel(b, i, S - 1, colour(frame_dark));
        putpixel(b, 0, i, colour(frame_dark));
        putpixel(b, S - 1, i, colour(frame_dark));
    }

    // Nails at the four corners of the frame.
    putpixel(b, 1, 1, colour(nail));
    putpixel(b, S - 2, 1, colour(nail));
    putpixel(b, 1, S - 2, colour(nail));
    putpixel(b, S - 2, S - 2, colour(nail));
    return b;
}

// ---------------------------------------------------------------- player

// The sprite is rotated about (16, 16), the corner shared by pixels 15 and
// 16, so shapes are measured from pixel centres against that point.
static double centre_dist(int x, int y, double cx, double cy, double rx, double ry)
{
    double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
    return sqrt(dx * dx + dy * dy);
}

// out = px with `rim` on every empty (0) pixel that touches a drawn one
// along an axis: the rim goes on mask pixels only, never over a colour.
template <int S> static void rim_mask_side(const int (&px)[S][S], int (&out)[S][S], int rim)
{
    static const int d4[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    memcpy(out, px, sizeof px);
    for (int y = 0; y < S; y++)
        for (int x = 0; x < S; x++) {
            if (px[y][x] != 0)
                continue;
            for (int k = 0; k < 4; k++) {
                int nx = x + d4[k][0], ny = y + d4[k][1];
                if (nx >= 0 && nx < S && ny >= 0 && ny < S && px[ny][nx] != 0) {
                    out[y][x] = rim;
                    break;
                }
            }
        }
}

BITMAP *draw_player()
{
    const int S = 32;
    BITMAP *b = create_bitmap(S, S);
    if (!b)
        return NULL;

    // 0 = mask, anything else indexes the palette below.
    enum { NONE, OUTLINE, SHIRT, SHIRT_LIT, SLEEVE, SKIN, HAIR, HAIR_LIT, GUN, GUN_LIT };
    const Rgb pal[] = {
        {0, 0, 0},       // unused (mask)
        {24, 22, 28},    // outline
        {44, 70, 150},   // shirt
        {74, 104, 186},  // shirt, lit side
        {34, 54, 120},   // sleeves, a shade darker so the arms show on the body
        {222, 176, 136}, // skin
        {92, 58, 30},    // hair
        {132, 90, 46},   // hair, lit side
        {40, 42, 46},    // gun
        {118, 122, 130}, // gun highlight
    };
    int px[S][S];
    memset(px, 0, sizeof px);

    // Shoulders: an ellipse wider across (y) than deep (x).
    for (int y = 0; y < S; y++)
        for (int x = 0; x < S; x++) {
            double d = centre_dist(x, y, 16, 16, 5.6, 10.5);
            if (d <= 1.0)
                px[y][x] = (y < 16 && x < 17 && d > 0.6) ? SHIRT_LIT : SHIRT;
        }

    // Arms reach forward from the shoulders to the grip of the gun.
    auto arm = [&](double x0, double y0, double x1, double y1) {
        for (int y = 0; y < S; y++)
            for (int x = 0; x < S; x++) {
                double cx = x + 0.5, cy = y + 0.5;
                double vx = x1 - x0, vy = y1 - y0;
                double t = ((cx - x0) * vx + (cy - y0) * vy) / (vx * vx + vy * vy);
                t = fmin(1.0, fmax(0.0, t));
                double dx = cx - (x0 + vx * t), dy = cy - (y0 + vy * t);
                if (dx * dx + dy * dy <= 1.45 * 1.45)
                    px[y][x] = SLEEVE;
            }
    };
    arm(17.5, 8.0, 22.5, 13.0);
    arm(17.5, 24.0, 22.5, 19.0);

    // Gun: two pixels thick on the centre line, from the hands to the edge.
    for (int x = 21; x <= 30; x++) {
        px[15][x] = GUN_LIT;
        px[16][x] = GUN;
    }

    // Hands on the gun, one from each side.
    px[14][22] = SKIN;
    px[14][23] = SKIN;
    px[13][23] = SKIN;
    px[17][22] = SKIN;
    px[17][23] = SKIN;
    px[18][23] = SKIN;

    // Head: hair seen from above, the face's brow and nose showing toward +x.
    for (int y = 0; y < S; y++)
        for (int x = 0; x < S; x++) {
            double d = centre_dist(x, y, 16, 16, 4.6, 4.6);
            if (d > 1.0)
                continue;
            if (x >= 19 && y >= 14 && y <= 17)
                px[y][x] = SKIN;
            else
                px[y][x] = (x + y <= 29 && d > 0.3) ? HAIR_LIT : HAIR;
        }
    px[15][21] = SKIN; // nose
    px[16][21] = SKIN;

    // One-pixel dark outline around everything, so the figure reads over
    // any shade of grass. It goes on mask pixels only, never over a colour.
    int out[S][S];
    rim_mask_side(px, out, OUTLINE);

    for (int y = 0; y < S; y++)
        for (int x = 0; x < S; x++)
            putpixel(b, x, y, out[y][x] == NONE ? makecol(MASK_R, MASK_G, MASK_B) : colour(pal[out[y][x]]));
    return b;
}

// ---------------------------------------------------------------- cross-hair

BITMAP *draw_cross()
{
    const int S = 15, C = 7;
    BITMAP *b = create_bitmap(S, S);
    if (!b)
        return NULL;

    enum { NONE, EDGE, CORE };
    int px[S][S];
    memset(px, 0, sizeof px);

    // Ring of radius 4 around the centre pixel.
    for (int y = 0; y < S; y++)
        for (int x = 0; x < S; x++) {
            double d = sqrt((double)(x - C) * (x - C) + (double)(y - C) * (y - C));
            if (fabs(d - 4.0) < 0.5)
                px[y][x] = CORE;
        }
    // Four ticks from the edges in to the ring, and the centre pixel itself
    // inside a clear gap.
    for (int i = 0; i < S; i++) {
        if (i <= 3 || i >= S - 4) {
            px[C][i] = CORE;
            px[i][C] = CORE;
        }
    }
    px[C][C] = CORE;

    // A light rim on the mask side of every dark pixel.
    int out[S][S];
    rim_mask_side(px, out, EDGE);

    const int core = makecol(170, 10, 16);
    const int edge = makecol(250, 236, 210);
    const int mask = makecol(MASK_R, MASK_G, MASK_B);
    for (int y = 0; y < S; y++)
        for (int x = 0; x < S; x++)
            putpixel(b, x, y, out[y][x] == CORE ? core : out[y][x] == EDGE ? edge : mask);
    return b;
}

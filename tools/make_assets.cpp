// Draws the game's four images: grass.bmp (340 x 340, tiles seamlessly),
// wall.bmp (16 x 16 crate seen from above), player.bmp (32 x 32 figure facing
// +x) and cross.bmp (15 x 15 cross-hair). Magenta (255, 0, 255) is the mask
// colour: only the player and the cross-hair use it, and only as exact
// magenta, so no edge pixel is ever blended toward it.
//
// It also draws the desktop icon, tarvello-N.png at N = 32, 48, 64, 128 and
// 256 pixels (RGBA): the player aiming at a crate along the laser sight, on a
// rounded square of grass. It is composed at 64 x 64 from the four images, so
// it takes no numbers of its own, and resampled to each size.
//
// Run:  build/tarvello_make_assets assets
// (the directory defaults to "assets"). The output is the same on every run:
// all randomness comes from a fixed-seed generator below.
#include <allegro.h>
#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

// xorshift32: tiny, and the same sequence on every platform.
static uint32_t rng_state = 0x7a3c91e5u;

static uint32_t rng_next()
{
    uint32_t x = rng_state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    rng_state = x;
    return x;
}

// Uniform in [0, 1).
static double rng_unit() { return (rng_next() >> 8) * (1.0 / 16777216.0); }

// Uniform integer in [lo, hi].
static int rng_range(int lo, int hi) { return lo + (int)(rng_unit() * (hi - lo + 1)); }

static int clamp255(double v)
{
    if (v < 0)
        return 0;
    if (v > 255)
        return 255;
    return (int)(v + 0.5);
}

struct Rgb {
    double r, g, b;
};

static Rgb mix(Rgb a, Rgb b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

static Rgb shade(Rgb c, double f) { return {c.r * f, c.g * f, c.b * f}; }

static int colour(Rgb c) { return makecol(clamp255(c.r), clamp255(c.g), clamp255(c.b)); }

static const int MASK_R = 255, MASK_G = 0, MASK_B = 255;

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

static BITMAP *draw_grass()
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

static BITMAP *draw_wall()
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

static BITMAP *draw_player()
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

static BITMAP *draw_cross()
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

// ---------------------------------------------------------------- icon

// The icon is composed once at 64 x 64 from the four images; every size is
// that picture resampled, cut to a rounded square of its own size.
static const int ICON = 64;
static const int ICON_SIZES[] = {32, 48, 64, 128, 256};
static const int ICON_MAX = 256;

// The composition's colours, top row first.
static bool draw_icon_picture(BITMAP *grass, BITMAP *wall, BITMAP *player, Rgb pic[ICON][ICON])
{
    BITMAP *b = create_bitmap(ICON, ICON);
    if (!b) {
        fprintf(stderr, "cannot create the bitmap for the icon\n");
        return false;
    }
    blit(grass, b, 120, 80, 0, 0, ICON, ICON);
    // The crate at one and a half times its size, lower right; the player
    // upper left, turned toward it (32 of the library's 256 units: 45
    // degrees), the laser sight from its gun to the crate.
    stretch_sprite(b, wall, 38, 38, wall->w * 3 / 2, wall->h * 3 / 2);
    rotate_scaled_sprite(b, player, 18 - player->w * 5 / 8, 18 - player->h * 5 / 8,
                         itofix(32), ftofix(1.25));
    const int laser = makecol(255, 0, 0);
    line(b, 30, 30, 38, 38, laser);
    line(b, 31, 30, 38, 37, laser);
    for (int y = 0; y < ICON; y++)
        for (int x = 0; x < ICON; x++) {
            int c = getpixel(b, x, y);
            pic[y][x] = {(double)getr(c), (double)getg(c), (double)getb(c)};
        }
    destroy_bitmap(b);
    return true;
}

// Length of the overlap of [a0, a1) and [b0, b1).
static double overlap(double a0, double a1, double b0, double b1)
{
    return fmax(0.0, fmin(a1, b1) - fmax(a0, b0));
}

// The icon at n x n, RGBA: each pixel the area-weighted mean of the
// composition's pixels under it (a plain copy at 64, whole pixels repeated
// above it), its alpha the share of it inside a square with corners of
// radius 12/64 of the side, from 4 x 4 samples.
static void icon_at(const Rgb pic[ICON][ICON], int n, uint8_t *rgba)
{
    const double step = (double)ICON / n;
    const double R = 12.0 * n / ICON;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            Rgb sum = {0, 0, 0};
            for (int sy = (int)(y * step); sy < ICON && sy < (y + 1) * step; sy++)
                for (int sx = (int)(x * step); sx < ICON && sx < (x + 1) * step; sx++) {
                    double w = overlap(sx, sx + 1, x * step, (x + 1) * step) *
                               overlap(sy, sy + 1, y * step, (y + 1) * step);
                    sum = {sum.r + pic[sy][sx].r * w, sum.g + pic[sy][sx].g * w,
                           sum.b + pic[sy][sx].b * w};
                }
            int inside = 0;
            for (int sy = 0; sy < 4; sy++)
                for (int sx = 0; sx < 4; sx++) {
                    double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
                    double cx = fmin(fmax(px, R), n - R), cy = fmin(fmax(py, R), n - R);
                    inside += (px - cx) * (px - cx) + (py - cy) * (py - cy) <= R * R;
                }
            uint8_t *o = rgba + ((size_t)y * n + x) * 4;
            Rgb c = shade(sum, 1.0 / (step * step));
            o[0] = (uint8_t)clamp255(c.r);
            o[1] = (uint8_t)clamp255(c.g);
            o[2] = (uint8_t)clamp255(c.b);
            o[3] = (uint8_t)(inside * 255 / 16);
        }
}

// A PNG without a compression library: the image data goes into stored
// (uncompressed) deflate blocks, which every reader takes.
static uint32_t crc32_of(const std::string &d, size_t from)
{
    static uint32_t table[256];
    if (!table[1])
        for (uint32_t n = 0; n < 256; n++) {
            uint32_t c = n;
            for (int k = 0; k < 8; k++)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = from; i < d.size(); i++)
        c = table[(c ^ (uint8_t)d[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

static void put_be32(std::string &d, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        d += (char)(v >> s);
}

static void png_chunk(std::string &out, const char *type, const std::string &data)
{
    put_be32(out, (uint32_t)data.size());
    size_t from = out.size();
    out += type;
    out += data;
    put_be32(out, crc32_of(out, from));
}

static bool save_icon_png(const std::string &dir, int n, const uint8_t *rgba)
{
    std::string raw;
    for (int y = 0; y < n; y++) {
        raw += '\0'; // no filter
        raw.append((const char *)rgba + (size_t)y * n * 4, (size_t)n * 4);
    }
    std::string z = "\x78\x01"; // deflate, 32 KiB window, no dictionary
    for (size_t at = 0; at < raw.size(); at += 65535) {
        size_t len = std::min<size_t>(65535, raw.size() - at);
        z += (char)(at + len == raw.size() ? 1 : 0);
        z += (char)(len & 0xFF);
        z += (char)(len >> 8);
        z += (char)(~len & 0xFF);
        z += (char)((~len >> 8) & 0xFF);
        z.append(raw, at, len);
    }
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put_be32(z, b << 16 | a);

    std::string header;
    put_be32(header, (uint32_t)n);
    put_be32(header, (uint32_t)n);
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, no interlace

    std::string out = "\x89PNG\r\n\x1a\n";
    png_chunk(out, "IHDR", header);
    png_chunk(out, "IDAT", z);
    png_chunk(out, "IEND", "");

    std::string path = dir + "/tarvello-" + std::to_string(n) + ".png";
    FILE *f = fopen(path.c_str(), "wb");
    bool ok = f && fwrite(out.data(), 1, out.size(), f) == out.size();
    if (f && fclose(f) != 0)
        ok = false;
    if (!ok)
        fprintf(stderr, "cannot write %s\n", path.c_str());
    return ok;
}

// ---------------------------------------------------------------- main

static bool save(const std::string &dir, const char *name, BITMAP *b)
{
    std::string path = dir + "/" + name;
    if (!b) {
        fprintf(stderr, "cannot create the bitmap for %s\n", path.c_str());
        return false;
    }
    bool ok = save_bmp(path.c_str(), b, NULL) == 0;
    if (!ok)
        fprintf(stderr, "cannot write %s\n", path.c_str());
    return ok;
}

static const char USAGE[] = "usage: tarvello_make_assets [DIR]\n";

int main(int argc, char **argv)
{
    std::string dir = "assets";
    int folders = 0;
    bool options_done = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (!options_done && (a == "--help" || a == "-h")) {
            printf("%s"
                   "Draws the game's images (grass.bmp, wall.bmp, player.bmp, cross.bmp)\n"
                   "and its desktop icon (tarvello-N.png, N = 32, 48, 64, 128, 256 pixels)\n"
                   "into DIR, default \"assets\",\n"
                   "creating DIR if needed. The output is the same on every run.\n",
                   USAGE);
            return 0;
        }
        if (!options_done && a == "--") {
            options_done = true;
            continue;
        }
        if ((!options_done && a.size() > 1 && a[0] == '-') || ++folders > 1) {
            fprintf(stderr, "%s", USAGE);
            return 2;
        }
        dir = a;
    }
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        fprintf(stderr, "cannot start allegro\n");
        return 1;
    }
    set_color_depth(32);
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        fprintf(stderr, "cannot create %s: %s\n", dir.c_str(), strerror(errno));
        return 1;
    }

    // Each image takes its numbers from the generator in this fixed order.
    BITMAP *grass = draw_grass();
    BITMAP *wall = draw_wall();
    BITMAP *player = draw_player();
    BITMAP *cross = draw_cross();
    bool ok = true;
    ok = save(dir, "grass.bmp", grass) && ok;
    ok = save(dir, "wall.bmp", wall) && ok;
    ok = save(dir, "player.bmp", player) && ok;
    ok = save(dir, "cross.bmp", cross) && ok;
    if (grass && wall && player) {
        static Rgb picture[ICON][ICON];
        static uint8_t icon[ICON_MAX * ICON_MAX * 4];
        if (draw_icon_picture(grass, wall, player, picture))
            for (int n : ICON_SIZES) {
                icon_at(picture, n, icon);
                ok = save_icon_png(dir, n, icon) && ok;
            }
        else
            ok = false;
    }
    for (BITMAP *b : {grass, wall, player, cross})
        if (b)
            destroy_bitmap(b);
    return ok ? 0 : 1;
}
END_OF_MAIN()

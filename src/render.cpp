// View and drawing routines. Everything here draws into bufor; what falls
// outside it is clipped by the library.
#include "render.h"

#include <allegro.h>
#include <stdint.h>

#include <algorithm>

#include "app.h"
#include "instances.h"

float view_x = 0;
float view_y = 0;

// World (or world minus an integer offset) to screen, truncating toward zero.
static inline int to_screen(double world, float view)
{
    return (int)(world - (double)view);
}

void view_pos(float x, float y)
{
    view_x = x;
    view_y = y;
}

// ---------------------------------------------------------------------------
// Masked copies done directly on 32-bit memory bitmaps, clipped as the
// library clips them, so that the pixels are the library's own. Used unless
// tick_plain is set, and only where every coordinate is small enough that no
// sum with it can overflow.

static bool direct_copy_ok(BITMAP *dst, BITMAP *src)
{
    return !tick_plain && is_memory_bitmap(dst) && is_memory_bitmap(src) &&
           bitmap_color_depth(dst) == 32 && bitmap_color_depth(src) == 32 && dst->clip;
}

static bool small_coordinates(int x, int y)
{
    const int LIMIT = 1 << 30;
    return x > -LIMIT && x < LIMIT && y > -LIMIT && y < LIMIT;
}

// Source pixels of the mask colour leave the destination as it is.
static inline void masked_row(uint32_t *d, const uint32_t *s, int w, uint32_t mask)
{
    for (int i = 0; i < w; i++) {
        uint32_t c = s[i];
        d[i] = c != mask ? c : d[i];
    }
}

// masked_blit: the rectangle is clipped to the source, then to the
// destination's clipping rectangle.
static void masked_copy(BITMAP *src, BITMAP *dst, int sx, int sy, int dx, int dy, int w, int h)
{
    if (sx >= src->w || sy >= src->h || dx >= dst->cr || dy >= dst->cb)
        return;
    if (sx < 0) {
        w += sx;
        dx -= sx;
        sx = 0;
    }
    if (sy < 0) {
        h += sy;
        dy -= sy;
        sy = 0;
    }
    w = std::min(w, src->w - sx);
    h = std::min(h, src->h - sy);
    if (dx < dst->cl) {
        w -= dst->cl - dx;
        sx += dst->cl - dx;
        dx = dst->cl;
    }
    if (dy < dst->ct) {
        h -= dst->ct - dy;
        sy += dst->ct - dy;
        dy = dst->ct;
    }
    w = std::min(w, dst->cr - dx);
    h = std::min(h, dst->cb - dy);
    if (w <= 0 || h <= 0)
        return;
    uint32_t mask = (uint32_t)bitmap_mask_color(src);
    for (int r = 0; r < h; r++)
        masked_row((uint32_t *)dst->line[dy + r] + dx, (const uint32_t *)src->line[sy + r] + sx, w,
                   mask);
}

// draw_sprite, which rotate_sprite matches at angle 0: the whole sprite at
// (dx, dy), clipped to the destination's clipping rectangle.
static void masked_sprite(BITMAP *dst, BITMAP *src, int dx, int dy)
{
    int sx = std::max(0, dst->cl - dx);
    int w = std::min(src->w, dst->cr - dx) - sx;
    int sy = std::max(0, dst->ct - dy);
    int h = std::min(src->h, dst->cb - dy) - sy;
    if (w <= 0 || h <= 0)
        return;
    uint32_t mask = (uint32_t)bitmap_mask_color(src);
    for (int r = 0; r < h; r++)
        masked_row((uint32_t *)dst->line[dy + sy + r] + dx + sx,
                   (const uint32_t *)src->line[sy + r] + sx, w, mask);
}

static bool repeats_open = false;
static struct {
    bool valid;
    BITMAP *dst, *src;
    int x, y;
} last_sprite;

void repeat_draws_open()
{
    repeats_open = true;
    last_sprite.valid = false;
}

void repeat_draws_close()
{
    repeats_open = false;
    last_sprite.valid = false;
}

void repeat_draws_break()
{
    last_sprite.valid = false;
}

// ---------------------------------------------------------------------------

void Draw_map()
{
    repeat_draws_break();
    // Four cells across and three down; later cells cover earlier ones where
    // they overlap.
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 3; j++) {
            int left = to_screen(i * 340, view_x);
            int top = to_screen(j * 340, view_y);
            if (direct_copy_ok(bufor, grass) && small_coordinates(left, top))
                masked_copy(grass, bufor, 0, 0, left, top, 340, 340);
            else
                masked_blit(grass, bufor, 0, 0, left, top, 340, 340);
        }
    }
}

void Draw_wall(int x, int y, int angle)
{
    int left = to_screen(x - 8, view_x), top = to_screen(y - 8, view_y);
    if (angle != 0 || !direct_copy_ok(bufor, wall) || !small_coordinates(left, top)) {
        repeat_draws_break();
        rotate_sprite(bufor, wall, left, top, itofix(angle));
        return;
    }
    if (repeats_open && last_sprite.valid && last_sprite.dst == bufor && last_sprite.src == wall &&
        last_sprite.x == left && last_sprite.y == top)
        return;
    masked_sprite(bufor, wall, left, top);
    if (repeats_open)
        last_sprite = {true, bufor, wall, left, top};
}

void Draw_player(int x, int y, int angle)
{
    repeat_draws_break();
    rotate_sprite(bufor, player, to_screen(x - 16, view_x), to_screen(y - 16, view_y), itofix(angle));
}

void Draw_cross(int x, int y)
{
    repeat_draws_break();
    masked_blit(cross, bufor, 0, 0, x - cross->w / 2, y - cross->h / 2, cross->w, cross->h);
}

// 25 lines from the apex to every pixel of the 5 x 5 square around the end.
static void glow_fan(int sx1, int sy1, int sx2, int sy2, int colour)
{
    for (int i = -2; i <= 2; i++)
        for (int j = -2; j <= 2; j++)
            line(bufor, sx1, sy1, sx2 + i, sy2 + j, colour);
}

void Draw_bullet(int x1, int y1, int x2, int y2)
{
    int sx1 = to_screen(x1, view_x);
    int sy1 = to_screen(y1, view_y);
    int sx2 = to_screen(x2, view_x);
    int sy2 = to_screen(y2, view_y);
    int yellow = makecol(255, 255, 0);

    repeat_draws_break();
    // Whatever mode is set, its weight is 255 here, so the core is pure yellow.
    line(bufor, sx1, sy1, sx2, sy2, yellow);
    drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
    set_trans_blender(0, 0, 0, 15);
    glow_fan(sx1, sy1, sx2, sy2, yellow);
    set_trans_blender(0, 0, 0, 255);
}

void Draw_particle(int x1, int y1, int x2, int y2, int alpha)
{
    int sx1 = to_screen(x1, view_x);
    int sy1 = to_screen(y1, view_y);
    int sx2 = to_screen(x2, view_x);
    int sy2 = to_screen(y2, view_y);
    int yellow = makecol(255, 255, 0);

    repeat_draws_break();
    drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
    set_trans_blender(0, 0, 0, alpha);
    line(bufor, sx1, sy1, sx2, sy2, yellow);
    // Integer division: the fan glows only at full opacity. At weight 0 the
    // blender keeps each pixel's colour and drops only its top byte, which is
    // zero in every pixel the game draws (makecol colours, images converted on
    // loading, blender results), so the fan is left out then.
    int fan_weight = (alpha / 255) * 15;
    if (fan_weight != 0 || tick_plain) {
        set_trans_blender(0, 0, 0, fan_weight);
        glow_fan(sx1, sy1, sx2, sy2, yellow);
    }
    set_trans_blender(0, 0, 0, 255);
}

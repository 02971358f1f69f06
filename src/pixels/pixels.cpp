// Direct pixel writes, each exact against the library routine it replaces
// under the conditions its declaration names.
#include "pixels/pixels.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>

bool tick_plain = false;

static bool direct_32(BITMAP *bmp)
{
    return !tick_plain && is_memory_bitmap(bmp) && bitmap_color_depth(bmp) == 32 && bmp->clip;
}

// Keeps every sum with a coordinate and a bitmap size inside int.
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

// ---------------------------------------------------------------------------
// The run of repeated sprites.

static bool run_open = false;
static struct {
    bool valid;
    BITMAP *dst, *src;
    int x, y;
} last_sprite;

void pix_run_open()
{
    run_open = !tick_plain;
    last_sprite.valid = false;
}

void pix_run_close()
{
    run_open = false;
    last_sprite.valid = false;
}

void pix_run_break()
{
    last_sprite.valid = false;
}

// ---------------------------------------------------------------------------

void pix_masked_blit(BITMAP *src, BITMAP *dst, int sx, int sy, int dx, int dy, int w, int h)
{
    pix_run_break();
    if (!direct_32(dst) || !direct_32(src) || !small_coordinates(dx, dy) ||
        !small_coordinates(sx, sy) || !small_coordinates(w, h)) {
        masked_blit(src, dst, sx, sy, dx, dy, w, h);
        return;
    }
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

void pix_sprite(BITMAP *dst, BITMAP *src, int x, int y, int angle)
{
    if (angle != 0 || !direct_32(dst) || !direct_32(src) || !small_coordinates(x, y)) {
        pix_run_break();
        rotate_sprite(dst, src, x, y, itofix(angle));
        return;
    }
    if (run_open && last_sprite.valid && last_sprite.dst == dst && last_sprite.src == src &&
        last_sprite.x == x && last_sprite.y == y)
        return;
    if (run_open)
        last_sprite = {true, dst, src, x, y};
    int sx = std::max(0, dst->cl - x);
    int w = std::min(src->w, dst->cr - x) - sx;
    int sy = std::max(0, dst->ct - y);
    int h = std::min(src->h, dst->cb - y) - sy;
    if (w <= 0 || h <= 0)
        return;
    uint32_t mask = (uint32_t)bitmap_mask_color(src);
    for (int r = 0; r < h; r++)
        masked_row((uint32_t *)dst->line[y + sy + r] + x + sx,
                   (const uint32_t *)src->line[sy + r] + sx, w, mask);
}

// What rectfill writes into every pixel, when that does not depend on the
// pixel: in the solid mode the colour; in the translucent mode at weight 255
// the blender moves every channel the whole way and drops the top byte.
static bool fill_value(BITMAP *bmp, int colour, uint32_t *value)
{
    if (!direct_32(bmp))
        return false;
    if (_drawing_mode == DRAW_MODE_SOLID) {
        *value = (uint32_t)colour;
        return true;
    }
    if (_drawing_mode == DRAW_MODE_TRANS && _blender_func32 == _blender_trans24 &&
        _blender_alpha == 255) {
        *value = (uint32_t)colour & 0xFFFFFFu;
        return true;
    }
    return false;
}

void pix_rectfill(BITMAP *bmp, int x1, int y1, int x2, int y2, int colour)
{
    uint32_t value;
    if (!fill_value(bmp, colour, &value)) {
        rectfill(bmp, x1, y1, x2, y2, colour);
        return;
    }
    if (y2 < y1)
        std::swap(y1, y2);
    if (x2 < x1)
        std::swap(x1, x2);
    x1 = std::max(x1, bmp->cl);
    x2 = std::min(x2, bmp->cr - 1);
    y1 = std::max(y1, bmp->ct);
    y2 = std::min(y2, bmp->cb - 1);
    if (x2 < x1 || y2 < y1)
        return;
    for (int row = y1; row <= y2; row++)
        std::fill_n((uint32_t *)bmp->line[row] + x1, x2 - x1 + 1, value);
}

void pix_clear(BITMAP *bmp, int colour)
{
    if (!direct_32(bmp)) {
        clear_to_color(bmp, colour);
        return;
    }
    int n = std::max(bmp->cr - bmp->cl, 0);
    for (int row = bmp->ct; row < bmp->cb; row++) {
        uint32_t *from = (uint32_t *)bmp->line[row] + bmp->cl;
        if (colour == 0)
            memset(from, 0, sizeof(uint32_t) * (size_t)n);
        else
            std::fill_n(from, n, (uint32_t)colour);
    }
}

bool pix_weight_draws_nothing(int weight)
{
    return !tick_plain && weight == 0;
}

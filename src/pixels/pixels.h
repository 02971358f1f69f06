// The exact fast pixel routines: direct writes into 32-bit memory bitmaps
// that leave exactly the pixels a library routine would, used in its place
// where the conditions named with each routine hold, and the library routine
// itself everywhere else.
//
// Owns `tick_plain` and the run of repeated crate sprites. Only the tests and
// the benchmark write `tick_plain`; the instance loops read it to choose their
// own straightforward way. Nothing else decides between the two ways.
#ifndef TARVELLO_PIXELS_H
#define TARVELLO_PIXELS_H

struct BITMAP;

// True: every routine here calls the library routine it stands for, and the
// instance loops visit every record. The game leaves it false.
extern bool tick_plain;

// masked_blit(src, dst, ...). Direct on 32-bit memory bitmaps with a clipping
// rectangle, where no coordinate can overflow a sum: the rectangle clipped to
// the source and then to dst's clipping rectangle, mask-colour pixels skipped.
void pix_masked_blit(BITMAP *src, BITMAP *dst, int sx, int sy, int dx, int dy, int w, int h);

// rotate_sprite(dst, src, x, y, itofix(angle)). At angle 0 on 32-bit memory
// bitmaps it is draw_sprite: the whole sprite at (x, y), masked, clipped to
// dst's clipping rectangle; that is written directly, and inside a run
// (below) later.
void pix_sprite(BITMAP *dst, BITMAP *src, int x, int y, int angle);

// rectfill(bmp, x1, y1, x2, y2, colour). Direct on a 32-bit memory bitmap
// when the value written does not depend on the pixel beneath: the solid
// mode, or the translucent mode of set_trans_blender at weight 255.
void pix_rectfill(BITMAP *bmp, int x1, int y1, int x2, int y2, int colour);

// clear_to_color(bmp, colour): fills the clipping rectangle whatever the
// drawing mode; direct on a 32-bit memory bitmap.
void pix_clear(BITMAP *bmp, int colour);

// Whether lines blended at this translucency weight may be left out: at
// weight 0 the blender keeps each pixel's colour and drops only its top byte,
// which is zero in every pixel the game draws (makecol colours, images
// converted on loading, blender results).
bool pix_weight_draws_nothing(int weight);

// Rectangles filled from the last to the first: between begin and end each
// pix_rectfill_under writes only the pixels that no fill since begin has
// written, so that filling a sequence of rectangles from its last to its
// first leaves the pixels that rectfill gives in the sequence's order, each
// written once. begin is false, and nothing may be filled this way, unless
// rectfill writes the colour unchanged in the drawing mode as it stands
// (solid, or translucent at weight 255) into a 32-bit memory bitmap, and
// unless about `fills` rectangles of `fill_area` pixels each lie deep enough
// over the bitmap that this is cheaper than filling them in order.
bool pix_fill_under_begin(BITMAP *bmp, long fills, long fill_area);
void pix_rectfill_under(int x1, int y1, int x2, int y2, int colour);
// Whether every pixel of the rectangle (clipped as rectfill clips it) has
// been written since begin, so that pix_rectfill_under would write nothing;
// a quick test that can answer false for a covered rectangle.
bool pix_covered_under(int x1, int y1, int x2, int y2);
void pix_fill_under_end();

// A run of sprites (one instance pass). Between open and close the sprites
// that pix_sprite writes directly are kept in order and drawn together when
// anything else is about to draw, or the run ends: from the last to the first,
// each writing only its opaque pixels that no later sprite of the batch
// covers, which leaves the pixels drawing them in order leaves. Every other
// drawing into any bitmap during the run must call pix_run_break first.
void pix_run_open();
void pix_run_close();
void pix_run_break();

// Most sprites a run keeps before it draws them.
enum { PIX_RUN_CAP = 1 << 21 };

#endif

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

#include <stdint.h>

struct BITMAP;

// True: every routine here calls the library routine it stands for, and the
// instance loops visit every record. The game leaves it false.
extern bool tick_plain;

// Which writers a crate's rows are written with: 2, the game's choice made
// at start-up (AVX-512 where the processor has it, else AVX2 where it has
// that, else 4 pixels at a time); 1, AVX2 where the processor has it; 0, 4
// pixels at a time everywhere. The pixels are the same, and the tests play
// each.
void pix_row_writers_for_tests(int writers);

// masked_blit(src, dst, ...). Direct on 32-bit memory bitmaps with a clipping
// rectangle, where no coordinate can overflow a sum: the rectangle clipped to
// the source and then to dst's clipping rectangle, mask-colour pixels skipped.
void pix_masked_blit(BITMAP *src, BITMAP *dst, int sx, int sy, int dx, int dy, int w, int h);

// rotate_sprite(dst, src, x, y, itofix(angle)). At angle 0 on 32-bit memory
// bitmaps it is draw_sprite: the whole sprite at (x, y), masked, clipped to
// dst's clipping rectangle; that is written directly, and inside a run
// (below) later.
inline void pix_sprite(BITMAP *dst, BITMAP *src, int x, int y, int angle);

// rectfill(bmp, x1, y1, x2, y2, colour). Direct on a 32-bit memory bitmap
// when the value written does not depend on the pixel beneath: the solid
// mode, or the translucent mode of set_trans_blender at weight 255.
void pix_rectfill(BITMAP *bmp, int x1, int y1, int x2, int y2, int colour);
// The same cut to one of the two bands of rows that the fills from the last
// down split bmp into: filling a sequence in order into each band, one
// thread to a band, leaves what pix_rectfill leaves. Only where
// pix_rectfill_splits(bmp), which holds where pix_rectfill writes the
// colour unchanged (as for pix_fill_under_begin) and the clipping rectangle
// stays as it is.
bool pix_rectfill_splits(BITMAP *bmp);
void pix_rectfill_band(BITMAP *bmp, int band, int x1, int y1, int x2, int y2, int colour);

// Rows top to bottom - 1 of a 32-bit memory bitmap take the pixels of
// `from` (dst->w to a row, from row 0 on) wherever those are not black.
void pix_rows_over(BITMAP *dst, const uint32_t *from, int top, int bottom);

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
//
// The bitmap's rows are split into pix_fill_under_bands() bands (two with two
// threads set and `may_split`, one otherwise), each with a mask of its own:
// the whole sequence is filled from its last to its first into every band,
// each band writing only its own rows, on one thread per band at most.
bool pix_fill_under_begin(BITMAP *bmp, long fills, long fill_area, bool may_split);
int pix_fill_under_bands();
void pix_rectfill_under(int band, int x1, int y1, int x2, int y2, int colour);
// Whether every pixel of the rectangle (clipped as rectfill clips it) in the
// band has been written since begin, so that pix_rectfill_under would write
// nothing; a quick test that can answer false for a covered rectangle.
bool pix_covered_under(int band, int x1, int y1, int x2, int y2);
// The same, true exactly when every pixel is covered: for a caller that
// would read memory for nothing when told false.
bool pix_covered_under_exact(int band, int x1, int y1, int x2, int y2);
// The tiles of a band's mask, for a quick test before pix_covered_under: bit
// g of tiles[t] is set once every pixel of columns 16 g to 16 g + 15 in rows
// 8 t to 8 t + 7 is covered (or lies outside the band or the clipping
// rectangle). Rows from the bitmap's last tile row on count as covered, up to
// PIX_TILE_ROW_COUNT.
enum { PIX_TILE_COLS = 16, PIX_TILE_ROWS = 8, PIX_TILE_ROW_COUNT = 128 };
const uint64_t *pix_fill_under_tiles(int band);
void pix_fill_under_end();

// The shadow of a fill from the last down in one band: band 1's mask started
// over the whole bitmap, into which pix_cover_under fills without writing a
// pixel. Another thread can so find, in the lower part of a sequence, the
// rectangles that its own later ones leave showing; those alone are then
// filled in band 0, after all of the upper part. False, and nothing may be
// covered so, unless a fill of one band has begun.
bool pix_fill_under_shadow_begin();
// Covers the rectangle (clipped as rectfill clips it) in the band's mask;
// true when any of it was not covered before.
bool pix_cover_under(int band, int x1, int y1, int x2, int y2);

// A run of sprites (one instance pass). Between open and close the sprites
// that pix_sprite writes directly are kept in order and drawn together when
// anything else is about to draw, or the run ends: from the last to the first,
// each writing only its opaque pixels that no later sprite of the batch
// covers, which leaves the pixels drawing them in order leaves. Every other
// drawing into any bitmap during the run must call pix_run_break first.
void pix_run_open();
void pix_run_close();
void pix_run_break();

// The run's batch: owned by pixels.cpp; pix_sprite appends to it inline, so
// that a crowd's crates cost no call each. With two threads set each sprite
// is also filed, without a branch, in the list of each row band it reaches
// (a sprite on the split in both), so that a band's flush walks only its own
// list.
struct PixSpot {
    int x, y;
};
enum { PIX_BATCH_CAP = 1 << 20, PIX_BANDS = 2 };
struct PixBatch {
    int batched;
    BITMAP *dst, *src;
    // Set when the batch starts: whether it is filed by band, the first row
    // of the second band, the sprite's height.
    bool by_band;
    int split_y, sprite_h;
    int band_batched[PIX_BANDS];
    // The batch's ranges, and the sprites they may draw.
    int ranges;
    long range_count;
};
extern PixBatch pix_batch;
extern PixSpot (&pix_batch_spots)[PIX_BATCH_CAP];
extern PixSpot (&pix_band_spots)[PIX_BANDS][PIX_BATCH_CAP];

inline void pix_batch_add(int x, int y)
{
    PixBatch &b = pix_batch;
    pix_batch_spots[b.batched].x = x;
    pix_batch_spots[b.batched].y = y;
    b.batched++;
    if (b.by_band) {
        int n0 = b.band_batched[0], n1 = b.band_batched[1];
        pix_band_spots[0][n0].x = x;
        pix_band_spots[0][n0].y = y;
        pix_band_spots[1][n1].x = x;
        pix_band_spots[1][n1].y = y;
        b.band_batched[0] = n0 + (y < b.split_y);
        b.band_batched[1] = n1 + (y + b.sprite_h > b.split_y);
    }
}

// A range of sprites: of the records from to to - 1, each `stride` floats
// long from `xy` with its world x and y as its first two floats, in
// increasing order, each as pix_sprite(dst, src, sx, sy, 0) with sx =
// (int)((double)((int)x - offset) - (double)vx) and sy likewise: the sprites
// of a crowd's resting records, read when the batch is drawn. Where `spots`
// is not NULL it holds (int)x and (int)y of each record as a pair of 16-bit
// numbers, read in place of the record, or PIX_SPOT_FAR in x where the
// record must be read. `count` is about how many are drawn. The records'
// positions and their spots must stay as they are until the run is broken or
// closed, and every sprite of the range must lie within 2^29 of the screen.
// False, and nothing is taken, outside a run or where pix_sprite would not
// batch these bitmaps; the caller then draws the sprites itself.
enum { PIX_SPOT_FAR = -32768 };
struct PixRange {
    const float *xy;
    long stride;
    const int16_t *spots;
    int from, to, offset;
    float vx, vy;
    long count;
};
bool pix_sprite_range(BITMAP *dst, BITMAP *src, const PixRange &r);

// Every sprite the inline test below does not take.
void pix_sprite_other(BITMAP *dst, BITMAP *src, int x, int y, int angle);

inline void pix_sprite(BITMAP *dst, BITMAP *src, int x, int y, int angle)
{
    // The batch's bitmaps already passed the tests of pix_sprite_other; the
    // coordinates are kept small enough for every sum with them.
    const int LIMIT = 1 << 30;
    PixBatch &b = pix_batch;
    if (b.batched > 0 && b.batched < PIX_BATCH_CAP && dst == b.dst && src == b.src && angle == 0 &&
        x > -LIMIT && x < LIMIT && y > -LIMIT && y < LIMIT) {
        pix_batch_add(x, y);
        return;
    }
    pix_sprite_other(dst, src, x, y, angle);
}

#endif

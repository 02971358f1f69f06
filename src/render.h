// The view (camera), the grass field, the sprites, the cross-hair and the
// translucent glow lines, all drawn into the back buffer.
//
// World positions become screen positions by subtracting the view in double
// precision and truncating toward zero (not flooring).
#ifndef TARVELLO_RENDER_H
#define TARVELLO_RENDER_H

extern float view_x;
extern float view_y;

void view_pos(float x, float y);

void Draw_map();
void Draw_wall(int x, int y, int angle);
void Draw_player(int x, int y, int angle);
void Draw_cross(int x, int y);

// Glow lines. Both leave the drawing mode translucent with the weight back at
// 255, which writes colours exactly, so later rectfills and lines stay exact.
void Draw_bullet(int x1, int y1, int x2, int y2);
void Draw_particle(int x1, int y1, int x2, int y2, int alpha);

// Between open and close (one instance pass), a crate sprite that repeats the
// last drawing in the back buffer exactly, same sprite at the same place, is
// skipped: a masked copy drawn again writes the same pixels. Every other
// drawing routine breaks the run.
void repeat_draws_open();
void repeat_draws_close();
void repeat_draws_break();

#endif

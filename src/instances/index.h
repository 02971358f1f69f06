// The index of positions: the records of the store filed by the world cell
// their centre lies in, so that a pass finds the records near the view
// without visiting the rest.
//
// Invariants:
// - Records 0 to index_filed() - 1 are filed, each in exactly one bucket: the
//   bucket of the 256 x 256 world cell of its position when it was last filed.
// - Creation files each new record (index_file); a step that moves a record
//   refiles it (index_refile). Code that writes positions or obiects directly
//   calls index_rebuild.
// - A gather returns exactly the records, in increasing index order, that a
//   scan of the same range of the store would find inside the rectangle.
//
// Owns its arrays alone; reads the positions in obj.
#ifndef TARVELLO_INDEX_H
#define TARVELLO_INDEX_H

// Files records 0 to obiects - 1 under their positions as they stand.
void index_rebuild();

// How many records are filed; equals obiects unless obiects was written
// directly.
int index_filed();

// Record i, which is index_filed(), was just created: file it.
void index_file(int i);

// Record i's position changed: file it under the new one.
void index_refile(int i);

// Writes to out, in increasing order, every record i with from <= i < to
// whose centre (x, y) satisfies x0 <= x <= x1 and y0 <= y <= y1, and returns
// how many; -1 when the rectangle spans more cells than a gather takes or
// more than cap records are found.
int index_gather(double x0, double x1, double y0, double y1, int from, int to, int *out, int cap);

// How many filed records lie in the buckets a gather of this rectangle walks:
// at least the number it returns, and what walking them costs. -1 when the
// rectangle spans more cells than a gather takes.
int index_candidates(double x0, double x1, double y0, double y1);

// Sorts record indices into increasing order.
void index_sort(int *a, int n);

#endif

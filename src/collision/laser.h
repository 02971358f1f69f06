// The laser sight: a faint red band from a point along a direction to the
// first sample (2 pixels apart) at which the collision map is not empty.
// Nothing is drawn when no sample below the length finds anything.
#ifndef TARVELLO_LASER_H
#define TARVELLO_LASER_H

void Draw_laser(float x, float y, float direction, int length);

#endif

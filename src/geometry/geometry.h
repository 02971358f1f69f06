// Angles, directions, distances and vector components in the game's degrees.
//
// Degrees here are converted with 3.14, not pi, in both directions, so a
// direction from point_direction handed back to lengthdir_x/lengthdir_y
// points exactly along the line between the two points.
#ifndef TARVELLO_GEOMETRY_H
#define TARVELLO_GEOMETRY_H

float degtorad(float deg);
float point_direction(float x1, float y1, float x2, float y2);
float point_distance(float x1, float y1, float x2, float y2);
float lengthdir_x(float length, float direction);
float lengthdir_y(float length, float direction);
float sign_x(float v);

#endif

// Small 2D and 3 x 3 matrix helpers used across the program: vector sums and
// lengths, rotating the corners of a sprite quad, ray and segment intersection,
// random points in a disc and the colour-matrix product of the post effects.
#pragma once

#include <glm/vec2.hpp>

constexpr float kVec2NormalizeEpsilon = 1e-8f; // shorter vectors are left unchanged

glm::vec2 vec2Add(glm::vec2 a, glm::vec2 b);
glm::vec2 vec2Scale(glm::vec2 v, float factor);
float vec2Length(glm::vec2 v);
// Divides by the length when it is above 1e-8; shorter vectors stay as they are.
glm::vec2 vec2Normalize(glm::vec2 v);

// Rotates four corners about the origin by `angle` radians:
// x' = x cos a - y sin a, y' = y cos a + x sin a.
void rotateQuad(glm::vec2 corners[4], float angle);

// The largest distance from the origin of the corners of the axis-aligned
// rectangle [left, right] x [bottom, top].
float quadMaxCornerDistance(float left, float right, float bottom, float top);

// Intersects the infinite line through origin and rayPoint with the infinite line
// through a and b. False when rayPoint equals origin, a equals b or the lines are
// parallel; otherwise `out` is the crossing point. The inputs are used as scratch
// (expressed in the ray's frame) and come back changed. The caller checks ranges.
bool intersectRaySegment(glm::vec2& origin, glm::vec2& rayPoint, glm::vec2& a, glm::vec2& b, glm::vec2& out);

// A point uniformly distributed over the disc of `radius` around the origin, drawn
// from the calling thread's process-wide generator: one angle, then two fractions
// whose sum is folded back below 1 (2 - sum above 1).
glm::vec2 randomPointInCircle(float radius);

// out = left x right for 3 x 3 matrices stored column by column (nine floats each).
// out may alias neither operand.
void mat3Multiply(const float left[9], const float right[9], float out[9]);

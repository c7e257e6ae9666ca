// Building blocks for the low-poly 3D figures (".som" frames of shadow groups):
// extruded outlines, lofts through cross-sections and tubes along a path. Every
// solid is closed and outward facing (counter-clockwise seen from outside), so a
// frame survives back-face culling from any side. Figure space: x forward, y to the
// figure's left, z up, the ground at z = 0, one unit one world unit.
#pragma once

#include "art_common.h"

#include <string>
#include <vector>

namespace datagen::art {

struct Vec3 {
    float x, y, z;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// A regular polygon seen from above, counter-clockwise.
std::vector<Vec2> ring(Vec2 centre, float radiusX, float radiusY, int sides);

// Appends a prism of `outline` (counter-clockwise seen from above) between heights
// z0 and z1.
void addPrism(Mesh& into, const std::vector<Vec2>& outline, float z0, float z1);

// Joins cross-sections of equal point count, in order, into one solid capped at
// both ends. Each section runs counter-clockwise seen from beyond the last section
// looking back; the caps are fans, so sections must be about convex.
void addLoft(Mesh& into, const std::vector<std::vector<Vec3>>& sections);

// One point of a tube's path and the half-widths of its elliptical section there:
// `width` across (perpendicular to both the path and `up`), `height` along the
// direction nearest `up`.
struct TubePoint {
    Vec3 at;
    float width;
    float height;
};

// A tube through at least two path points with `sides` corners per section. `up`
// must not run along the path (legs that hang down take x as their up).
void addTube(Mesh& into, const std::vector<TubePoint>& path, int sides, Vec3 up);

// Turns the vertices appended since `firstVertex` by `pitch` radians about the y
// axis through `pivot` (positive lifts the front), then moves them by `offset`.
void pitchAndMove(Mesh& mesh, size_t firstVertex, Vec3 pivot, float pitch, Vec3 offset);

// "00.som", "01.som", ...
std::string somFrameName(int frame);

} // namespace datagen::art

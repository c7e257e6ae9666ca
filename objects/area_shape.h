// AAreaShape: a named place of a world segment (a level location, an ellipse area or
// a rectangle), kept in the segment's map from area name to area. Action scripts,
// object placement and some objects ask an area whether it holds a point and for a
// random point inside it. The segment creates and owns the records.
#pragma once

#include "objects/quad_tree_item.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <string>

class XKRandom;

// The shape of an area (AAreaShape::m_kind); the values are stored in level files
// and scene caches.
enum AAreaKind : int32_t {
    kAreaPoint = 1,   // a location: never contains anything, its random point is its centre
    kAreaEllipse = 2, // half axes m_halfWidth, m_halfHeight
    kAreaRect = 3,    // axis-aligned, half sides m_halfWidth, m_halfHeight
};

constexpr float kAreaPi = 3.1415927f;     // the single-precision pi of the area value
constexpr float kAreaTwoPi = 6.2831855f;  // radians: the angle of an ellipse draw

struct AAreaShape {
    int32_t m_kind = kAreaPoint;  // AAreaKind
    glm::vec2 m_centre{0.0f};
    float m_halfWidth = 0.0f;     // 0 for a location
    float m_halfHeight = 0.0f;
    int32_t m_levelValue = 0;     // copied from the level record by the segment
    float m_areaValue = 1.0f;     // ellipseAreaValue for an ellipse, 1.0 for a location
    std::string m_name;           // the key under which the segment keeps it

    // Ellipse: (p - c)^2 / half-axes^2 summed is at most 1; rectangle: within the
    // sides, both ends included; any other kind: false.
    bool contains(glm::vec2 point) const;
    // Ellipse: centre + randomPointInEllipse; rectangle: the y offset is drawn first,
    // then the x offset, each uniform over the half side; any other kind: the centre,
    // with no draw.
    glm::vec2 randomPoint(XKRandom& random) const;

    // The area value of an ellipse: computed as half-height x half-width x pi, in
    // that order, in single precision.
    static float ellipseAreaValue(float halfWidth, float halfHeight);
};

// A point uniform over the ellipse of the half axes, as an offset from its centre:
// three draws in this order, the angle (u1 x 2 pi), then u2 and u3 whose sum,
// folded back below 1 (2 - sum above 1), is the radius (its density grows linearly).
glm::vec2 randomPointInEllipse(XKRandom& random, float halfWidth, float halfHeight);

// Widens the rectangle about its centre by `a` on each side in x and `b` in y;
// returns the new min y.
float growRect(ABox& rect, float a, float b);

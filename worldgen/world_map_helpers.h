// Small helpers that the world map's source files (world_map*.cpp) share: boxes and
// vectors on glm types, packed colours, the zoom's easing, and the two operations on
// the game objects the map holds.
#pragma once

#include "core/color.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <cmath>
#include <cstdint>

class AGameObject;

namespace worldmap {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 2.0f * kPi;

inline bool hasAny(int32_t flags, int32_t bits)
{
    return (flags & bits) != 0;
}

inline bool boxesOverlap(const glm::vec4& a, const glm::vec4& b)
{
    return a.x <= b.z && b.x <= a.z && a.y <= b.w && b.y <= a.w;
}

inline glm::vec4 grow(const glm::vec4& box, float margin)
{
    return {box.x - margin, box.y - margin, box.z + margin, box.w + margin};
}

inline float lengthSquared(glm::vec2 v)
{
    return v.x * v.x + v.y * v.y;
}

constexpr uint32_t packColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    return Color(r, g, b, a).packed();
}

// The share of its gap that the zoom closes in a step: 10 % per 1/60 s, the same
// speed at any step length (a longer step closes more, never less).
inline float zoomEase(float dt)
{
    return 1.0f - std::pow(0.9f, 60.0f * dt);
}

// Releases a reference the map holds: through the object's segment, which deletes it
// at its next update, or directly for an object without one.
void releaseHeldObject(AGameObject* object);

// Moves the map camera's target; its box and body follow, its height is kept.
void movePointerObject(AGameObject* object, glm::vec2 p);

} // namespace worldmap

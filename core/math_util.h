// Small numeric helpers shared by every subsystem: clamps, count-down timers,
// angle easing and 3-vector operations. Angles are radians; wrapping adds or
// subtracts 2 pi once, which is enough for the sums of two wrapped angles.
#pragma once

#include <glm/vec3.hpp>

#include <cstdint>

constexpr float kPi = 3.1415927f;    // radians, pi in single precision
constexpr float kTwoPi = 6.2831855f; // radians

// v clamped to 0..1; not a number gives 0.
float clampUnit(float v);
// lo when v is not at least lo (not a number included), hi when v > hi, else v.
float clampFloat(float v, float lo, float hi);
int32_t clampInt(int32_t v, int32_t lo, int32_t hi);
// 0..max.
int32_t clampIndex(int32_t v, int32_t max);
// v when v >= 0, else 0 (not a number gives 0).
float maxZero(float v);
void clampNonNegative(float& v);

// A running timer (above 0) loses dt and stops at 0; a stopped one is left alone.
void countDown(float& timer, float dt);
// Always loses dt; the result is floored at 0 (not a number gives 0).
void countDownAlways(float& timer, float dt);

// Wraps once into -pi..pi: above pi loses 2 pi, below -pi gains 2 pi.
float wrapAngleOnce(float angle);
// Cubic ease-out from `from` toward `to` along the shorter way round: with
// k = t x rate - 1 the result is from + (k^3 + 1) x d, wrapped, where d is to - from
// wrapped; t x rate = 0 gives from, 1 gives to.
float easeAngle(float to, float from, float t, float rate);

glm::vec3 vec3Subtract(const glm::vec3& a, const glm::vec3& b);
glm::vec3 vec3Cross(const glm::vec3& a, const glm::vec3& b);
// Divides v by its length when the length is above 1e-8 (else leaves it) and
// returns the length.
float vec3Normalize(glm::vec3& v);
glm::vec3 vec3Normalized(const glm::vec3& v);

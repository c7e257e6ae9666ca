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

// Per-update tunables. Movement that the game's tables give per update (a fraction
// of the way covered, a factor that keeps part of a value) is written for updates of
// 1/60 s; these carry it over to an update of dt seconds, so that the same tunable
// moves an object alike at 60, 120 or 144 updates per second. At dt = 1/60 each gives
// the tunable itself.
constexpr float kTunableStepsPerSecond = 60.0f; // updates per second the tunables are written for

// A factor applied once per 1/60 s: factor^(60 dt). Not a number when factor is
// negative and dt is not a multiple of 1/60; callers pass factors of 0 and above.
float factorOverStep(float factor, float dt);
// The share of the way that a per-1/60 s fraction covers in dt: 1 - (1 - f)^(60 dt),
// f clamped to 0..1. A fraction of 1 covers the whole way in any dt above 0; dt = 0
// covers nothing.
float shareOverStep(float fraction, float dt);
// An amount given per 1/60 s, over dt: amount x 60 x dt.
float amountOverStep(float amount, float dt);
// The share of the way that easeAngle's cubic ease covers in one 1/60 s update
// (1 - (1 - rate / 60)^3), carried over to dt: 1 - (1 - rate / 60)^(180 dt), with
// rate / 60 clamped to 0..1.
float easeShareOverStep(float rate, float dt);
// from + easeShareOverStep(rate, dt) x (to - from wrapped), wrapped once. At dt =
// 1/60 it equals easeAngle(to, from, dt, rate) for rates up to 60.
float easeAngleOverStep(float to, float from, float rate, float dt);

glm::vec3 vec3Subtract(const glm::vec3& a, const glm::vec3& b);
glm::vec3 vec3Cross(const glm::vec3& a, const glm::vec3& b);
// Divides v by its length when the length is above 1e-8 (else leaves it) and
// returns the length.
float vec3Normalize(glm::vec3& v);
glm::vec3 vec3Normalized(const glm::vec3& v);

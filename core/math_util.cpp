// Clamps, timers, angle easing and 3-vector helpers in single precision.
#include "core/math_util.h"

#include <cmath>

namespace {

constexpr float kMinNormalizeLength = 1e-8f; // below this a vector is left as it is

} // namespace

float clampUnit(float v)
{
    // The negated test sends not-a-number to 0, since every comparison with it is false; v < 0.0f
    // would let it through.
    if (!(v >= 0.0f))
        return 0.0f;
    if (v > 1.0f)
        return 1.0f;
    return v;
}

float clampFloat(float v, float lo, float hi)
{
    if (!(v >= lo))
        return lo;
    if (v > hi)
        return hi;
    return v;
}

int32_t clampInt(int32_t v, int32_t lo, int32_t hi)
{
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return v;
}

int32_t clampIndex(int32_t v, int32_t max)
{
    if (v < 0)
        return 0;
    if (v > max)
        return max;
    return v;
}

float maxZero(float v)
{
    return v >= 0.0f ? v : 0.0f;
}

void clampNonNegative(float& v)
{
    if (v < 0.0f)
        v = 0.0f;
}

void countDown(float& timer, float dt)
{
    // A timer at or below 0 is left as it stands, so a negative preset is not raised to 0 here,
    // unlike countDownAlways.
    if (timer > 0.0f) {
        timer -= dt;
        if (timer < 0.0f)
            timer = 0.0f;
    }
}

void countDownAlways(float& timer, float dt)
{
    timer -= dt;
    if (!(timer >= 0.0f))
        timer = 0.0f;
}

float wrapAngleOnce(float angle)
{
    if (angle > kPi)
        return angle - kTwoPi;
    if (angle < -kPi)
        return angle + kTwoPi;
    return angle;
}

float easeAngle(float to, float from, float t, float rate)
{
    // Wrapping the difference picks the shorter way: to = 3 and from = -3 give 6, which wraps to
    // about -0.283.
    const float d = wrapAngleOnce(to - from);
    const float k = t * rate - 1.0f;
    // Example: t x rate = 0.5 gives k = -0.5 and k^3 + 1 = 0.875, so seven eighths of d is
    // covered.
    return wrapAngleOnce(from + (k * k * k + 1.0f) * d);
}

float factorOverStep(float factor, float dt)
{
    return std::pow(factor, dt * kTunableStepsPerSecond);
}

float shareOverStep(float fraction, float dt)
{
    // Example: fraction 0.5 over dt = 1/30 counts as two updates and covers 1 - 0.5^2 = 0.75 of
    // the way.
    return 1.0f - std::pow(1.0f - clampUnit(fraction), dt * kTunableStepsPerSecond);
}

float amountOverStep(float amount, float dt)
{
    return amount * kTunableStepsPerSecond * dt;
}

float easeShareOverStep(float rate, float dt)
{
    // A rate of 60 or more makes keep 0, so any dt above 0 covers the whole way; dt = 0 gives
    // pow(0, 0) = 1 and covers nothing.
    const float keep = 1.0f - clampUnit(rate / kTunableStepsPerSecond);
    return 1.0f - std::pow(keep, 3.0f * kTunableStepsPerSecond * dt);
}

float easeAngleOverStep(float to, float from, float rate, float dt)
{
    return wrapAngleOnce(from + easeShareOverStep(rate, dt) * wrapAngleOnce(to - from));
}

glm::vec3 vec3Subtract(const glm::vec3& a, const glm::vec3& b)
{
    return a - b;
}

glm::vec3 vec3Cross(const glm::vec3& a, const glm::vec3& b)
{
    return glm::vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float vec3Normalize(glm::vec3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Near-zero vectors are not divided by a tiny length; the length is returned either way.
    if (length > kMinNormalizeLength)
        v /= length;
    return length;
}

glm::vec3 vec3Normalized(const glm::vec3& v)
{
    glm::vec3 copy = v;
    vec3Normalize(copy);
    return copy;
}

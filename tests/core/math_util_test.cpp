// Clamps, count-down timers, angle easing and 3-vector helpers, including the
// not-a-number inputs the clamps must absorb.
#include "core/math_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// NaN never compares equal, not even to itself. Cases that expect NaN as a result are therefore
// checked with std::isnan rather than EXPECT_EQ. NaN as an input is fine wherever the expected
// result is an ordinary number.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

} // namespace

TEST(MathUtil, floatClamps)
{
    struct Case {
        float v;
        float unit, zeroToTen, maxZero;
    };
    // Each row gives one input and what clampUnit, clampFloat(v, 0, 10) and maxZero return for it.
    // NaN goes to 0 in all three. Infinity is cut to the upper bound but passes maxZero unchanged.
    // -0.0f equals 0.0f under EXPECT_EQ, so its sign is not checked.
    const Case cases[] = {
        {0.5f, 0.5f, 0.5f, 0.5f},
        {1.5f, 1.0f, 1.5f, 1.5f},
        {-0.2f, 0.0f, 0.0f, 0.0f},
        {11.0f, 1.0f, 10.0f, 11.0f},
        {kNaN, 0.0f, 0.0f, 0.0f},
        {kInf, 1.0f, 10.0f, kInf},
        {-kInf, 0.0f, 0.0f, 0.0f},
        {-0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clampUnit(c.v), c.unit) << c.v;
        EXPECT_EQ(clampFloat(c.v, 0.0f, 10.0f), c.zeroToTen) << c.v;
        EXPECT_EQ(maxZero(c.v), c.maxZero) << c.v;
        // clampNonNegative changes its argument in place. The expectation replaces v only when v <
        // 0, which is false for NaN, so a NaN must come back untouched.
        float v = c.v;
        clampNonNegative(v);
        if (std::isnan(c.v))
            EXPECT_TRUE(std::isnan(v)) << "only values below 0 are changed";
        else
            EXPECT_EQ(v, c.v < 0 ? 0.0f : c.v) << c.v;
    }
}

TEST(MathUtil, integerClamps)
{
    struct Case {
        int32_t v, lo, hi, expected;
    };
    // The cases cover an empty range where lo equals hi, and a wholly negative range where -7
    // already lies inside -9..-3.
    const Case cases[] = {{5, 0, 10, 5}, {-1, 0, 10, 0}, {11, 0, 10, 10}, {0, 0, 0, 0}, {-7, -9, -3, -7}};
    for (const Case& c : cases)
        EXPECT_EQ(clampInt(c.v, c.lo, c.hi), c.expected) << c.v;

    // clampIndex takes only the upper bound and floors at 0. The row {4, 0, 4, 4} shows the upper
    // bound itself is allowed.
    const Case indexCases[] = {{-3, 0, 4, 0}, {2, 0, 4, 2}, {9, 0, 4, 4}, {4, 0, 4, 4}};
    for (const Case& c : indexCases)
        EXPECT_EQ(clampIndex(c.v, c.hi), c.expected) << c.v;
}

TEST(MathUtil, countDownTimers)
{
    struct Case {
        float timer, dt;
        float afterCountDown, afterCountDownAlways;
    };
    // Traced cases: 0.1 - 0.25 = -0.15 is floored to 0 by both helpers. With -2 and a step of -3,
    // countDownAlways gives -2 - (-3) = 1, while countDown leaves the timer at -2. For NaN,
    // countDown keeps NaN and countDownAlways gives 0.
    const Case cases[] = {
        {1.0f, 0.25f, 0.75f, 0.75f},
        {0.1f, 0.25f, 0.0f, 0.0f},   // overshoot stops at 0
        {0.0f, 0.25f, 0.0f, 0.0f},
        {-2.0f, 0.25f, -2.0f, 0.0f}, // a stopped timer stays; the other is floored
        {-2.0f, -3.0f, -2.0f, 1.0f}, // a negative step counts up
        {kNaN, 0.25f, kNaN, 0.0f},
    };
    for (const Case& c : cases) {
        float a = c.timer, b = c.timer;
        countDown(a, c.dt);
        countDownAlways(b, c.dt);
        if (std::isnan(c.afterCountDown))
            EXPECT_TRUE(std::isnan(a));
        else
            EXPECT_FLOAT_EQ(a, c.afterCountDown) << c.timer << " " << c.dt;
        EXPECT_FLOAT_EQ(b, c.afterCountDownAlways) << c.timer << " " << c.dt;
    }
}

TEST(MathUtil, easeAngleTakesTheShortWayRound)
{
    struct Case {
        float to, from, t, rate, expected;
    };
    // Every row fits from + (1 + k³)·d with k = t·rate - 1. At t·rate 0.5, k³ = -0.125, giving
    // 0.875 of the way. In the wrapped row, d = -6 + 2π ≈ 0.283, so 3 + 0.875 × 0.283 ≈ 3.248 lies
    // past pi and is wrapped once to about -3.035.
    const Case cases[] = {
        {1.0f, 0.0f, 0.0f, 5.0f, 0.0f},                  // t x rate = 0: from
        {1.0f, 0.0f, 0.2f, 5.0f, 1.0f},                  // t x rate = 1: to
        {1.0f, 0.0f, 0.5f, 1.0f, 0.875f},                // k = -0.5: 1 - 0.125
        {-3.0f, 3.0f, 1.0f, 1.0f, -3.0f},                // arrives wrapped
        {-3.0f, 3.0f, 0.5f, 1.0f, 3.0f + 0.875f * (-6.0f + kTwoPi) - kTwoPi}, // through pi, not 0
        {0.5f, -0.5f, 1.0f, 0.5f, 0.375f},               // k = -0.5 of d = 1
    };
    for (const Case& c : cases)
        EXPECT_NEAR(easeAngle(c.to, c.from, c.t, c.rate), c.expected, 1e-5) << c.to << " from " << c.from;

    // Halfway from 3 to -3 lies beyond pi, not near 0.
    EXPECT_GT(std::fabs(easeAngle(-3.0f, 3.0f, 0.5f, 1.0f)), 3.0f);
}

TEST(MathUtil, perUpdateTunablesCarryOverToAnyStep)
{
    // A tunable applied at 60, 120 and 144 updates per second for the same 0.25 s
    // must end where 60 updates per second end; at 1/60 s each helper gives the
    // tunable itself.
    struct Case {
        const char* what;
        float tunable;
    };
    const Case cases[] = {{"slow", 0.1f}, {"half", 0.5f}, {"quick", 0.925f}, {"whole", 1.0f}, {"none", 0.0f}};
    const int32_t rates[] = {60, 120, 144, 240};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(factorOverStep(c.tunable, 1.0f / 60.0f), c.tunable) << c.what;
        EXPECT_FLOAT_EQ(shareOverStep(c.tunable, 1.0f / 60.0f), c.tunable) << c.what;
        EXPECT_FLOAT_EQ(amountOverStep(c.tunable, 1.0f / 60.0f), c.tunable) << c.what;
        // The argument order differs between the two helpers. easeAngleOverStep takes (to, from,
        // rate, dt), and easeAngle takes (to, from, t, rate).
        EXPECT_NEAR(easeAngleOverStep(1.0f, 0.0f, 60.0f * c.tunable, 1.0f / 60.0f),
            easeAngle(1.0f, 0.0f, 1.0f / 60.0f, 60.0f * c.tunable), 1e-6f) << c.what;
        EXPECT_EQ(shareOverStep(c.tunable, 0.0f), 0.0f) << c.what << ": no time, no way";
        float kept60 = 0.0f;
        float eased60 = 0.0f;
        for (int32_t hz : rates) {
            const float dt = 1.0f / static_cast<float>(hz);
            // hz / 4 updates of 1/hz seconds make 0.25 s at every rate: 15, 30, 36 and 60 updates.
            const int32_t steps = hz / 4;
            float kept = 1.0f;   // a value multiplied by the factor each update
            float covered = 0.0f; // the way covered toward 1
            float added = 0.0f;   // an amount added each update
            float heading = 0.0f; // eased toward 2 radians
            for (int32_t i = 0; i < steps; ++i) {
                kept *= factorOverStep(c.tunable, dt);
                covered += (1.0f - covered) * shareOverStep(c.tunable, dt);
                added += amountOverStep(c.tunable, dt);
                heading = easeAngleOverStep(2.0f, heading, 20.0f * c.tunable, dt);
            }
            // 60 comes first in rates, so the 60 Hz results are stored before any other rate is
            // compared against them. At 60 Hz the comparison is with itself.
            if (hz == 60) {
                kept60 = kept;
                eased60 = heading;
            }
            EXPECT_NEAR(kept, kept60, 1e-5f) << c.what << " at " << hz << " Hz";
            // At 60 Hz, 15 updates each covering share p of the remaining way leave (1 - p)^15
            // uncovered. For p = 0.5 that gives 1 - 2^-15 ≈ 0.99997 covered, and every other rate
            // must reach the same.
            EXPECT_NEAR(covered, 1.0f - std::pow(1.0f - c.tunable, 15.0f), 1e-5f) << c.what << " at " << hz << " Hz";
            // The total over 0.25 s is 15 tunables at every rate, so amountOverStep scales the
            // per-update amount with the step length.
            EXPECT_NEAR(added, 15.0f * c.tunable, 1e-4f) << c.what << " at " << hz << " Hz";
            EXPECT_NEAR(heading, eased60, 1e-5f) << c.what << " at " << hz << " Hz";
        }
    }
}

TEST(MathUtil, wrapAngleOnce)
{
    struct Case {
        float in, out;
    };
    // Exactly ±pi are kept as they are. 10 becomes 10 - 2π ≈ 3.717, still above pi, because only
    // one 2π is taken off.
    const Case cases[] = {{0.0f, 0.0f}, {3.2f, 3.2f - kTwoPi}, {-3.2f, -3.2f + kTwoPi}, {kPi, kPi}, {-kPi, -kPi},
        {10.0f, 10.0f - kTwoPi}}; // once only
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(wrapAngleOnce(c.in), c.out) << c.in;
}

TEST(MathUtil, vectorHelpers)
{
    // (1,2,3) × (4,5,6) = (2·6 - 3·5, 3·4 - 1·6, 1·5 - 2·4) = (-3, 6, -3).
    const glm::vec3 a(1, 2, 3), b(4, 5, 6);
    EXPECT_EQ(vec3Subtract(a, b), glm::vec3(-3, -3, -3));
    EXPECT_EQ(vec3Cross(glm::vec3(1, 0, 0), glm::vec3(0, 1, 0)), glm::vec3(0, 0, 1));
    EXPECT_EQ(vec3Cross(a, b), glm::vec3(-3, 6, -3));

    struct Case {
        glm::vec3 v;
        float length;
        glm::vec3 normalized;
    };
    // vec3Normalize returns the length and normalizes in place, and vec3Normalized gives the same
    // result as a returned value. The zero vector and the 1e-9 vector come back unchanged, while
    // the returned length is still their true length.
    const Case cases[] = {
        {{3, 0, 4}, 5.0f, {0.6f, 0.0f, 0.8f}},
        {{0, 0, 0}, 0.0f, {0, 0, 0}},             // too short: left alone
        {{1e-9f, 0, 0}, 1e-9f, {1e-9f, 0, 0}},
        {{0, -2, 0}, 2.0f, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        glm::vec3 v = c.v;
        EXPECT_FLOAT_EQ(vec3Normalize(v), c.length);
        for (int k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(v[k], c.normalized[k]);
            EXPECT_FLOAT_EQ(vec3Normalized(c.v)[k], c.normalized[k]);
        }
    }
}

// Simplex noise: its permutation table, zeros at the simplex vertices, range (also
// for the largest finite inputs), determinism, agreement of the two precisions and
// continuity on both sides of 0; the four-lane noise equals four single calls.
#include "core/noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

namespace {

class Noise : public ::testing::Test {
protected:
    void SetUp() override { initNoiseTables(); }
};

} // namespace

TEST_F(Noise, sourceTableIsAPermutationStartingWithThePublishedValues)
{
    const std::set<int> distinct(kSimplexSourcePermutation.begin(), kSimplexSourcePermutation.end());
    EXPECT_EQ(distinct.size(), 256u);
    const int head[] = {151, 160, 137, 91, 90, 15};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(kSimplexSourcePermutation[i], head[i]);
    EXPECT_EQ(kSimplexSourcePermutation[255], 180);
}

TEST_F(Noise, skewFactors)
{
    EXPECT_DOUBLE_EQ(kSimplexSkewF2, (std::sqrt(3.0) - 1.0) / 2.0);
    EXPECT_DOUBLE_EQ(kSimplexUnskewG2, (3.0 - std::sqrt(3.0)) / 6.0);
}

TEST_F(Noise, zeroAtEverySimplexVertex)
{
    // Vertex (i, j) of the skewed grid lies at (i - (i + j) G2, j - (i + j) G2).
    struct Case {
        int i, j;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {0, 1}, {3, 7}, {-1, 0}, {-4, -9}, {255, 256}, {-300, 41}};
    for (const Case& c : cases) {
        const double x = c.i - (c.i + c.j) * kSimplexUnskewG2;
        const double y = c.j - (c.i + c.j) * kSimplexUnskewG2;
        EXPECT_NEAR(simplexNoise2DDouble(x, y), 0.0, 1e-9) << c.i << "," << c.j;
        EXPECT_NEAR(simplexNoise2D(float(x), float(y)), 0.0f, 1e-4f) << c.i << "," << c.j;
    }
    EXPECT_EQ(simplexNoise2D(0.0f, 0.0f), 0.0f);
}

TEST_F(Noise, staysWithinOneAndUsesItsRange)
{
    double lowest = 0, highest = 0;
    for (int yi = 0; yi < 300; ++yi)
        for (int xi = 0; xi < 300; ++xi) {
            const double x = -75.0 + xi * 0.5013, y = -75.0 + yi * 0.4987;
            const double v = simplexNoise2DDouble(x, y);
            ASSERT_LE(std::fabs(v), 1.0) << x << "," << y;
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
    EXPECT_LT(lowest, -0.6);
    EXPECT_GT(highest, 0.6);
}

TEST_F(Noise, deterministicAndBothPrecisionsAgree)
{
    for (int k = 0; k < 2000; ++k) {
        const float x = -40.0f + k * 0.0413f, y = 25.0f - k * 0.0371f;
        const float first = simplexNoise2D(x, y);
        EXPECT_EQ(simplexNoise2D(x, y), first);
        EXPECT_NEAR(first, simplexNoise2DDouble(x, y), 2e-4) << x << "," << y;
    }
    const double before = simplexNoise2DDouble(3.3, -1.7);
    initNoiseTables();
    EXPECT_EQ(simplexNoise2DDouble(3.3, -1.7), before) << "re-initialising changes nothing";
}

TEST_F(Noise, continuousAcrossCellsOnBothSidesOfZero)
{
    // A cell index taken by truncation instead of floor jumps at cell borders with
    // negative coordinates; a correct noise changes by little over a small step.
    constexpr double kStep = 0.0005;
    constexpr double kMaxChangePerStep = 0.005; // a slope of 10 per unit, well above the noise's
    struct Case {
        double x0, y0, dx, dy;
    };
    const Case cases[] = {{-20.3, -7.1, 1.0, 0.5}, {-5.0, 5.0, 0.3, -1.0}, {6.0, -12.0, -0.7, 0.7}};
    for (const Case& c : cases) {
        double previous = simplexNoise2DDouble(c.x0, c.y0);
        for (int k = 1; k < 60000; ++k) {
            const double x = c.x0 + c.dx * kStep * k, y = c.y0 + c.dy * kStep * k;
            const double v = simplexNoise2DDouble(x, y);
            ASSERT_LT(std::fabs(v - previous), kMaxChangePerStep) << x << "," << y;
            previous = v;
        }
    }
}

TEST_F(Noise, everyFiniteInputGivesAValueWithinOne)
{
    // Large coordinates reach the noise from stored curves and positions; the cell
    // indices of such points, and their sums, must not overflow.
    const float biggest = std::numeric_limits<float>::max();
    struct Case {
        double x, y;
    };
    const Case cases[] = {{6.0e18, 6.0e18}, {-6.0e18, -6.0e18}, {4.1e18, 4.1e18}, {3.9e18, -3.9e18},
        {9.5e18, 1.0}, {1.0e30, -1.0e30}, {biggest, biggest}, {-biggest, 0.5}, {1.0e-40, -1.0e-40}};
    for (const Case& c : cases) {
        const float single = simplexNoise2D(static_cast<float>(c.x), static_cast<float>(c.y));
        EXPECT_TRUE(std::isfinite(single) && std::fabs(single) <= 1.0f) << c.x << "," << c.y;
        const double precise = simplexNoise2DDouble(c.x, c.y);
        EXPECT_TRUE(std::isfinite(precise) && std::fabs(precise) <= 1.0) << c.x << "," << c.y;
    }
    const double largest = std::numeric_limits<double>::max();
    EXPECT_TRUE(std::isfinite(simplexNoise2DDouble(largest, largest)));
    EXPECT_TRUE(std::isfinite(simplexNoise2DDouble(-largest, largest)));
}

TEST_F(Noise, fourLaneNoiseEqualsTheSingleNoiseBitForBit)
{
    // Lanes at vertices, on cell lines of either sign, at the four-lane limit and
    // beyond it, and lanes that are not numbers, mixed with ordinary ones: every
    // group of four gives exactly what four single calls give.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 0.2113249f, -0.3660254f, 255.0f, 256.0f,
        -256.0f, 4194303.5f, -4194303.5f, 4194304.0f, -4194304.0f, 1.0e7f, -3.0e30f, inf, -inf, nan,
        1.0e-30f, -1.0e-40f, 7.99999952f, -8.00000095f};
    uint32_t state = 12345u;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 4000; ++i) {
        const float range = i < 1000 ? 2.0f : i < 2000 ? 300.0f : i < 3000 ? 20000.0f : 5.0e6f;
        values.push_back((next() * 2.0f - 1.0f) * range);
    }
    const auto bitsOf = [](float v) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof(bits));
        return bits;
    };
    for (size_t start = 0; start + 8 <= values.size(); start += 3) {
        float xs[4];
        float ys[4];
        for (size_t k = 0; k < 4; ++k) {
            xs[k] = values[start + k];
            ys[k] = values[values.size() - 1 - start - 2 * k];
        }
        float lanes[4];
        simplexNoise2D4(xs, ys, lanes);
        for (size_t k = 0; k < 4; ++k)
            ASSERT_EQ(bitsOf(lanes[k]), bitsOf(simplexNoise2D(xs[k], ys[k]))) << xs[k] << "," << ys[k];
    }
}

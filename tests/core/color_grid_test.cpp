// Sampling of a packed-colour grid whose rows are longer than its width.
#include "core/color_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// 3 x 2 pixels with a row length of 4; the fourth pixel of each row is padding
// that no sample may return.
constexpr uint32_t kPad = 0xDEADBEEFu;
// Each real pixel's low byte names its row (A for row 0, B for row 1) and its column in the last
// digit, so a wrong index shows in the failure message.
const uint32_t kPixels[8] = {0x000000A0u, 0x000000A1u, 0x000000A2u, kPad, 0x000000B0u, 0x000000B1u,
    0x000000B2u, kPad};

uint32_t at(int x, int y)
{
    // The stride is the row length 4, not the width 3. For example, at(0, 1) is kPixels[4], past
    // the padding of row 0.
    return kPixels[4 * y + x];
}

} // namespace

TEST(ColorGrid, getColorAtGivesNoneOutsideTheGrid)
{
    const XKColorGrid grid(kPixels, 3, 2, 4);
    struct Case {
        int x, y;
        uint32_t expected;
    };
    // Every coordinate that is negative or at or past the width or height must give 0, the packed
    // value of no colour, whatever the padding or memory beyond the array holds.
    const Case cases[] = {
        {0, 0, at(0, 0)}, {2, 1, at(2, 1)}, {1, 1, at(1, 1)},
        {-1, 0, 0}, {3, 0, 0}, {0, 2, 0}, {0, -1, 0}, {1 << 30, 1 << 30, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grid.getColorAt(c.x, c.y).packed(), c.expected) << c.x << "," << c.y;
}

TEST(ColorGrid, sampleNormalizedTruncatesAndClamps)
{
    const XKColorGrid grid(kPixels, 3, 2, 4);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float u, v;
        uint32_t expected;
    };
    // The expected cells follow u times the width and v times the height, truncated and clamped.
    // For example, 0.66 x 3 = 1.98 gives column 1 and 0.49 x 2 = 0.98 gives row 0; 1.0 gives 3 and
    // 2, clamped to 2 and 1. NaN lands on (0, 0).
    const Case cases[] = {
        {0.0f, 0.0f, at(0, 0)},
        {1.0f, 1.0f, at(2, 1)}, // the last pixel of the last row
        {0.5f, 0.5f, at(1, 1)},
        {0.66f, 0.49f, at(1, 0)},
        {-3.0f, 7.0f, at(0, 1)},
        {1e30f, -1e30f, at(2, 0)},
        {nan, nan, at(0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grid.sampleNormalized(c.u, c.v).packed(), c.expected) << c.u << "," << c.v;
}

TEST(ColorGrid, sampleColumnClampsColumnAndRow)
{
    const XKColorGrid grid(kPixels, 3, 2, 4);
    struct Case {
        int x;
        float t;
        uint32_t expected;
    };
    // Traced with t times the height 2: 0.49 gives 0.98, so row 0; 0.5 gives row 1; 3.0 gives 6,
    // clamped to 1; -0.5 gives -1, clamped to 0. Columns -5 and 10 clamp to 0 and 2.
    const Case cases[] = {
        {1, 0.0f, at(1, 0)}, {1, 0.49f, at(1, 0)}, {1, 0.5f, at(1, 1)}, {-5, 0.99f, at(0, 1)},
        {10, 0.0f, at(2, 0)}, {2, 3.0f, at(2, 1)}, {0, -0.5f, at(0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grid.sampleColumn(c.x, c.t).packed(), c.expected) << c.x << "," << c.t;
}

TEST(ColorGrid, emptyGridSamplesAsNone)
{
    const XKColorGrid empty;
    // A grid with pixels but zero width must sample as empty too, so a size check, not just a null
    // pointer, decides.
    const XKColorGrid zeroWidth(kPixels, 0, 2, 4);
    for (const XKColorGrid* grid : {&empty, &zeroWidth}) {
        EXPECT_EQ(grid->sampleColumn(0, 0.5f).packed(), 0u);
        EXPECT_EQ(grid->sampleNormalized(0.5f, 0.5f).packed(), 0u);
        EXPECT_EQ(grid->getColorAt(0, 0).packed(), 0u);
    }
}

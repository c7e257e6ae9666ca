// Colour packing, interpolation and the HSV and YIQ conversions: known values,
// round trips and the truncation rules.
#include "core/color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

::testing::AssertionResult sameColor(const Color& actual, const Color& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    // The channels are printed as int because uint8_t would stream as a character.
    return ::testing::AssertionFailure() << "got (" << int(actual.r) << ", " << int(actual.g) << ", "
                                         << int(actual.b) << ", " << int(actual.a) << "), expected ("
                                         << int(expected.r) << ", " << int(expected.g) << ", " << int(expected.b)
                                         << ", " << int(expected.a) << ")";
}

} // namespace

TEST(Color, packsRedIntoTheLowestByte)
{
    struct Case {
        Color color;
        uint32_t packed;
    };
    // Red sits in the lowest byte and alpha in the highest, so Color(1, 2, 3, 4) packs to
    // 0x04030201.
    const Case cases[] = {
        {kColorWhite, 0xFFFFFFFFu},
        {kColorRed, 0xFF0000FFu},
        {kColorLightBlue, 0xFFFF9696u},
        {kColorNone, 0u},
        {Color(1, 2, 3, 4), 0x04030201u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.color.packed(), c.packed);
        EXPECT_TRUE(sameColor(Color::fromPacked(c.packed), c.color));
        uint32_t inMemory = 0;
        // Copying the struct's bytes into an integer gives packed() only where the lowest byte is
        // stored first and the members run r, g, b, a.
        std::memcpy(&inMemory, &c.color, sizeof inMemory);
        EXPECT_EQ(inMemory, c.packed) << "bytes are red, green, blue, alpha in memory order";
    }
}

TEST(Color, lerpTruncatesEachChannelTowardZero)
{
    struct Case {
        Color a, b;
        float t;
        Color expected;
    };
    // Each channel moves from a to b by t and is truncated. For example, red to blue at 0.25 gives
    // 255 - 63.75 = 191.25, so 191, and blue 63.75, so 63. At 0.999 every channel of none to
    // white, alpha included, is 254.745, so 254.
    const Case cases[] = {
        {kColorBlack, kColorWhite, 0.5f, Color(127, 127, 127, 255)}, // 127.5 truncated
        {kColorWhite, kColorBlack, 0.5f, Color(127, 127, 127, 255)},
        {kColorRed, kColorBlue, 0.25f, Color(191, 0, 63, 255)},
        {kColorNone, kColorWhite, 1.0f, kColorWhite},
        {kColorGrey, kColorCyan, 0.0f, kColorGrey},
        {kColorNone, kColorWhite, 0.999f, Color(254, 254, 254, 254)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(sameColor(Color::lerp(c.a, c.b, c.t), c.expected)) << "t " << c.t;
}

TEST(Color, rgbToHsvKnownValues)
{
    struct Case {
        float r, g, b;
        float hue, saturation, value;
    };
    // For (0.2, 0.4, 0.8), blue is the maximum and the spread is 0.6, so saturation is 0.6 / 0.8 =
    // 0.75. The hue is 60 x (4 + (0.2 - 0.4) / 0.6) = 220.
    const Case cases[] = {
        {1, 0, 0, 0, 1, 1},
        {0, 1, 0, 120, 1, 1},
        {0, 0, 1, 240, 1, 1},
        {1, 0, 1, 300, 1, 1}, // red is the maximum and the hue is negative before +360
        {1, 0.5f, 0, 30, 1, 1},
        {0.2f, 0.4f, 0.8f, 220, 0.75f, 0.8f},
        {0, 0, 0, -1, 0, 0},     // black: no hue
        {0.5f, 0.5f, 0.5f, 0, 0, 0.5f}, // grey: hue 0, not a division by zero
    };
    for (const Case& c : cases) {
        // The outputs start at 99 so that one the conversion leaves unwritten fails the
        // comparison.
        float h = 99, s = 99, v = 99;
        rgbToHsv(c.r, c.g, c.b, h, s, v);
        EXPECT_NEAR(h, c.hue, 1e-4) << c.r << " " << c.g << " " << c.b;
        EXPECT_NEAR(s, c.saturation, 1e-6) << c.r << " " << c.g << " " << c.b;
        EXPECT_NEAR(v, c.value, 1e-6) << c.r << " " << c.g << " " << c.b;
    }
}

TEST(Color, hsvToRgbKnownValues)
{
    struct Case {
        float hue, saturation, value;
        float r, g, b;
    };
    // Hue 210 is sector 3 at fraction 0.5. With value 0.8 and saturation 0.5, red is 0.8 x 0.5 =
    // 0.4, green is 0.8 x (1 - 0.25) = 0.6 and blue is the value 0.8.
    const Case cases[] = {
        {0, 1, 1, 1, 0, 0},
        {120, 1, 1, 0, 1, 0},
        {30, 1, 1, 1, 0.5f, 0},
        {210, 0.5f, 0.8f, 0.4f, 0.6f, 0.8f},
        {300, 1, 1, 1, 0, 1},
        {360, 1, 1, 1, 0, 1}, // not wrapped: sector 6 takes the last case
        {90, 0, 0.7f, 0.7f, 0.7f, 0.7f},
    };
    for (const Case& c : cases) {
        float r = -1, g = -1, b = -1;
        hsvToRgb(c.hue, c.saturation, c.value, r, g, b);
        EXPECT_NEAR(r, c.r, 1e-6) << "hue " << c.hue;
        EXPECT_NEAR(g, c.g, 1e-6) << "hue " << c.hue;
        EXPECT_NEAR(b, c.b, 1e-6) << "hue " << c.hue;
    }
}

TEST(Color, hsvRoundTripRestoresEveryColour)
{
    // Steps of 15 reach both 0 and 255, since 17 x 15 = 255, so both extremes of each channel are
    // checked.
    for (int r = 0; r <= 255; r += 15)
        for (int g = 0; g <= 255; g += 15)
            for (int b = 0; b <= 255; b += 15) {
                float h, s, v, r2, g2, b2;
                rgbToHsv(r / 255.0f, g / 255.0f, b / 255.0f, h, s, v);
                ASSERT_FALSE(std::isnan(h));
                // Black's hue of -1 is replaced by 0 before converting back; with value 0 the hue
                // does not change the result.
                hsvToRgb(h < 0 ? 0 : h, s, v, r2, g2, b2);
                ASSERT_NEAR(r2 * 255.0f, r, 1e-3) << r << " " << g << " " << b;
                ASSERT_NEAR(g2 * 255.0f, g, 1e-3) << r << " " << g << " " << b;
                ASSERT_NEAR(b2 * 255.0f, b, 1e-3) << r << " " << g << " " << b;
            }
}

TEST(Color, lightenRaisesTheValueAndKeepsAlpha)
{
    struct Case {
        Color in, expected;
    };
    // With all three arguments zero, the expected colours are what raising the HSV value by 0.3,
    // capped at 1, then truncating gives. For example, 128 is value 0.502; 0.802 x 255 = 204.5, so
    // 204. For (0, 50, 100), green keeps half of the new blue 176.5, so 88.
    const Case cases[] = {
        {Color(0, 0, 0, 200), Color(76, 76, 76, 200)}, // 0.3 x 255 = 76.5, truncated
        {kColorWhite, kColorWhite},
        {kColorRed, kColorRed},
        {Color(128, 0, 0, 10), Color(204, 0, 0, 10)},
        {Color(100, 100, 100, 255), Color(176, 176, 176, 255)},
        {Color(0, 50, 100, 0), Color(0, 88, 176, 0)},
    };
    for (const Case& c : cases) {
        Color color = c.in;
        lightenColor(color, 0.0f, 0.0f, 0.0f);
        EXPECT_TRUE(sameColor(color, c.expected));
    }
}

TEST(Color, yiqBlendOfAColourWithItselfIsWithinOneUnit)
{
    const Color colors[] = {kColorWhite, kColorBlack, kColorRed, kColorGreen, kColorBlue, kColorYellow,
        kColorMagenta, kColorCyan, kColorLightBlue, kColorGrey, Color(13, 200, 77, 31)};
    const float ts[] = {0.0f, 0.3f, 1.0f};
    for (const Color& c : colors)
        for (float t : ts) {
            // A colour blended with itself must come back unchanged or each channel one unit
            // lower, never higher, because the float round trip through YIQ is truncated.
            const Color blended = blendColorYiq(c, c, t);
            const uint8_t in[4] = {c.r, c.g, c.b, c.a};
            const uint8_t out[4] = {blended.r, blended.g, blended.b, blended.a};
            for (int k = 0; k < 4; ++k) {
                EXPECT_LE(out[k], in[k]) << "channel " << k;
                EXPECT_GE(out[k] + 1, in[k]) << "channel " << k;
            }
        }
    EXPECT_EQ(blendColorYiq(kColorRed, kColorRed, 0.5f).r, 254) << "truncation turns 255 into 254";
}

TEST(Color, yiqBlendKnownValues)
{
    struct Case {
        Color a, b;
        float t;
        Color expected;
    };
    // Alpha is interpolated like the colour channels: 0 to 255 at 0.5 is 127.5, truncated to 127.
    const Case cases[] = {
        {kColorBlack, kColorWhite, 0.5f, Color(127, 127, 127, 255)},
        {kColorNone, kColorWhite, 0.5f, Color(127, 127, 127, 127)},
        {kColorBlack, kColorWhite, 1.0f, kColorWhite},
        {kColorRed, kColorBlack, 1.0f, kColorBlack},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(sameColor(blendColorYiq(c.a, c.b, c.t), c.expected)) << "t " << c.t;
}

// The RGBA colour of one byte per channel (red, green, blue, alpha in memory
// order, so a packed little-endian 32-bit colour has red in its lowest byte and
// opaque white is 0xFFFFFFFF), its named constants and the colour-space helpers.
#pragma once

#include <cstdint>
#include <cstring>

struct Color {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    constexpr Color() = default;
    constexpr Color(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
        : r(red), g(green), b(blue), a(alpha)
    {
    }

    // Per channel (b - a) x t + a in single precision, truncated toward zero.
    static Color lerp(const Color& a, const Color& b, float t);

    // The packed 32-bit form (red lowest) and back.
    constexpr uint32_t packed() const
    {
        return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
    }
    static constexpr Color fromPacked(uint32_t value)
    {
        return Color(uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24));
    }

    friend constexpr bool operator==(const Color& x, const Color& y)
    {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    }
};

static_assert(sizeof(Color) == 4, "a colour is four packed bytes");

inline constexpr Color kColorWhite{255, 255, 255, 255};
inline constexpr Color kColorGrey{128, 128, 128, 255};
inline constexpr Color kColorBlack{0, 0, 0, 255};
inline constexpr Color kColorRed{255, 0, 0, 255};
inline constexpr Color kColorGreen{0, 255, 0, 255};
inline constexpr Color kColorBlue{0, 0, 255, 255};
inline constexpr Color kColorYellow{255, 255, 0, 255};
inline constexpr Color kColorMagenta{255, 0, 255, 255};
inline constexpr Color kColorCyan{0, 255, 255, 255};
inline constexpr Color kColorLightBlue{150, 150, 255, 255};
inline constexpr Color kColorNone{0, 0, 0, 0};

// r, g, b in 0..1 to hue (degrees, 0..360), saturation and value (0..1). Black
// (value 0) gives saturation 0 and hue -1; a grey of any other value has no hue
// and gives hue 0.
void rgbToHsv(float r, float g, float b, float& hue, float& saturation, float& value);
// Hue in degrees (not wrapped: 360 falls into the last sector), saturation and
// value in 0..1, to r, g, b.
void hsvToRgb(float hue, float saturation, float value, float& r, float& g, float& b);

// Raises the colour's HSV value by 0.3 (clamped to 1), keeping hue, saturation
// and alpha. The three numbers are accepted for the callers' sake and not used.
void lightenColor(Color& color, float, float, float);

// Blends two colours in YIQ space: t = 0 gives a, 1 gives b (each within one unit
// per channel, since channels are truncated and stored as bytes without clamping);
// alpha is blended directly.
Color blendColorYiq(const Color& a, const Color& b, float t);

// Colour maths on single-precision channels. Results are truncated toward zero
// when they are stored back into bytes.
#include "core/color.h"

#include <cmath>

namespace {

// Truncates toward zero and keeps the low byte, as a store into a byte does. The
// value is clamped into the int range first so that no input is undefined.
uint8_t toByte(float value)
{
    if (!(value > -2147483648.0f))
        return 0;
    if (value >= 2147483648.0f)
        return 0xFF;
    return static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(value)));
}

float clampToUnit(float value)
{
    if (value < 0.0f)
        return 0.0f;
    if (value > 1.0f)
        return 1.0f;
    return value;
}

} // namespace

Color Color::lerp(const Color& a, const Color& b, float t)
{
    auto channel = [t](uint8_t from, uint8_t to) {
        return toByte((static_cast<float>(to) - static_cast<float>(from)) * t + static_cast<float>(from));
    };
    return Color(channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a));
}

void rgbToHsv(float r, float g, float b, float& hue, float& saturation, float& value)
{
    const float maximum = std::fmax(r, std::fmax(g, b));
    const float minimum = std::fmin(r, std::fmin(g, b));
    value = maximum;
    if (maximum == 0.0f) {
        saturation = 0.0f;
        hue = -1.0f;
        return;
    }
    const float delta = maximum - minimum;
    saturation = delta / maximum;
    if (delta == 0.0f) {
        hue = 0.0f; // a grey: no hue, and no division by zero
        return;
    }
    if (r == maximum)
        hue = (g - b) / delta;
    else if (g != maximum)
        hue = (r - g) / delta + 4.0f;
    else
        hue = (b - r) / delta + 2.0f;
    hue *= 60.0f;
    if (hue < 0.0f)
        hue += 360.0f;
}

void hsvToRgb(float hue, float saturation, float value, float& r, float& g, float& b)
{
    // The sector stays a float so that a hue out of every integer range (or not a
    // number) falls into the last case instead of an undefined conversion.
    const float sector = std::floor(hue / 60.0f);
    const float f = hue / 60.0f - sector;
    const float p = value * (1.0f - saturation);
    const float q = value * (1.0f - f * saturation);
    const float t = value * (1.0f - (1.0f - f) * saturation);
    if (sector == 0.0f) {
        r = value, g = t, b = p;
    } else if (sector == 1.0f) {
        r = q, g = value, b = p;
    } else if (sector == 2.0f) {
        r = p, g = value, b = t;
    } else if (sector == 3.0f) {
        r = p, g = q, b = value;
    } else if (sector == 4.0f) {
        r = t, g = p, b = value;
    } else {
        r = value, g = p, b = q;
    }
}

void lightenColor(Color& color, float, float, float)
{
    float hue = 0.0f, saturation = 0.0f, value = 0.0f;
    rgbToHsv(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, hue, saturation, value);
    if (hue < 0.0f)
        hue = 359.0f;
    saturation = clampToUnit(saturation);
    value = clampToUnit(value + 0.3f);
    float r = value, g = value, b = value;
    if (saturation != 0.0f)
        hsvToRgb(hue, saturation, value, r, g, b);
    color.r = toByte(r * 255.0f);
    color.g = toByte(g * 255.0f);
    color.b = toByte(b * 255.0f);
}

Color blendColorYiq(const Color& a, const Color& b, float t)
{
    struct Yiq {
        float y, i, q;
    };
    auto toYiq = [](const Color& c) {
        const float red = c.r, green = c.g, blue = c.b;
        return Yiq{0.299f * red + 0.587f * green + 0.114f * blue,
            0.595716f * red - 0.274453f * green - 0.321263f * blue,
            0.211456f * red - 0.522591f * green + 0.311135f * blue};
    };
    const Yiq from = toYiq(a);
    const Yiq to = toYiq(b);
    const float y = from.y + (to.y - from.y) * t;
    const float i = from.i + (to.i - from.i) * t;
    const float q = from.q + (to.q - from.q) * t;
    const float alpha = (static_cast<float>(b.a) - static_cast<float>(a.a)) * t + static_cast<float>(a.a);
    return Color(toByte(y + 0.9563f * i + 0.621f * q), toByte(y - 0.2721f * i - 0.6474f * q),
        toByte(y - 1.107f * i + 1.7046f * q), toByte(alpha));
}

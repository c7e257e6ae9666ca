// Clamped sampling of a packed-colour grid.
#include "core/color_grid.h"

namespace {

// size x fraction truncated toward zero, clamped to 0..size - 1; a fraction that
// is not a number gives 0. The clamp happens in float so that no fraction, however
// large, makes the conversion undefined.
int32_t scaledIndex(int32_t size, float fraction)
{
    const float scaled = static_cast<float>(size) * fraction;
    if (!(scaled >= 1.0f))
        return 0;
    if (scaled >= static_cast<float>(size))
        return size - 1;
    return static_cast<int32_t>(scaled);
}

int32_t clampToSize(int32_t value, int32_t size)
{
    if (value < 0)
        return 0;
    if (value > size - 1)
        return size - 1;
    return value;
}

} // namespace

XKColorGrid::XKColorGrid(const uint32_t* pixels, int32_t width, int32_t height, int32_t rowLength)
{
    set(pixels, width, height, rowLength);
}

void XKColorGrid::set(const uint32_t* pixels, int32_t width, int32_t height, int32_t rowLength)
{
    m_pixels = pixels;
    m_width = width;
    m_height = height;
    m_rowLength = rowLength;
}

Color XKColorGrid::sampleColumn(int32_t x, float t) const
{
    if (isEmpty())
        return kColorNone;
    return getColorAt(clampToSize(x, m_width), scaledIndex(m_height, t));
}

Color XKColorGrid::sampleNormalized(float u, float v) const
{
    if (isEmpty())
        return kColorNone;
    return getColorAt(scaledIndex(m_width, u), scaledIndex(m_height, v));
}

Color XKColorGrid::getColorAt(int32_t x, int32_t y) const
{
    if (isEmpty() || x < 0 || x >= m_width || y < 0 || y >= m_height)
        return kColorNone;
    const int64_t offset = static_cast<int64_t>(m_rowLength) * y + x;
    return Color::fromPacked(m_pixels[offset]);
}

// The window icon: a green leaf with a pale vein on a dark violet disc, drawn from
// shapes with 4 x 4 supersampling so its edges are smooth at 64 x 64 pixels.
#include "datagen.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kIconSize = 64;    // pixels, square
constexpr int kSubsamples = 4;   // per axis and pixel
constexpr float kDiscRadius = 30.0f;
constexpr float kRimWidth = 2.5f;

struct Rgba {
    float r, g, b, a;
};

constexpr Rgba kRimColor{0.22f, 0.08f, 0.30f, 1.0f};
constexpr Rgba kDiscColor{0.36f, 0.17f, 0.52f, 1.0f};
constexpr Rgba kLeafColor{0.36f, 0.74f, 0.34f, 1.0f};
constexpr Rgba kLeafShadeColor{0.20f, 0.52f, 0.24f, 1.0f};
constexpr Rgba kVeinColor{0.82f, 0.95f, 0.70f, 1.0f};

// Source-over blend of a colour with the given coverage onto dst.
void blend(Rgba& dst, const Rgba& src, float coverage)
{
    const float a = src.a * coverage;
    const float outA = a + dst.a * (1.0f - a);
    if (outA <= 0.0f)
        return;
    dst.r = (src.r * a + dst.r * dst.a * (1.0f - a)) / outA;
    dst.g = (src.g * a + dst.g * dst.a * (1.0f - a)) / outA;
    dst.b = (src.b * a + dst.b * dst.a * (1.0f - a)) / outA;
    dst.a = outA;
}

// The shapes in icon coordinates (origin at the centre, y down). The leaf lies
// along the diagonal from lower left to upper right: in leaf coordinates (u along
// the leaf, v across it) it is the lens between two circles.
void leafCoordinates(float x, float y, float& u, float& v)
{
    const float c = std::cos(-0.785398f);
    const float s = std::sin(-0.785398f);
    u = x * c - y * s;
    v = x * s + y * c;
}

bool insideLeaf(float x, float y)
{
    float u = 0.0f;
    float v = 0.0f;
    leafCoordinates(x, y, u, v);
    constexpr float kHalfLength = 22.0f;
    constexpr float kBulge = 10.0f; // half width at the middle
    // Circle through (+-kHalfLength, 0) and (0, kBulge) (and its mirror).
    const float radius = (kHalfLength * kHalfLength + kBulge * kBulge) / (2.0f * kBulge);
    const float centre = radius - kBulge;
    const float d1 = u * u + (v - centre) * (v - centre);
    const float d2 = u * u + (v + centre) * (v + centre);
    return d1 <= radius * radius && d2 <= radius * radius;
}

bool insideLeafShade(float x, float y)
{
    float u = 0.0f;
    float v = 0.0f;
    leafCoordinates(x, y, u, v);
    return insideLeaf(x, y) && v > 0.0f;
}

bool insideVein(float x, float y)
{
    float u = 0.0f;
    float v = 0.0f;
    leafCoordinates(x, y, u, v);
    if (u < -24.0f || u > 17.0f)
        return false;
    if (std::fabs(v) <= 1.1f)
        return true; // the midrib, running out into a short stem
    // Three pairs of side veins, as rune strokes angled towards the tip.
    for (float start : {-12.0f, -4.0f, 4.0f}) {
        const float along = u - start;
        if (along >= 0.0f && along <= 6.0f && std::fabs(std::fabs(v) - along * 0.9f) <= 0.8f)
            return insideLeaf(x, y);
    }
    return false;
}

void generateIcon(const std::filesystem::path& dataRoot)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(kIconSize) * kIconSize * 4);
    const float half = kIconSize * 0.5f;
    for (int py = 0; py < kIconSize; ++py) {
        for (int px = 0; px < kIconSize; ++px) {
            float rim = 0.0f, disc = 0.0f, leaf = 0.0f, shade = 0.0f, vein = 0.0f;
            for (int sy = 0; sy < kSubsamples; ++sy) {
                for (int sx = 0; sx < kSubsamples; ++sx) {
                    const float x = px + (sx + 0.5f) / kSubsamples - half;
                    const float y = py + (sy + 0.5f) / kSubsamples - half;
                    const float r = std::sqrt(x * x + y * y);
                    rim += r <= kDiscRadius ? 1.0f : 0.0f;
                    disc += r <= kDiscRadius - kRimWidth ? 1.0f : 0.0f;
                    leaf += insideLeaf(x, y) ? 1.0f : 0.0f;
                    shade += insideLeafShade(x, y) ? 1.0f : 0.0f;
                    vein += insideVein(x, y) ? 1.0f : 0.0f;
                }
            }
            constexpr float kScale = 1.0f / (kSubsamples * kSubsamples);
            Rgba pixel{0.0f, 0.0f, 0.0f, 0.0f};
            blend(pixel, kRimColor, rim * kScale);
            blend(pixel, kDiscColor, disc * kScale);
            blend(pixel, kLeafColor, leaf * kScale);
            blend(pixel, kLeafShadeColor, shade * kScale * 0.6f);
            blend(pixel, kVeinColor, vein * kScale);
            uint8_t* out = &rgba[(static_cast<size_t>(py) * kIconSize + px) * 4];
            out[0] = static_cast<uint8_t>(std::lround(std::clamp(pixel.r, 0.0f, 1.0f) * 255.0f));
            out[1] = static_cast<uint8_t>(std::lround(std::clamp(pixel.g, 0.0f, 1.0f) * 255.0f));
            out[2] = static_cast<uint8_t>(std::lround(std::clamp(pixel.b, 0.0f, 1.0f) * 255.0f));
            out[3] = static_cast<uint8_t>(std::lround(std::clamp(pixel.a, 0.0f, 1.0f) * 255.0f));
        }
    }
    datagen::writePng(dataRoot / "gui" / "icon.png", kIconSize, kIconSize, rgba);
}

} // namespace

VELDRUNE_DATAGEN("gui_icon", generateIcon);

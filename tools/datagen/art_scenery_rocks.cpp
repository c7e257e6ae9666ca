// The static groups of rocks and stones: large and medium rocks (the folder names
// "rocks/large" and "rocks/medium" are what lets a transform pattern turn them into
// bushes), the two parts of square rocks (bottom slabs and top blocks, variants
// from 00) and small kickable stones. Drawn in light greys for the palette tint.
#include "art_common.h"
#include "datagen.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

using namespace datagen::art;

constexpr float kTwoPi = 6.2831853f;

constexpr uint64_t kLargeSeed = 0x4C524F43u; // fixed seeds: same art every run
constexpr uint64_t kMediumSeed = 0x4D524F43u;
constexpr uint64_t kSquareSeed = 0x53515541u;
constexpr uint64_t kStoneSeed = 0x53544F4Eu;

std::string twoDigits(int n)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// A boulder seen from above: a broad base, a body and a lit top, each lumpier than
// a circle and set a little off the centre towards the light.
std::vector<Canvas> boulder(int size, ArtRandom& random)
{
    const float half = static_cast<float>(size) * 0.5f;
    const Vec2 center{half, half};
    std::vector<Canvas> layers;
    const float scales[] = {0.92f, 0.7f, 0.42f};
    const Rgba fills[] = {palette::kMid, palette::kLight, palette::kWhite};
    for (int level = 0; level < 3; ++level) {
        Canvas canvas(size, size);
        // Drawn one by one, last argument first: the order is part of the art.
        const float turn = random.range(0.0f, kTwoPi);
        const int lobes = 3 + random.pick(4);
        const float wobble = random.range(0.06f, 0.14f);
        const float shift = static_cast<float>(level) * half * 0.06f;
        canvas.draw(blob(center - Vec2{shift, shift}, half * scales[level], wobble, lobes, turn),
            Style{fills[level], palette::kInk, level == 0 ? 2.0f : 1.6f, 0.22f});
        // A crack or two on the body.
        if (level == 1) {
            const float angle = random.range(0.0f, kTwoPi);
            const Vec2 a = center + Vec2{std::cos(angle), std::sin(angle)} * (half * 0.2f);
            const Vec2 b = center + Vec2{std::cos(angle + 0.6f), std::sin(angle + 0.6f)} * (half * 0.55f);
            canvas.fill(capsule(a, b, 0.9f), palette::kInk);
        }
        layers.push_back(std::move(canvas));
    }
    return layers;
}

// A square slab (bottom part) or block (top part): two layers, the upper one
// smaller and lighter, both with rounded corners.
std::vector<Canvas> squareBlock(int size, float edge, ArtRandom& random)
{
    const float half = static_cast<float>(size) * 0.5f;
    const Vec2 center{half, half};
    std::vector<Canvas> layers;
    for (int level = 0; level < 2; ++level) {
        Canvas canvas(size, size);
        const float h = edge * (level == 0 ? 1.0f : 0.74f);
        const float corner = random.range(0.12f, 0.22f) * h;
        canvas.draw(roundedBox(center, {h, h}, corner), Style{level == 0 ? palette::kMid : palette::kLight,
            palette::kInk, 2.0f, 0.2f});
        if (level == 1)
            canvas.fill(roundedBox(center - Vec2{h * 0.3f, h * 0.3f}, {h * 0.3f, h * 0.12f}, h * 0.1f),
                palette::kWhite);
        layers.push_back(std::move(canvas));
    }
    return layers;
}

// A pebble: a small oval and its lit top; the game turns it as it rolls.
std::vector<Canvas> pebble(ArtRandom& random)
{
    constexpr int kSize = 40; // pixels, square
    const Vec2 center{20.0f, 20.0f};
    std::vector<Canvas> layers;
    const float angle = random.range(0.0f, 3.14159f);
    const float radiusY = random.range(10.0f, 14.0f);
    const float radiusX = random.range(14.0f, 17.0f);
    Canvas base(kSize, kSize);
    base.draw(ellipse(center, radiusX, radiusY, angle), Style{palette::kMid, palette::kInk, 1.6f, 0.25f});
    layers.push_back(std::move(base));
    Canvas top(kSize, kSize);
    top.draw(ellipse(center - Vec2{2.5f, 2.5f}, radiusX * 0.5f, radiusY * 0.45f, angle),
        Style{palette::kLight, palette::kInk, 0.0f, 0.1f});
    layers.push_back(std::move(top));
    return layers;
}

void generateSceneryRocks(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path statics = dataRoot / "static";
    ArtRandom large(kLargeSeed);
    for (int i = 1; i <= 3; ++i)
        writeStaticGroup(statics / "rocks" / "large" / twoDigits(i), boulder(150, large), "static", {0, 45, 85});
    ArtRandom medium(kMediumSeed);
    for (int i = 1; i <= 3; ++i)
        writeStaticGroup(statics / "rocks" / "medium" / twoDigits(i), boulder(110, medium), "static", {0, 32, 60});
    ArtRandom square(kSquareSeed);
    for (int i = 0; i <= 1; ++i)
        writeStaticGroup(statics / "rocksquare" / "bottom" / twoDigits(i), squareBlock(170, 78.0f, square), "static",
            {0, 55});
    for (int i = 0; i <= 1; ++i)
        writeStaticGroup(statics / "rocksquare" / "top" / twoDigits(i), squareBlock(120, 52.0f, square), "static",
            {100, 140});
    ArtRandom stones(kStoneSeed);
    for (int i = 1; i <= 4; ++i)
        writeStaticGroup(statics / "stones" / twoDigits(i), pebble(stones), "static", {0, 8});
}

} // namespace

VELDRUNE_DATAGEN("scenery_rocks", generateSceneryRocks);

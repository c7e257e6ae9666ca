// Static groups: folders of layered images (bottom layer first) with their mandatory
// ".amf" (layer, anchor, depth heights per layer): the rocks of a gate's ring, a fern
// and a bush; the game tints every layer with its own palette colour, so the layers
// are drawn in light greys with ink outlines.
#include "art_common.h"
#include "datagen.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using namespace datagen::art;

constexpr uint64_t kRockSeed = 0x524F434Bu; // fixed seeds: same art every run
constexpr uint64_t kFernSeed = 0x4645524Eu;
constexpr uint64_t kBushSeed = 0x42555348u;
constexpr int kRockCount = 3;
const std::vector<double> kRockHeights{12.0, 48.0}; // world units above the rock's foot, per layer

// A rock of a gate's ring: a broad base and a lighter, smaller top stone that sits
// higher. Both layers stand above the ground (kRockHeights), so that the ring, which
// turns at the gate's height over uneven ground, never sinks into it.
std::vector<Canvas> rockLayers(ArtRandom& random)
{
    constexpr int kSize = 96; // pixels, square
    constexpr float kScale = 1.5f; // sizes below are given at 1/1.5
    const Vec2 center{48.0f, 48.0f};
    Canvas base(kSize, kSize);
    // Drawn one by one, last argument first: the order is part of the art.
    const float baseTurn = random.range(0.0f, 6.28f);
    const int baseLobes = 3 + random.pick(3);
    const float baseWobble = random.range(0.05f, 0.1f);
    const float baseRadius = random.range(22.0f, 26.0f) * kScale;
    base.draw(blob(center, baseRadius, baseWobble, baseLobes, baseTurn),
              Style{palette::kMid, palette::kInk, 1.8f * kScale, 0.22f});
    Canvas top(kSize, kSize);
    const float topTurn = random.range(0.0f, 6.28f);
    const float topRadius = random.range(11.0f, 14.0f) * kScale;
    top.draw(blob(center + Vec2{-3.0f, -4.0f} * kScale, topRadius, 0.08f, 3, topTurn),
             Style{palette::kLight, palette::kInk, 1.5f * kScale, 0.18f});
    std::vector<Canvas> layers;
    layers.push_back(std::move(base));
    layers.push_back(std::move(top));
    return layers;
}

// A fern: three rings of fronds, each ring a layer, rising and shrinking inwards.
std::vector<Canvas> fernLayers(ArtRandom& random)
{
    constexpr int kSize = 96; // pixels, square
    constexpr int kRings = 3;
    const Vec2 center{48.0f, 48.0f};
    std::vector<Canvas> layers;
    for (int ring = 0; ring < kRings; ++ring) {
        Canvas canvas(kSize, kSize);
        const int fronds = 7 - ring;
        const float reach = 42.0f - 10.0f * static_cast<float>(ring);
        const float turn = random.range(0.0f, 6.28f);
        for (int i = 0; i < fronds; ++i) {
            const float angle = turn + 6.2831853f * static_cast<float>(i) / static_cast<float>(fronds);
            const Vec2 tip = center + Vec2{std::cos(angle), std::sin(angle)} * reach;
            canvas.draw(leaf(center, tip, reach * 0.3f),
                        Style{ring == kRings - 1 ? palette::kLight : palette::kMid, palette::kInk, 1.4f, 0.12f});
        }
        layers.push_back(std::move(canvas));
    }
    return layers;
}

// A bush: three clumps of soft leaves, the upper ones smaller and lighter.
std::vector<Canvas> bushLayers(ArtRandom& random)
{
    constexpr int kSize = 80; // pixels, square
    const Vec2 center{40.0f, 40.0f};
    std::vector<Canvas> layers;
    for (int level = 0; level < 3; ++level) {
        Canvas canvas(kSize, kSize);
        const float radius = 34.0f - 9.0f * static_cast<float>(level);
        const Rgba fill = level == 0 ? palette::kMid : palette::kLight;
        canvas.draw(blob(center, radius, 0.12f, 7 + level, random.range(0.0f, 6.28f)),
                    Style{fill, palette::kInk, 1.6f, 0.2f});
        layers.push_back(std::move(canvas));
    }
    return layers;
}

void generateStaticGroups(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path folder = dataRoot / "static";
    ArtRandom rocks(kRockSeed);
    for (int i = 1; i <= kRockCount; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "%02d", i);
        writeStaticGroup(folder / "rocks" / name, rockLayers(rocks), "static", kRockHeights);
    }
    ArtRandom fern(kFernSeed);
    writeStaticGroup(folder / "ferns" / "01", fernLayers(fern), "static", {0.0, 0.3, 0.6});
    ArtRandom bush(kBushSeed);
    writeStaticGroup(folder / "bushes" / "01", bushLayers(bush), "static", {0.0, 0.4, 0.8});
}

} // namespace

VELDRUNE_DATAGEN("static_groups", generateStaticGroups);

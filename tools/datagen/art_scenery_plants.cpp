// The vegetation's static groups and image sets: cone, round and thorny trees and
// the crowns and thorns that round trees take from image sets, round and scattered
// bushes, fern clumps, flat ground plants and grass tufts. Every layer is drawn in
// the light greys that the game tints with one colour of a palette row, bottom layer
// first; the depth heights (world units) stack the layers the way the plant stands.
#include "art_common.h"
#include "datagen.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

using namespace datagen::art;

constexpr float kTwoPi = 6.2831853f;

// Fixed seeds: the same art every run.
constexpr uint64_t kConeSeed = 0x434F4E45u;
constexpr uint64_t kRoundSeed = 0x524F554Eu;
constexpr uint64_t kThornySeed = 0x54484F52u;
constexpr uint64_t kTopsSeed = 0x544F5053u;
constexpr uint64_t kBushSeed = 0x42555332u;
constexpr uint64_t kFernSeed = 0x46524E32u;
constexpr uint64_t kGroundSeed = 0x47524F55u;
constexpr uint64_t kGrassSeed = 0x47524153u;

// Draws a shape made around `center` (lying within `reach` pixels of it) through a
// canvas of its own size, so the cost follows the shape, not the whole picture.
void drawPatch(Canvas& target, Vec2 center, float reach, const std::function<Shape(Vec2)>& make, const Style& style)
{
    const int x0 = static_cast<int>(std::floor(center.x - reach)) - 3;
    const int y0 = static_cast<int>(std::floor(center.y - reach)) - 3;
    const int size = static_cast<int>(std::ceil(2.0f * reach)) + 6;
    Canvas local(size, size);
    local.draw(make(center - Vec2{static_cast<float>(x0), static_cast<float>(y0)}), style);
    target.paint(local, x0, y0);
}

// A pointed leaf from base to tip through its own small canvas.
void drawLeaf(Canvas& target, Vec2 base, Vec2 tip, float width, const Style& style)
{
    const Vec2 middle = (base + tip) * 0.5f;
    const float reach = length(tip - base) * 0.5f + width;
    drawPatch(target, middle, reach, [&](Vec2 c) { return leaf(c - (middle - base), c + (tip - middle), width); },
        style);
}

void drawBlob(Canvas& target, Vec2 center, float radius, float wobble, int lobes, float phase, const Style& style)
{
    drawPatch(target, center, radius * (1.0f + wobble) + 1.0f,
        [&](Vec2 c) { return blob(c, radius, wobble, lobes, phase); }, style);
}

Style leafStyle(Rgba fill)
{
    return Style{fill, palette::kInk, 1.4f, 0.16f};
}

std::string twoDigits(int n)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// [SECTION] Trees

// One ring of a cone tree: pointed boughs all round, the upper rings smaller.
Canvas coneRing(int size, float radius, int boughs, ArtRandom& random, Rgba fill)
{
    Canvas canvas(size, size);
    const Vec2 center{size * 0.5f, size * 0.5f};
    const float turn = random.range(0.0f, kTwoPi);
    for (int i = 0; i < boughs; ++i) {
        const float wobble = random.range(0.85f, 1.05f);
        const float angle = turn + kTwoPi * static_cast<float>(i) / static_cast<float>(boughs);
        const Vec2 direction{std::cos(angle), std::sin(angle)};
        drawLeaf(canvas, center + direction * (radius * 0.1f), center + direction * (radius * wobble),
            radius * 0.42f, leafStyle(fill));
    }
    drawBlob(canvas, center, radius * 0.32f, 0.1f, 5, turn, leafStyle(palette::kLight));
    return canvas;
}

std::vector<Canvas> coneTree(ArtRandom& random)
{
    constexpr int kSize = 200;  // pixels, square
    constexpr int kRings = 6;
    std::vector<Canvas> layers;
    for (int ring = 0; ring < kRings; ++ring) {
        const float radius = 94.0f - 14.0f * static_cast<float>(ring);
        const int boughs = 11 - ring;
        layers.push_back(coneRing(kSize, radius, boughs, random, ring < 2 ? palette::kMid : palette::kLight));
    }
    return layers;
}

// The own layers of a round tree: the trunk seen from above with its roots, then
// two broad crowns; its two upper crowns come from the image sets.
std::vector<Canvas> roundTree(ArtRandom& random)
{
    constexpr int kSize = 200; // pixels, square
    const Vec2 center{100.0f, 100.0f};
    std::vector<Canvas> layers;
    Canvas trunk(kSize, kSize);
    const int roots = 4 + random.pick(3);
    const float rootTurn = random.range(0.0f, kTwoPi);
    for (int i = 0; i < roots; ++i) {
        const float angle = rootTurn + kTwoPi * static_cast<float>(i) / static_cast<float>(roots);
        const Vec2 tip = center + Vec2{std::cos(angle), std::sin(angle)} * 34.0f;
        drawPatch(trunk, (center + tip) * 0.5f, 24.0f, [&](Vec2 c) { return capsule(c - (tip - center) * 0.5f,
            c + (tip - center) * 0.5f, 5.0f); }, Style{palette::kMid, palette::kInk, 1.5f, 0.2f});
    }
    drawBlob(trunk, center, 16.0f, 0.08f, 5, rootTurn, Style{palette::kMid, palette::kInk, 1.8f, 0.25f});
    layers.push_back(std::move(trunk));
    for (int crown = 0; crown < 2; ++crown) {
        Canvas canvas(kSize, kSize);
        const float radius = 88.0f - 20.0f * static_cast<float>(crown);
        const int puffs = 9 - crown * 2;
        const float turn = random.range(0.0f, kTwoPi);
        for (int i = 0; i < puffs; ++i) {
            const float angle = turn + kTwoPi * static_cast<float>(i) / static_cast<float>(puffs);
            const float reach = random.range(0.55f, 0.7f) * radius;
            const Vec2 at = center + Vec2{std::cos(angle), std::sin(angle)} * reach;
            drawBlob(canvas, at, radius * 0.36f, 0.12f, 5, angle, leafStyle(crown == 0 ? palette::kMid : palette::kLight));
        }
        drawBlob(canvas, center, radius * 0.6f, 0.08f, 6, turn, leafStyle(palette::kLight));
        layers.push_back(std::move(canvas));
    }
    return layers;
}

// A thorny tree: a tangle of dark spiky branches, then a smaller tangle.
Canvas thornTangle(int size, float radius, int spikes, ArtRandom& random, Rgba fill)
{
    Canvas canvas(size, size);
    const Vec2 center{size * 0.5f, size * 0.5f};
    const float turn = random.range(0.0f, kTwoPi);
    for (int i = 0; i < spikes; ++i) {
        const float stretch = random.range(0.7f, 1.0f);
        const float angle = turn + kTwoPi * static_cast<float>(i) / static_cast<float>(spikes);
        const Vec2 direction{std::cos(angle), std::sin(angle)};
        drawLeaf(canvas, center, center + direction * (radius * stretch), radius * 0.16f,
            Style{fill, palette::kInk, 1.3f, 0.12f});
    }
    drawBlob(canvas, center, radius * 0.3f, 0.2f, 7, turn, Style{fill, palette::kInk, 1.6f, 0.2f});
    return canvas;
}

std::vector<Canvas> thornyTree(ArtRandom& random)
{
    constexpr int kSize = 190; // pixels, square
    std::vector<Canvas> layers;
    layers.push_back(thornTangle(kSize, 90.0f, 17, random, palette::kMid));
    layers.push_back(thornTangle(kSize, 72.0f, 13, random, palette::kMid));
    layers.push_back(thornTangle(kSize, 54.0f, 11, random, palette::kLight));
    return layers;
}

// An upper crown of a round tree (image set "treetops_a" or "treetops_b").
Canvas crownTop(int size, float radius, ArtRandom& random)
{
    Canvas canvas(size, size);
    const Vec2 center{size * 0.5f, size * 0.5f};
    const int puffs = 5 + random.pick(3);
    const float turn = random.range(0.0f, kTwoPi);
    for (int i = 0; i < puffs; ++i) {
        const float angle = turn + kTwoPi * static_cast<float>(i) / static_cast<float>(puffs);
        const Vec2 at = center + Vec2{std::cos(angle), std::sin(angle)} * (radius * 0.55f);
        drawBlob(canvas, at, radius * 0.42f, 0.1f, 5, angle, leafStyle(palette::kLight));
    }
    drawBlob(canvas, center, radius * 0.55f, 0.06f, 4, turn, leafStyle(palette::kWhite));
    return canvas;
}

void writeTrees(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path trees = dataRoot / "static" / "trees";
    // Cone trees: a two-digit variant ("cone01" .. "cone04").
    ArtRandom cone(kConeSeed);
    for (int i = 1; i <= 4; ++i)
        writeStaticGroup(trees / ("cone" + twoDigits(i)), coneTree(cone), "static", {0, 60, 120, 180, 240, 300});
    // Round and thorny trees take their variant in plain decimal ("round1"); the
    // heights list holds the two layers the image sets add on top.
    ArtRandom round(kRoundSeed);
    for (int i = 1; i <= 3; ++i)
        writeStaticGroup(trees / ("round" + std::to_string(i)), roundTree(round), "static", {0, 80, 160, 230, 290});
    ArtRandom thorny(kThornySeed);
    for (int i = 1; i <= 4; ++i)
        writeStaticGroup(trees / ("thorny" + std::to_string(i)), thornyTree(thorny), "static",
            {0, 70, 140, 210, 270});

    const std::filesystem::path sets = dataRoot / "imagesets";
    const MetadataLines setMetadata{{"image_layer", "static"}, {"anchor_center", "1"}};
    ArtRandom tops(kTopsSeed);
    std::vector<Canvas> topsA, topsB, thornsA, thornsB;
    for (int i = 0; i < 4; ++i)
        topsA.push_back(crownTop(130, 58.0f, tops));
    for (int i = 0; i < 4; ++i)
        topsB.push_back(crownTop(90, 38.0f, tops));
    for (int i = 0; i < 3; ++i)
        thornsA.push_back(thornTangle(120, 56.0f, 9, tops, palette::kLight));
    for (int i = 0; i < 3; ++i)
        thornsB.push_back(thornTangle(80, 36.0f, 7, tops, palette::kWhite));
    writeImageFolder(sets / "treetops_a", topsA, setMetadata, "set.amf");
    writeImageFolder(sets / "treetops_b", topsB, setMetadata, "set.amf");
    writeImageFolder(sets / "thorns_a", thornsA, setMetadata, "set.amf");
    writeImageFolder(sets / "thorns_b", thornsB, setMetadata, "set.amf");
}

// [SECTION] Bushes and ferns

// A round bush: clumps of soft leaves in four rising layers.
std::vector<Canvas> roundBush(ArtRandom& random)
{
    constexpr int kSize = 112; // pixels, square
    const Vec2 center{56.0f, 56.0f};
    std::vector<Canvas> layers;
    for (int level = 0; level < 4; ++level) {
        Canvas canvas(kSize, kSize);
        const float radius = 50.0f - 10.0f * static_cast<float>(level);
        const int leaves = 12 - 2 * level;
        const float turn = random.range(0.0f, kTwoPi);
        for (int i = 0; i < leaves; ++i) {
            const float angle = turn + kTwoPi * static_cast<float>(i) / static_cast<float>(leaves);
            const Vec2 direction{std::cos(angle), std::sin(angle)};
            drawLeaf(canvas, center + direction * (radius * 0.3f), center + direction * radius, radius * 0.5f,
                leafStyle(level == 0 ? palette::kMid : palette::kLight));
        }
        drawBlob(canvas, center, radius * 0.45f, 0.1f, 6, turn, leafStyle(palette::kLight));
        layers.push_back(std::move(canvas));
    }
    return layers;
}

// A scattered bush: loose twigs with small leaves, more air between them.
std::vector<Canvas> scatterBush(ArtRandom& random)
{
    constexpr int kSize = 104; // pixels, square
    const Vec2 center{52.0f, 52.0f};
    std::vector<Canvas> layers;
    for (int level = 0; level < 4; ++level) {
        Canvas canvas(kSize, kSize);
        const float radius = 46.0f - 8.0f * static_cast<float>(level);
        const int twigs = 7 - level;
        const float turn = random.range(0.0f, kTwoPi);
        for (int i = 0; i < twigs; ++i) {
            const float angle = turn + kTwoPi * static_cast<float>(i) / static_cast<float>(twigs);
            const Vec2 direction{std::cos(angle), std::sin(angle)};
            const Vec2 tip = center + direction * radius;
            drawLeaf(canvas, center + direction * (radius * 0.45f), tip, radius * 0.3f, leafStyle(palette::kLight));
            drawLeaf(canvas, center + direction * (radius * 0.2f),
                center + rotate(direction, 0.5f) * (radius * 0.65f), radius * 0.24f, leafStyle(palette::kMid));
        }
        layers.push_back(std::move(canvas));
    }
    return layers;
}

// A fern clump: a fan of fronds to one side of the centre (a fern turns three
// clumps about a third of a turn from each other), lower fronds longer.
std::vector<Canvas> fernClump(ArtRandom& random)
{
    constexpr int kSize = 128; // pixels, square
    const Vec2 center{64.0f, 64.0f};
    std::vector<Canvas> layers;
    for (int level = 0; level < 3; ++level) {
        Canvas canvas(kSize, kSize);
        const float reach = 60.0f - 11.0f * static_cast<float>(level);
        const int fronds = 5 - level;
        for (int i = 0; i < fronds; ++i) {
            const float spread = fronds > 1 ? static_cast<float>(i) / static_cast<float>(fronds - 1) - 0.5f : 0.0f;
            const float angle = spread * 2.1f + random.range(-0.12f, 0.12f);
            const Vec2 direction{std::cos(angle), std::sin(angle)};
            const Vec2 tip = center + direction * reach;
            drawLeaf(canvas, center, tip, reach * 0.3f,
                leafStyle(level == 2 ? palette::kLight : palette::kMid));
            // Leaflets along the frond.
            for (int k = 1; k <= 3; ++k) {
                const Vec2 at = center + direction * (reach * 0.22f * static_cast<float>(k));
                const float side = k % 2 == 0 ? 0.9f : -0.9f;
                drawLeaf(canvas, at, at + rotate(direction, side) * (reach * 0.28f), reach * 0.12f,
                    leafStyle(palette::kLight));
            }
        }
        layers.push_back(std::move(canvas));
    }
    return layers;
}

void writeBushesAndFerns(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path statics = dataRoot / "static";
    ArtRandom bushes(kBushSeed);
    for (int i = 1; i <= 3; ++i)
        writeStaticGroup(statics / "bushes" / "round" / twoDigits(i), roundBush(bushes), "static", {0, 18, 36, 54});
    for (int i = 1; i <= 2; ++i)
        writeStaticGroup(statics / "bushes" / "scatter" / twoDigits(i), scatterBush(bushes), "static",
            {0, 15, 30, 45});
    ArtRandom ferns(kFernSeed);
    for (int i = 1; i <= 3; ++i)
        writeStaticGroup(statics / "ferns" / "clump" / twoDigits(i), fernClump(ferns), "static", {0, 14, 28});
}

// [SECTION] Ground plants and grass

// A flat rosette lying on the ground, with a ring of smaller leaves over it.
std::vector<Canvas> groundPlant(ArtRandom& random)
{
    constexpr int kSize = 72; // pixels, square
    const Vec2 center{36.0f, 36.0f};
    std::vector<Canvas> layers;
    for (int level = 0; level < 2; ++level) {
        Canvas canvas(kSize, kSize);
        const float radius = 32.0f - 12.0f * static_cast<float>(level);
        const int leaves = 7 - level;
        const float turn = random.range(0.0f, kTwoPi);
        for (int i = 0; i < leaves; ++i) {
            const float angle = turn + kTwoPi * static_cast<float>(i) / static_cast<float>(leaves);
            const Vec2 direction{std::cos(angle), std::sin(angle)};
            drawLeaf(canvas, center, center + direction * radius, radius * 0.55f,
                leafStyle(level == 0 ? palette::kMid : palette::kLight));
        }
        layers.push_back(std::move(canvas));
    }
    return layers;
}

// A tuft of grass: thin blades from the centre, the upper ones lighter.
std::vector<Canvas> grassTuft(ArtRandom& random)
{
    constexpr int kSize = 40; // pixels, square
    const Vec2 center{20.0f, 20.0f};
    std::vector<Canvas> layers;
    for (int level = 0; level < 2; ++level) {
        Canvas canvas(kSize, kSize);
        const int blades = 6 - level;
        for (int i = 0; i < blades; ++i) {
            const float angle = random.range(0.0f, kTwoPi);
            const float reach = random.range(12.0f, 18.0f) - 3.0f * static_cast<float>(level);
            drawLeaf(canvas, center, center + Vec2{std::cos(angle), std::sin(angle)} * reach, 4.0f,
                Style{level == 0 ? palette::kMid : palette::kLight, palette::kInk, 1.0f, 0.1f});
        }
        layers.push_back(std::move(canvas));
    }
    return layers;
}

void writeGroundPlants(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path statics = dataRoot / "static";
    ArtRandom ground(kGroundSeed);
    for (int i = 1; i <= 2; ++i)
        writeStaticGroup(statics / "groundplants" / twoDigits(i), groundPlant(ground), "static", {0, 2});
    ArtRandom grass(kGrassSeed);
    for (int i = 1; i <= 3; ++i)
        writeStaticGroup(statics / "grass" / twoDigits(i), grassTuft(grass), "static", {0, 12});
}

void generateSceneryPlants(const std::filesystem::path& dataRoot)
{
    writeTrees(dataRoot);
    writeBushesAndFerns(dataRoot);
    writeGroundPlants(dataRoot);
}

} // namespace

VELDRUNE_DATAGEN("scenery_plants", generateSceneryPlants);

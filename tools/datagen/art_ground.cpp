// Ground art: the brush sets the ground grids stamp their decals with (the plain
// ground seen from above and its shadow, slope and slope decoration, the path and
// its shadow) and the three wind particle animations. Brushes are soft white
// shapes without outlines, since every decal takes its colour from the scene's
// colour scheme; wind particles are thin light streaks that the wind colours tint.
#include "art_common.h"
#include "datagen.h"

#include <cmath>

namespace {

using namespace datagen::art;

constexpr uint64_t kTopviewSeed = 0x544f5056u; // fixed seeds: same art every run
constexpr uint64_t kSlopeSeed = 0x534c4f50u;
constexpr uint64_t kDecoSeed = 0x4445434fu;
constexpr uint64_t kPathSeed = 0x50415448u;
constexpr int kBrushesPerSet = 4;
constexpr int kTopviewSize = 40;  // pixels, square; decals stand about 26 units apart
constexpr int kSlopeWidth = 56;   // pixels; slope brushes lie along the wall
constexpr int kSlopeHeight = 28;
constexpr int kDecoSize = 24;
constexpr int kWindFrames = 8;
constexpr int kWindWidth = 64;    // pixels; a streak lies along x, the wind's direction
constexpr int kWindHeight = 16;
constexpr float kTwoPi = 6.2831853f;

const MetadataLines kBrushMetadata{{"image_layer", "ground"}, {"anchor_center", "1"}};

// A soft patch of ground: a few overlapping lumps that fade at their edge.
Canvas topviewBrush(ArtRandom& random, float opacity)
{
    Canvas canvas(kTopviewSize, kTopviewSize);
    const Vec2 center{kTopviewSize * 0.5f, kTopviewSize * 0.5f};
    const int lumps = 3 + random.pick(3);
    for (int i = 0; i < lumps; ++i) {
        const Vec2 at = center + Vec2{random.range(-5.0f, 5.0f), random.range(-5.0f, 5.0f)};
        Canvas layer(kTopviewSize, kTopviewSize);
        // One draw per statement: the order of a call's arguments differs between compilers.
        const float radius = random.range(9.0f, 14.0f);
        const int bumps = 5 + random.pick(3);
        const float turn = random.range(0.0f, kTwoPi);
        layer.fill(blob(at, radius, 0.12f, bumps, turn), palette::kWhite);
        layer.fade(opacity);
        canvas.paint(layer, 0, 0);
    }
    return canvas;
}

// A strip of bank along a wall: a long lump, lighter at its top edge.
Canvas slopeBrush(ArtRandom& random)
{
    Canvas canvas(kSlopeWidth, kSlopeHeight);
    const Vec2 center{kSlopeWidth * 0.5f, kSlopeHeight * 0.5f};
    const float width = random.range(20.0f, 26.0f);
    const float height = random.range(8.0f, 11.0f);
    const float tilt = random.range(-0.1f, 0.1f);
    canvas.fill(ellipse(center, width, height, tilt), palette::kMid);
    Canvas top(kSlopeWidth, kSlopeHeight);
    top.fill(ellipse(center - Vec2{0.0f, 3.0f}, random.range(14.0f, 20.0f), 4.0f), palette::kWhite);
    top.fade(0.6f);
    canvas.paint(top, 0, 0);
    return canvas;
}

// A tuft of grass or a pebble group for the slope's top.
Canvas slopeDecoBrush(ArtRandom& random)
{
    Canvas canvas(kDecoSize, kDecoSize);
    const Vec2 base{kDecoSize * 0.5f, kDecoSize * 0.75f};
    const int blades = 3 + random.pick(3);
    for (int i = 0; i < blades; ++i) {
        const float angle = -1.5708f + random.range(-0.6f, 0.6f);
        const float length = random.range(8.0f, 14.0f);
        canvas.fill(leaf(base, base + Vec2{std::cos(angle), std::sin(angle)} * length, random.range(2.0f, 3.5f)),
            palette::kLight);
    }
    return canvas;
}

// Trodden ground: a flatter, rounder patch with a few pebbles.
Canvas pathBrush(ArtRandom& random, float opacity)
{
    Canvas canvas = topviewBrush(random, opacity);
    const Vec2 center{kTopviewSize * 0.5f, kTopviewSize * 0.5f};
    for (int i = 0; i < 2; ++i) {
        const Vec2 at = center + Vec2{random.range(-8.0f, 8.0f), random.range(-8.0f, 8.0f)};
        const float width = random.range(1.5f, 2.5f);
        const float height = random.range(1.0f, 2.0f);
        const float tilt = random.range(0.0f, 3.1f);
        canvas.fill(ellipse(at, width, height, tilt), palette::kMid);
    }
    return canvas;
}

// A streak of wind: it grows from a short dash to a long curl and thins out; the
// three animations differ in length and curl.
std::vector<Canvas> windStreak(float length, float curl, float thickness)
{
    std::vector<Canvas> frames;
    for (int f = 0; f < kWindFrames; ++f) {
        const float t = static_cast<float>(f) / static_cast<float>(kWindFrames - 1);
        Canvas canvas(kWindWidth, kWindHeight);
        const float reach = length * (0.35f + 0.65f * t);
        const int pieces = 6;
        for (int i = 0; i < pieces; ++i) {
            const float u0 = static_cast<float>(i) / pieces;
            const float u1 = static_cast<float>(i + 1) / pieces;
            const auto at = [&](float u) {
                return Vec2{kWindWidth * 0.5f + (u - 0.5f) * reach,
                    kWindHeight * 0.5f + std::sin(u * kTwoPi * 0.5f) * curl * t};
            };
            canvas.fill(capsule(at(u0), at(u1), thickness * (1.0f - 0.5f * t)), palette::kWhite);
        }
        canvas.fade(1.0f - 0.6f * t);
        frames.push_back(std::move(canvas));
    }
    return frames;
}

MetadataLines windMetadata()
{
    return {{"image_layer", "static"},
        {"anchor_pos_x", number(kWindWidth * 0.5)},
        {"anchor_pos_y", number(kWindHeight * 0.5)},
        {"frame_time", "0.1"},
        {"loop", "0"}};
}

void generateGround(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path ground = dataRoot / "ground";
    ArtRandom topviewRandom(kTopviewSeed);
    ArtRandom slopeRandom(kSlopeSeed);
    ArtRandom decoRandom(kDecoSeed);
    ArtRandom pathRandom(kPathSeed);
    std::vector<Canvas> topview, shadow, slope, deco, path, pathShadow;
    for (int i = 0; i < kBrushesPerSet; ++i) {
        topview.push_back(topviewBrush(topviewRandom, 0.55f));
        // The shadow brushes carry the same shapes drawn solid: the decal's shadow
        // colour gives them their darkness.
        shadow.push_back(topviewBrush(topviewRandom, 1.0f));
        slope.push_back(slopeBrush(slopeRandom));
        deco.push_back(slopeDecoBrush(decoRandom));
        path.push_back(pathBrush(pathRandom, 0.6f));
        pathShadow.push_back(pathBrush(pathRandom, 1.0f));
    }
    writeImageFolder(ground / "brushes_03" / "topview", topview, kBrushMetadata, "set.amf");
    writeImageFolder(ground / "brushes_03" / "shadow", shadow, kBrushMetadata, "set.amf");
    writeImageFolder(ground / "brushes_slope", slope, kBrushMetadata, "set.amf");
    writeImageFolder(ground / "brushes_slope_deco", deco, kBrushMetadata, "set.amf");
    writeImageFolder(ground / "brushes_path" / "topview", path, kBrushMetadata, "set.amf");
    writeImageFolder(ground / "brushes_path" / "shadow", pathShadow, kBrushMetadata, "set.amf");

    const std::filesystem::path wind = dataRoot / "particles" / "wind";
    writeImageFolder(wind / "01", windStreak(28.0f, 2.0f, 1.2f), windMetadata());
    writeImageFolder(wind / "02", windStreak(44.0f, 4.0f, 1.4f), windMetadata());
    writeImageFolder(wind / "03", windStreak(58.0f, 6.0f, 1.6f), windMetadata());
}

} // namespace

VELDRUNE_DATAGEN("ground", generateGround);

// The particle animations of the logic objects: the dots of the lines that complex
// patterns draw between their nodes (four small pulsing variants that loop, so a
// line keeps its look), and the middle three of the five big vaporize puffs that a
// carved path raises (the first and the last come with the scenery's particles).
// Light greys and white, since the game colours every particle.
#include "art_common.h"
#include "datagen.h"

#include <cmath>

namespace {

using namespace datagen::art;

constexpr float kTwoPi = 6.2831853f;
constexpr int kFrames = 8;                 // frames per animation
constexpr const char* kDotFrameTime = "0.1";  // seconds per frame of a dot's pulse
constexpr const char* kPuffFrameTime = "0.12"; // seconds per frame: about a puff's one-second life
constexpr int kDotSize = 20;               // pixels
constexpr int kPuffSize = 96;              // pixels, as the other big puffs

constexpr uint64_t kLogicPuffSeed = 0x4C4F4749u; // fixed seed: same art every run

MetadataLines metadata(int size, const char* frameTime, const char* loop)
{
    return {{"image_layer", "static"},
        {"anchor_pos_x", number(size * 0.5)},
        {"anchor_pos_y", number(size * 0.5)},
        {"frame_time", frameTime},
        {"loop", loop}};
}

float progress(int frame)
{
    return static_cast<float>(frame) / static_cast<float>(kFrames - 1);
}

// A round dot with a soft rim that swells and shrinks once per loop; `variant`
// shifts the phase and the rim's width so neighbouring dots do not pulse together.
std::vector<Canvas> dot(int variant)
{
    std::vector<Canvas> frames;
    const Vec2 center{kDotSize * 0.5f, kDotSize * 0.5f};
    const float phase = 0.25f * kTwoPi * static_cast<float>(variant);
    for (int f = 0; f < kFrames; ++f) {
        const float pulse = 0.5f + 0.5f * std::sin(phase + kTwoPi * static_cast<float>(f) / kFrames);
        Canvas canvas(kDotSize, kDotSize);
        Canvas rim(kDotSize, kDotSize);
        rim.fill(circle(center, kDotSize * (0.36f + 0.04f * static_cast<float>(variant % 2)) * (0.85f + 0.15f * pulse)),
            palette::kLight);
        rim.fade(0.45f);
        canvas.paint(rim, 0, 0);
        canvas.fill(circle(center, kDotSize * 0.2f * (0.8f + 0.2f * pulse)), palette::kWhite);
        frames.push_back(std::move(canvas));
    }
    return frames;
}

// A big puff: lumps round a centre that swell, drift apart and thin out.
std::vector<Canvas> bigPuff(int lumps, float spread, ArtRandom& random)
{
    std::vector<Canvas> frames;
    const Vec2 center{kPuffSize * 0.5f, kPuffSize * 0.5f};
    const float full = kPuffSize * 0.42f;
    const float turn = random.range(0.0f, kTwoPi);
    for (int f = 0; f < kFrames; ++f) {
        const float t = progress(f);
        Canvas canvas(kPuffSize, kPuffSize);
        const float radius = full * (0.3f + 0.7f * t);
        for (int i = 0; i < lumps; ++i) {
            const float angle = turn + kTwoPi * static_cast<float>(i) / static_cast<float>(lumps) - t * 0.4f;
            const Vec2 at = center + Vec2{std::cos(angle), std::sin(angle)} * (radius * spread);
            canvas.fill(blob(at, radius * 0.32f * (1.0f - 0.35f * t), 0.2f, 4, angle), palette::kWhite);
        }
        canvas.fill(circle(center, radius * 0.4f * (1.0f - t)), palette::kLight);
        canvas.fade(1.0f - 0.85f * t);
        frames.push_back(std::move(canvas));
    }
    return frames;
}

void generateLogicParticles(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path particles = dataRoot / "particles";
    for (int variant = 0; variant < 4; ++variant) {
        const std::string name = "0" + std::to_string(variant + 1);
        writeImageFolder(particles / "dots" / name, dot(variant), metadata(kDotSize, kDotFrameTime, "1"));
    }
    ArtRandom puffs(kLogicPuffSeed);
    writeImageFolder(particles / "vaporizebig" / "02", bigPuff(5, 0.6f, puffs),
        metadata(kPuffSize, kPuffFrameTime, "0"));
    writeImageFolder(particles / "vaporizebig" / "03", bigPuff(7, 0.75f, puffs),
        metadata(kPuffSize, kPuffFrameTime, "0"));
    writeImageFolder(particles / "vaporizebig" / "04", bigPuff(4, 0.5f, puffs),
        metadata(kPuffSize, kPuffFrameTime, "0"));
}

} // namespace

VELDRUNE_DATAGEN("logic_particles", generateLogicParticles);

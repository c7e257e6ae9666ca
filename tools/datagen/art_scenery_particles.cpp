// The particle animations of the scenery: falling needles and leaves of trees and
// grass, the puffs of a morphing rock or bush and of a teleport bush's start, the
// sparkle that teleport bushes and thorny trees give off (132 pixels wide, the size
// their flashes are measured in), and the big puffs of thorny trees. Light greys
// and white, since the game colours every particle.
#include "art_common.h"
#include "datagen.h"

#include <cmath>

namespace {

using namespace datagen::art;

constexpr float kTwoPi = 6.2831853f;
constexpr int kFrames = 8;                // frames per animation
constexpr const char* kFrameTime = "0.12"; // seconds per frame: about the particles' one-second life

constexpr uint64_t kPuffSeed = 0x50554646u; // fixed seed: same art every run

MetadataLines particleMetadata(int size)
{
    return {{"image_layer", "static"},
        {"anchor_pos_x", number(size * 0.5)},
        {"anchor_pos_y", number(size * 0.5)},
        {"frame_time", kFrameTime},
        {"loop", "0"}};
}

float progress(int frame)
{
    return static_cast<float>(frame) / static_cast<float>(kFrames - 1);
}

// A falling needle bunch or leaf that turns over as it falls: its width swings
// through the frames.
std::vector<Canvas> fallingLeaf(int size, float length, float width, int blades)
{
    std::vector<Canvas> frames;
    const Vec2 center{size * 0.5f, size * 0.5f};
    for (int f = 0; f < kFrames; ++f) {
        Canvas canvas(size, size);
        const float flip = 0.35f + 0.65f * std::fabs(std::cos(kTwoPi * progress(f) * 0.5f));
        for (int b = 0; b < blades; ++b) {
            const float angle = -0.5f + static_cast<float>(b) * 0.5f;
            const Vec2 direction{std::cos(angle), std::sin(angle)};
            canvas.draw(leaf(center - direction * (length * 0.5f), center + direction * (length * 0.5f),
                            width * flip),
                Style{palette::kLight, palette::kInk, 1.0f, 0.15f});
        }
        frames.push_back(std::move(canvas));
    }
    return frames;
}

// A puff of vapour: lumps round a centre that swell and thin out; `ring` leaves the
// middle clear, `spiky` gives thorny edges.
std::vector<Canvas> puff(int size, bool ring, bool spiky, ArtRandom& random)
{
    std::vector<Canvas> frames;
    const Vec2 center{size * 0.5f, size * 0.5f};
    const float full = size * 0.42f;
    const float turn = random.range(0.0f, kTwoPi);
    for (int f = 0; f < kFrames; ++f) {
        const float t = progress(f);
        Canvas canvas(size, size);
        const float radius = full * (0.3f + 0.7f * t);
        const int lumps = spiky ? 9 : 6;
        for (int i = 0; i < lumps; ++i) {
            const float angle = turn + kTwoPi * static_cast<float>(i) / static_cast<float>(lumps) + t * 0.6f;
            const Vec2 at = center + Vec2{std::cos(angle), std::sin(angle)} * (radius * 0.7f);
            const float lump = radius * (ring ? 0.22f : 0.38f) * (1.0f - 0.4f * t);
            canvas.fill(blob(at, lump, spiky ? 0.35f : 0.1f, spiky ? 5 : 3, angle), palette::kWhite);
        }
        if (!ring)
            canvas.fill(circle(center, radius * 0.45f * (1.0f - t)), palette::kLight);
        canvas.fade(1.0f - 0.85f * t);
        frames.push_back(std::move(canvas));
    }
    return frames;
}

// A four-pointed sparkle that turns and fades, with a soft glow behind it.
std::vector<Canvas> sparkle(int size)
{
    std::vector<Canvas> frames;
    const Vec2 center{size * 0.5f, size * 0.5f};
    const float reach = size * 0.48f;
    for (int f = 0; f < kFrames; ++f) {
        const float t = progress(f);
        Canvas canvas(size, size);
        Canvas glow(size, size);
        glow.fill(circle(center, reach * 0.45f), palette::kLight);
        glow.fade(0.35f * (1.0f - t));
        canvas.paint(glow, 0, 0);
        const float turn = t * 0.8f;
        const float length = reach * (1.0f - 0.5f * t);
        for (int i = 0; i < 4; ++i) {
            const float angle = turn + kTwoPi * static_cast<float>(i) / 4.0f;
            canvas.fill(leaf(center, center + Vec2{std::cos(angle), std::sin(angle)} * length, length * 0.18f),
                palette::kWhite);
        }
        canvas.fill(circle(center, reach * 0.1f), palette::kWhite);
        canvas.fade(1.0f - 0.7f * t);
        frames.push_back(std::move(canvas));
    }
    return frames;
}

void generateSceneryParticles(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path particles = dataRoot / "particles";
    writeImageFolder(particles / "leaffalling" / "01", fallingLeaf(24, 18.0f, 3.0f, 3), particleMetadata(24));
    writeImageFolder(particles / "leaffalling" / "02", fallingLeaf(28, 22.0f, 11.0f, 1), particleMetadata(28));
    ArtRandom puffs(kPuffSeed);
    writeImageFolder(particles / "vaporize" / "01", puff(64, true, false, puffs), particleMetadata(64));
    writeImageFolder(particles / "vaporize" / "09", puff(64, false, false, puffs), particleMetadata(64));
    writeImageFolder(particles / "vaporizebig" / "01", puff(96, false, true, puffs), particleMetadata(96));
    writeImageFolder(particles / "vaporizebig" / "05", puff(96, true, false, puffs), particleMetadata(96));
    writeImageFolder(particles / "circular" / "05", sparkle(132), particleMetadata(132));
}

} // namespace

VELDRUNE_DATAGEN("scenery_particles", generateSceneryParticles);

// The avatar's particle animations: run dust ("liquid"), panting puffs ("charging"),
// the action ring and the energy burst ("action"), charge and portal sparks
// ("circular", beside the scenery's 05), the broken-link marks ("connectfail"), the
// plant-hit and water splashes ("vaporize" 06 and 03, "snake/splash") and the
// fireflies. All play once (the particles die with their animation) and are drawn in
// light greys and white, since the game colours every particle.
#include "art_common.h"
#include "datagen.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace datagen::art;

constexpr float kTwoPi = 6.2831853f;
// Every animation here draws this many frames; progress() divides by kFrames - 1, so it must stay
// above 1.
constexpr int kFrames = 8;
constexpr uint64_t kSeed = 0x41564154u; // fixed: the same art every run

// Anchors each picture at its middle, for example (20, 20) for a 40-pixel picture, and sets loop
// to "0" so every animation plays once.
MetadataLines metadata(int size, const char* frameTime)
{
    return {{"image_layer", "static"},
            {"anchor_pos_x", number(size * 0.5)},
            {"anchor_pos_y", number(size * 0.5)},
            {"frame_time", frameTime},
            {"loop", "0"}};
}

float progress(int frame)
{
    // Maps frame 0 to 0 and the last frame to exactly 1; frame 3 of 8 gives 3 / 7, about 0.43.
    return static_cast<float>(frame) / static_cast<float>(kFrames - 1);
}

// Soft lumps that drift apart and thin out; `lumps` of them, `spread` of the size.
std::vector<Canvas> dust(int size, int lumps, float spread, ArtRandom& random)
{
    const Vec2 centre{size * 0.5f, size * 0.5f};
    std::vector<float> angles, sizes;
    // All random draws for the lumps happen before any frame is drawn, an angle then a size per
    // lump, so every frame reuses the same lumps.
    for (int i = 0; i < lumps; ++i) {
        const float angle = random.range(0.0f, kTwoPi);
        angles.push_back(angle);
        const float lump = random.range(0.12f, 0.22f);
        sizes.push_back(lump);
    }
    std::vector<Canvas> frames;
    for (int f = 0; f < kFrames; ++f) {
        const float t = progress(f);
        Canvas canvas(size, size);
        for (int i = 0; i < lumps; ++i) {
            // Each lump moves out along its angle in a straight line, reaching spread times the
            // size at the last frame: 0.3 × 40 = 12 pixels for the run dust.
            const Vec2 at = centre + Vec2{std::cos(angles[i]), std::sin(angles[i])} * (size * spread * t);
            // The lump's radius grows from 0.6 to 1.2 times its drawn share of the size.
            canvas.fill(blob(at, size * sizes[i] * (0.6f + 0.6f * t), 0.12f, 3, angles[i]), palette::kLight);
        }
        // The fade factor falls from 1 on the first frame to 0.1 on the last.
        canvas.fade(1.0f - 0.9f * t);
        frames.push_back(std::move(canvas));
    }
    return frames;
}

// A ring that widens and fades (the action touch, the energy burst).
std::vector<Canvas> ringBurst(int size, float width, int rays)
{
    const Vec2 centre{size * 0.5f, size * 0.5f};
    std::vector<Canvas> frames;
    for (int f = 0; f < kFrames; ++f) {
        const float t = progress(f);
        Canvas canvas(size, size);
        // The radius widens from 0.12 to 0.46 of the size, for example from about 11.5 to 44.2
        // pixels at 96.
        const float radius = size * (0.12f + 0.34f * t);
        // The ring is the outer disc minus an inner one, so its thickness is width at the start
        // and half of width at the end.
        canvas.fill(subtract(circle(centre, radius), circle(centre, radius - width * (1.0f - 0.5f * t))),
                    palette::kWhite);
        // With rays at 0 this loop is skipped and only the ring is drawn.
        for (int i = 0; i < rays; ++i) {
            const float angle = kTwoPi * static_cast<float>(i) / static_cast<float>(rays);
            const Vec2 dir{std::cos(angle), std::sin(angle)};
            canvas.fill(leaf(centre + dir * (radius * 0.5f), centre + dir * (radius * 1.1f), width), palette::kLight);
        }
        canvas.fade(1.0f - 0.8f * t);
        frames.push_back(std::move(canvas));
    }
    return frames;
}

// A star of `points` points that turns and shrinks.
std::vector<Canvas> spark(int size, int points, float turnBy)
{
    const Vec2 centre{size * 0.5f, size * 0.5f};
    std::vector<Canvas> frames;
    for (int f = 0; f < kFrames; ++f) {
        const float t = progress(f);
        Canvas canvas(size, size);
        // The points shrink to 40% of their first length over the animation.
        const float length = size * 0.46f * (1.0f - 0.6f * t);
        for (int i = 0; i < points; ++i) {
            // The whole star turns by turnBy radians by the last frame, and a negative turnBy
            // turns it the other way.
            const float angle = turnBy * t + kTwoPi * static_cast<float>(i) / static_cast<float>(points);
            canvas.fill(leaf(centre, centre + Vec2{std::cos(angle), std::sin(angle)} * length, length * 0.22f),
                        palette::kWhite);
        }
        canvas.fill(circle(centre, size * 0.08f), palette::kWhite);
        canvas.fade(1.0f - 0.7f * t);
        frames.push_back(std::move(canvas));
    }
    return frames;
}

// A short dash that breaks in two (a link that failed).
std::vector<Canvas> brokenLink(int size, float bend)
{
    const Vec2 centre{size * 0.5f, size * 0.5f};
    std::vector<Canvas> frames;
    for (int f = 0; f < kFrames; ++f) {
        const float t = progress(f);
        Canvas canvas(size, size);
        // The break opens from nothing to 8% of the size on each side of the centre.
        const float gap = size * 0.08f * t;
        const Vec2 a{centre.x - size * 0.35f, centre.y};
        const Vec2 b{centre.x + size * 0.35f, centre.y};
        // The two halves bend in opposite directions, each by bend × t pixels at its broken end.
        canvas.fill(capsule(a, centre + Vec2{-gap, bend * t}, size * 0.06f), palette::kWhite);
        canvas.fill(capsule(centre + Vec2{gap, -bend * t}, b, size * 0.06f), palette::kWhite);
        canvas.fade(1.0f - 0.8f * t);
        frames.push_back(std::move(canvas));
    }
    return frames;
}

// Drops thrown up round a centre (water splashes).
std::vector<Canvas> splash(int size, int drops, ArtRandom& random)
{
    const Vec2 centre{size * 0.5f, size * 0.5f};
    std::vector<float> angles, reach;
    // Angles and reaches are drawn up front, like dust(), so the drops keep their paths across
    // frames.
    for (int i = 0; i < drops; ++i) {
        const float angle = random.range(0.0f, kTwoPi);
        angles.push_back(angle);
        const float r = random.range(0.25f, 0.45f);
        reach.push_back(r);
    }
    std::vector<Canvas> frames;
    for (int f = 0; f < kFrames; ++f) {
        const float t = progress(f);
        Canvas canvas(size, size);
        // The ring's thickness narrows from 0.04 to 0.02 of the size as it spreads.
        canvas.fill(subtract(circle(centre, size * (0.1f + 0.3f * t)), circle(centre, size * (0.06f + 0.28f * t))),
                    palette::kLight);
        for (int i = 0; i < drops; ++i) {
            const Vec2 at = centre + Vec2{std::cos(angles[i]), std::sin(angles[i])} * (size * reach[i] * t);
            canvas.fill(circle(at, size * 0.05f * (1.0f - 0.5f * t)), palette::kWhite);
        }
        canvas.fade(1.0f - 0.85f * t);
        frames.push_back(std::move(canvas));
    }
    return frames;
}

// A glow that swells and dims once.
std::vector<Canvas> firefly(int size, float phase)
{
    const Vec2 centre{size * 0.5f, size * 0.5f};
    std::vector<Canvas> frames;
    for (int f = 0; f < kFrames; ++f) {
        const float t = progress(f);
        // One full sine cycle over t, so the first and last frames glow equally; phase only shifts
        // where in the cycle the animation starts.
        const float glow = 0.5f + 0.5f * std::sin(kTwoPi * t + phase);
        Canvas canvas(size, size);
        // The halo is faded on its own canvas before it is painted, so its 0.3 × glow fade touches
        // only the halo and not the white core.
        Canvas halo(size, size);
        halo.fill(circle(centre, size * 0.4f), palette::kLight);
        halo.fade(0.3f * glow);
        canvas.paint(halo, 0, 0);
        canvas.fill(circle(centre, size * 0.12f), palette::kWhite);
        // The whole glow's fade factor swings between 0.4 and 1.
        canvas.fade(0.4f + 0.6f * glow);
        frames.push_back(std::move(canvas));
    }
    return frames;
}

void generateAvatarParticles(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path particles = dataRoot / "particles";
    // One generator feeds every dust() and splash() call in turn, so reordering them or changing a
    // lump or drop count changes the art of every later call.
    ArtRandom random(kSeed);
    for (int i = 0; i < 4; ++i) {
        // Gives "00" to "03"; the name stays two digits only while i is below 10.
        const std::string name = "0" + std::to_string(i);
        // The four dust puffs carry 4 to 7 lumps.
        writeImageFolder(particles / "liquid" / name, dust(40, 4 + i, 0.3f, random), metadata(40, "0.12"));
    }
    for (int i = 1; i <= 3; ++i) {
        const std::string name = "0" + std::to_string(i);
        writeImageFolder(particles / "charging" / "charge" / name, dust(24, 2 + i, 0.25f, random),
                         metadata(24, "0.09"));
    }
    writeImageFolder(particles / "action" / "05", ringBurst(96, 5.0f, 0), metadata(96, "0.05"));
    writeImageFolder(particles / "action" / "04", ringBurst(128, 8.0f, 8), metadata(128, "0.07"));
    writeImageFolder(particles / "circular" / "01", spark(48, 4, 1.2f), metadata(48, "0.06"));
    writeImageFolder(particles / "circular" / "03", spark(64, 6, 0.8f), metadata(64, "0.1"));
    writeImageFolder(particles / "circular" / "04", spark(64, 5, -0.9f), metadata(64, "0.1"));
    for (int i = 1; i <= 3; ++i) {
        const std::string name = "0" + std::to_string(i);
        // The three broken links bend by 2, 4 and 6 pixels.
        writeImageFolder(particles / "connectfail" / name, brokenLink(32, 2.0f * static_cast<float>(i)),
                         metadata(32, "0.06"));
    }
    writeImageFolder(particles / "vaporize" / "06", dust(32, 5, 0.35f, random), metadata(32, "0.05"));
    writeImageFolder(particles / "vaporize" / "03", splash(64, 7, random), metadata(64, "0.08"));
    writeImageFolder(particles / "snake" / "splash", splash(80, 10, random), metadata(80, "0.08"));
    for (int i = 1; i <= 4; ++i) {
        const std::string name = "0" + std::to_string(i);
        // The phases 0.7, 1.4, 2.1 and 2.8 radians make the four fireflies pulse out of step.
        writeImageFolder(particles / "fireflies" / name, firefly(24, 0.7f * static_cast<float>(i)),
                         metadata(24, "0.15"));
    }
}

} // namespace

// Registers the generator under the name "avatar_particles".
VELDRUNE_DATAGEN("avatar_particles", generateAvatarParticles);

// The particles of the boss encounters, drawn in white and light greys for the game to
// tint: the moon reflected on the ground in its three kinds ("water/moon" full,
// "moonhalf", "moonrising", each a shimmering loop) and the caught moon's fade
// ("water/moonfade", a second long flare that breaks up into rings, played once); and
// the small ring "circular/06" that links the rabbits round the rabbit boss (its puffs
// "vaporize/02" and "vaporize/05" are the birds' and the patterns' own).
#include "art_common.h"
#include "datagen.h"

#include <cmath>
#include <filesystem>
#include <vector>

namespace {

using namespace datagen::art;

constexpr float kTwoPi = 6.2831853f;
constexpr int kMoonSize = 256;        // pixels; the moon is drawn at one unit per pixel
constexpr int kMoonFrames = 8;        // the shimmer loop
constexpr int kFadeFrames = 12;       // 12 x 0.085 s: just over the second the catch takes
constexpr int kPuffSize = 64;
constexpr int kPuffFrames = 8;

MetadataLines metadata(int size, const char* frameTime, const char* loop)
{
    return {{"image_layer", "static"},
            {"anchor_pos_x", number(size * 0.5)},
            {"anchor_pos_y", number(size * 0.5)},
            {"frame_time", frameTime},
            {"loop", loop}};
}

// The moon's kinds: what part of the disc shows.
enum class MoonKind { kFull, kHalf, kRising };

Shape moonShape(MoonKind kind, Vec2 centre, float radius)
{
    const Shape disc = circle(centre, radius);
    switch (kind) {
    case MoonKind::kFull: return disc;
    case MoonKind::kHalf:
        return intersect(disc, roundedBox(centre + Vec2{radius * 0.5f, 0.0f}, {radius * 0.5f, radius * 1.1f}, 0.0f));
    case MoonKind::kRising:
        return subtract(disc, circle(centre + Vec2{-radius * 0.45f, -radius * 0.15f}, radius * 0.92f));
    }
    return disc;
}

// The reflection: the lit shape broken by horizontal ripples that drift frame by frame,
// with a soft halo.
std::vector<Canvas> moonFrames(MoonKind kind, uint64_t seed)
{
    ArtRandom random(seed);
    const Vec2 centre{kMoonSize * 0.5f, kMoonSize * 0.5f};
    const float radius = kMoonSize * 0.3f;
    std::vector<Canvas> frames;
    for (int f = 0; f < kMoonFrames; ++f) {
        const float phase = kTwoPi * static_cast<float>(f) / static_cast<float>(kMoonFrames);
        Canvas canvas(kMoonSize, kMoonSize);
        Canvas halo(kMoonSize, kMoonSize);
        halo.fill(circle(centre, radius * (1.35f + 0.03f * std::sin(phase))), palette::kMid);
        halo.fade(0.25f);
        canvas.paint(halo, 0, 0);
        canvas.fill(moonShape(kind, centre, radius), palette::kWhite);
        // Dark bands of the water across the reflection, wobbling with the phase.
        for (int band = -4; band <= 4; ++band) {
            const float y = centre.y + static_cast<float>(band) * radius * 0.22f + 3.0f * std::sin(phase + band);
            const float half = radius * (0.9f + 0.3f * std::sin(phase * 2.0f + band * 1.7f));
            canvas.fill(capsule({centre.x - half, y}, {centre.x + half * 0.8f, y}, 1.6f + random.range(0.0f, 1.2f)),
                palette::kMid);
        }
        // A few glints beside the disc.
        for (int k = 0; k < 6; ++k) {
            const float a = phase + kTwoPi * static_cast<float>(k) / 6.0f;
            const Vec2 at = centre + Vec2{std::cos(a) * radius * 1.25f, std::sin(a) * radius * 0.5f};
            canvas.fill(capsule(at - Vec2{6.0f, 0.0f}, at + Vec2{6.0f, 0.0f}, 1.5f), palette::kLight);
        }
        frames.push_back(std::move(canvas));
    }
    return frames;
}

// The caught moon: it swells into a flare and breaks into widening rings that fade.
std::vector<Canvas> fadeFrames()
{
    const Vec2 centre{kMoonSize * 0.5f, kMoonSize * 0.5f};
    const float radius = kMoonSize * 0.3f;
    std::vector<Canvas> frames;
    for (int f = 0; f < kFadeFrames; ++f) {
        const float t = static_cast<float>(f) / static_cast<float>(kFadeFrames - 1);
        Canvas canvas(kMoonSize, kMoonSize);
        const float core = radius * (1.0f - 0.8f * t);
        canvas.fill(circle(centre, core), palette::kWhite);
        for (int ring = 0; ring < 3; ++ring) {
            const float r = radius * (0.6f + 0.9f * t + 0.25f * static_cast<float>(ring));
            if (r < kMoonSize * 0.49f)
                canvas.stroke(circle(centre, r), palette::kLight, 4.0f * (1.0f - t) + 1.0f);
        }
        canvas.fade(1.0f - 0.9f * t * t);
        frames.push_back(std::move(canvas));
    }
    return frames;
}

// A thin ring that widens and fades.
std::vector<Canvas> ringFrames()
{
    const Vec2 centre{kPuffSize * 0.5f, kPuffSize * 0.5f};
    std::vector<Canvas> frames;
    for (int f = 0; f < kPuffFrames; ++f) {
        const float t = static_cast<float>(f) / static_cast<float>(kPuffFrames - 1);
        Canvas canvas(kPuffSize, kPuffSize);
        canvas.stroke(circle(centre, kPuffSize * (0.12f + 0.3f * t)), palette::kWhite, 3.0f * (1.0f - t) + 1.0f);
        canvas.fade(1.0f - 0.8f * t);
        frames.push_back(std::move(canvas));
    }
    return frames;
}

void generateBossParticles(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path particles = dataRoot / "particles";
    writeImageFolder(particles / "water" / "moon", moonFrames(MoonKind::kFull, 0x6d6f6f6e01),
        metadata(kMoonSize, "0.12", "1"));
    writeImageFolder(particles / "water" / "moonhalf", moonFrames(MoonKind::kHalf, 0x6d6f6f6e02),
        metadata(kMoonSize, "0.12", "1"));
    writeImageFolder(particles / "water" / "moonrising", moonFrames(MoonKind::kRising, 0x6d6f6f6e03),
        metadata(kMoonSize, "0.12", "1"));
    writeImageFolder(particles / "water" / "moonfade", fadeFrames(), metadata(kMoonSize, "0.085", "0"));
    writeImageFolder(particles / "circular" / "06", ringFrames(), metadata(kPuffSize, "0.06", "0"));
}

} // namespace

VELDRUNE_DATAGEN("boss_particles", generateBossParticles);

// The particles of the birds: the feather puff a bird scatters when it gives up a
// hunt, strikes or turns into black rabbits ("vaporize" 02: small feathers that burst
// out, tumble and fade), and the swirl of a birds-pattern node that circles the
// avatar while the node's bird is in the air ("birdpattern/spin" 01 to 03: rings of
// turning dashes; "birdpattern/curve" 01 to 03: single bent strokes that trail the
// swirl home). Drawn in white and light grey, since the game colours each particle;
// every one plays once.
#include "art_common.h"
#include "datagen.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace datagen::art;

constexpr float kTwoPi = 6.2831853f;

MetadataLines metadata(int size, const char* frameTime)
{
    return {{"image_layer", "static"},
            {"anchor_pos_x", number(size * 0.5)},
            {"anchor_pos_y", number(size * 0.5)},
            {"frame_time", frameTime},
            {"loop", "0"}};
}

// Feathers fly out from the centre, turning as they go, and fade.
std::vector<Canvas> featherPuff(int size, int feathers, int frames, ArtRandom& random)
{
    struct Feather {
        float angle, reach, spin, length;
    };
    std::vector<Feather> set;
    for (int i = 0; i < feathers; ++i) {
        set.push_back({kTwoPi * (static_cast<float>(i) + random.range(-0.3f, 0.3f)) / static_cast<float>(feathers),
            random.range(0.3f, 0.45f) * static_cast<float>(size), random.range(-1.5f, 1.5f),
            random.range(0.1f, 0.16f) * static_cast<float>(size)});
    }
    const Vec2 centre{size * 0.5f, size * 0.5f};
    std::vector<Canvas> out;
    for (int f = 0; f < frames; ++f) {
        const float t = static_cast<float>(f) / static_cast<float>(frames - 1);
        const float travel = 1.0f - (1.0f - t) * (1.0f - t);
        Canvas canvas(size, size);
        for (const Feather& feather : set) {
            const Vec2 dir{std::cos(feather.angle), std::sin(feather.angle)};
            const Vec2 mid = centre + dir * (feather.reach * (0.2f + 0.8f * travel));
            const Vec2 axis = rotate(dir, feather.spin * t + 1.2f) * (feather.length * 0.5f);
            canvas.fill(leaf(mid - axis, mid + axis, feather.length * 0.45f), palette::kWhite);
            canvas.fill(capsule(mid - axis, mid + axis * 0.8f, 0.7f), palette::kMid);
        }
        canvas.fill(circle(centre, static_cast<float>(size) * 0.12f * (1.0f - t)), palette::kLight);
        canvas.fade(1.0f - 0.9f * t * t);
        out.push_back(std::move(canvas));
    }
    return out;
}

// A ring of dashes that turns a part of a circle and fades.
std::vector<Canvas> spin(int size, int dashes, float turn, int frames)
{
    const Vec2 centre{size * 0.5f, size * 0.5f};
    std::vector<Canvas> out;
    for (int f = 0; f < frames; ++f) {
        const float t = static_cast<float>(f) / static_cast<float>(frames - 1);
        const float radius = static_cast<float>(size) * (0.22f + 0.18f * t);
        Canvas canvas(size, size);
        for (int i = 0; i < dashes; ++i) {
            const float a = turn * t + kTwoPi * static_cast<float>(i) / static_cast<float>(dashes);
            const Vec2 from = centre + Vec2{std::cos(a), std::sin(a)} * radius;
            const Vec2 to = centre + Vec2{std::cos(a + 0.5f), std::sin(a + 0.5f)} * radius;
            canvas.fill(capsule(from, to, static_cast<float>(size) * 0.035f), palette::kWhite);
        }
        canvas.fade(1.0f - t * t);
        out.push_back(std::move(canvas));
    }
    return out;
}

// One stroke bent along an arc that draws itself out and thins away.
std::vector<Canvas> curve(int size, float bend, int frames)
{
    const Vec2 centre{size * 0.5f, size * 0.5f};
    constexpr int kPieces = 10;
    std::vector<Canvas> out;
    for (int f = 0; f < frames; ++f) {
        const float t = static_cast<float>(f) / static_cast<float>(frames - 1);
        const float shown = 0.3f + 0.7f * std::min(1.0f, 2.0f * t);
        Canvas canvas(size, size);
        for (int i = 0; i < kPieces; ++i) {
            const float u0 = shown * static_cast<float>(i) / kPieces;
            const float u1 = shown * static_cast<float>(i + 1) / kPieces;
            auto point = [&](float u) {
                const float a = bend * (u - 0.5f);
                return centre + Vec2{std::sin(a) * static_cast<float>(size) * 0.4f / bend * 2.0f,
                                    (1.0f - std::cos(a)) * static_cast<float>(size) * 0.2f - size * 0.1f};
            };
            const float width = static_cast<float>(size) * 0.04f * (1.0f - 0.6f * u1) * (1.0f - 0.5f * t);
            canvas.fill(capsule(point(u0), point(u1), width), palette::kWhite);
        }
        canvas.fade(1.0f - t * t);
        out.push_back(std::move(canvas));
    }
    return out;
}

void generateBirdParticles(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path particles = dataRoot / "particles";
    ArtRandom random(0xB12D5EEDull);
    writeImageFolder(particles / "vaporize" / "02", featherPuff(64, 7, 10, random), metadata(64, "0.07"));
    const std::filesystem::path pattern = particles / "birdpattern";
    writeImageFolder(pattern / "spin" / "01", spin(48, 3, 2.0f, 8), metadata(48, "0.06"));
    writeImageFolder(pattern / "spin" / "02", spin(48, 4, -2.4f, 8), metadata(48, "0.06"));
    writeImageFolder(pattern / "spin" / "03", spin(56, 5, 1.6f, 10), metadata(56, "0.05"));
    writeImageFolder(pattern / "curve" / "01", curve(48, 1.6f, 8), metadata(48, "0.06"));
    writeImageFolder(pattern / "curve" / "02", curve(48, 2.4f, 8), metadata(48, "0.06"));
    writeImageFolder(pattern / "curve" / "03", curve(56, 3.0f, 10), metadata(56, "0.05"));
}

} // namespace

VELDRUNE_DATAGEN("bird_particles", generateBirdParticles);

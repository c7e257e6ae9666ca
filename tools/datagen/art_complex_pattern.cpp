// The particle a complex pattern shows at its nodes: the small glint of a node whose
// edge was drawn (and the smaller half of a part's selection burst), "vaporize" 04.
// A star of thin rays round a bright core that opens and fades; white, since the
// game colours every particle with the node's colour.
#include "art_common.h"
#include "datagen.h"

#include <cmath>

namespace {

using namespace datagen::art;

constexpr float kTwoPi = 6.2831853f;
constexpr int kFrames = 8;                   // frames of the animation
constexpr int kSize = 48;                    // pixels, square
constexpr int kRays = 6;
constexpr const char* kFrameTime = "0.04";   // seconds per frame: about the particle's 0.3 s life
constexpr uint64_t kGlintSeed = 0x43504E44u; // fixed seed: the same art every run

std::vector<Canvas> glint(ArtRandom& random)
{
    const Vec2 centre{kSize * 0.5f, kSize * 0.5f};
    const float turn = random.range(0.0f, kTwoPi);
    std::vector<Canvas> frames;
    for (int f = 0; f < kFrames; ++f) {
        const float t = static_cast<float>(f) / static_cast<float>(kFrames - 1);
        Canvas canvas(kSize, kSize);
        for (int i = 0; i < kRays; ++i) {
            const float angle = turn + kTwoPi * static_cast<float>(i) / static_cast<float>(kRays) + 0.3f * t;
            const Vec2 direction{std::cos(angle), std::sin(angle)};
            const float reach = kSize * (0.18f + 0.26f * t) * (i % 2 == 0 ? 1.0f : 0.7f);
            canvas.fill(leaf(centre + direction * (kSize * 0.05f), centre + direction * reach, kSize * 0.035f),
                palette::kWhite);
        }
        canvas.fill(circle(centre, kSize * 0.12f * (1.0f - 0.6f * t)), palette::kLight);
        canvas.fade(1.0f - 0.85f * t);
        frames.push_back(std::move(canvas));
    }
    return frames;
}

void generateComplexPatternArt(const std::filesystem::path& dataRoot)
{
    ArtRandom random(kGlintSeed);
    writeImageFolder(dataRoot / "particles" / "vaporize" / "04", glint(random),
        {{"image_layer", "static"}, {"anchor_pos_x", number(kSize * 0.5)}, {"anchor_pos_y", number(kSize * 0.5)},
            {"frame_time", kFrameTime}, {"loop", "0"}});
}

} // namespace

VELDRUNE_DATAGEN("complex_pattern_art", generateComplexPatternArt);

// The particle every animal shares: the frost that bursts from an animal when it
// freezes and when it thaws ("circular" 08, beside the avatar's sparks): six ice
// needles with side twigs that open, turn a little and melt away. Drawn in white and
// light grey, since the game colours it with the animal's base colour; it plays once.
#include "art_common.h"
#include "datagen.h"

#include <cmath>
#include <vector>

namespace {

using namespace datagen::art;

constexpr float kTwoPi = 6.2831853f;
constexpr int kFrames = 8;
constexpr int kSize = 72;   // pixels
constexpr int kArms = 6;

MetadataLines metadata(int size, const char* frameTime)
{
    return {{"image_layer", "static"},
            {"anchor_pos_x", number(size * 0.5)},
            {"anchor_pos_y", number(size * 0.5)},
            {"frame_time", frameTime},
            {"loop", "0"}};
}

std::vector<Canvas> frost(int size)
{
    const Vec2 centre{size * 0.5f, size * 0.5f};
    std::vector<Canvas> frames;
    for (int f = 0; f < kFrames; ++f) {
        const float t = static_cast<float>(f) / static_cast<float>(kFrames - 1);
        // Opens quickly, then holds while it melts.
        const float open = 1.0f - (1.0f - t) * (1.0f - t);
        const float length = size * 0.46f * (0.35f + 0.65f * open);
        const float width = size * 0.05f * (1.0f - 0.4f * t);
        Canvas canvas(size, size);
        for (int i = 0; i < kArms; ++i) {
            const float angle = 0.35f * t + kTwoPi * static_cast<float>(i) / static_cast<float>(kArms);
            const Vec2 dir{std::cos(angle), std::sin(angle)};
            canvas.fill(leaf(centre, centre + dir * length, width * 2.0f), palette::kWhite);
            // Two twigs on each needle, pointing outward.
            for (int k = 1; k <= 2; ++k) {
                const Vec2 base = centre + dir * (length * (0.3f + 0.25f * static_cast<float>(k)));
                for (float side : {-1.0f, 1.0f}) {
                    const Vec2 twig = rotate(dir, side * 0.8f) * (length * 0.22f);
                    canvas.fill(leaf(base, base + twig, width * 1.2f), palette::kLight);
                }
            }
        }
        canvas.fill(circle(centre, size * 0.07f * (1.0f - 0.5f * t)), palette::kWhite);
        canvas.fade(1.0f - 0.85f * t * t);
        frames.push_back(std::move(canvas));
    }
    return frames;
}

void generateAnimalParticles(const std::filesystem::path& dataRoot)
{
    writeImageFolder(dataRoot / "particles" / "circular" / "08", frost(kSize), metadata(kSize, "0.07"));
}

} // namespace

VELDRUNE_DATAGEN("animal_particles", generateAnimalParticles);

// The looks of the destroy and water patterns: the burst that a broken pattern fern
// throws up and a water pattern's effects share ("vaporize" 05: a ring of shreds that
// flies up and apart), and the palette of the water pattern's particles. Registered
// after "world_patterns", so its palette band goes below that one's.
#include "art_common.h"
#include "art_palette_band.h"
#include "datagen.h"

#include <array>
#include <cmath>
#include <vector>

namespace {

using namespace datagen::art;

constexpr float kTwoPi = 6.2831853f;
constexpr int kFrames = 8;
constexpr uint64_t kArtSeed = 0x44455354u; // fixed: the same art every run

// Column 0 colours a water pattern's effect particles, column 1 (moved a fifth toward
// white by the pattern) its gathering after a solve; rows run from deep to pale water.
const std::array<PaletteTable, 1> kWaterTables{{
    {"water_pattern_particle", 2, 6, {90, 170, 230, 255}, {200, 236, 255, 255}, {170, 225, 250, 255},
        {250, 246, 210, 255}},
}};

MetadataLines particleMetadata(int size)
{
    return {{"image_layer", "static"},
        {"anchor_pos_x", number(size * 0.5)},
        {"anchor_pos_y", number(size * 0.5)},
        {"frame_time", "0.07"},
        {"loop", "0"}};
}

// Shreds flung out of a centre that shrinks away: each a small leaf turned along its
// flight, slowing as it goes, the whole fading out.
std::vector<Canvas> shredBurst(int size, int shreds, ArtRandom& random)
{
    const Vec2 centre{size * 0.5f, size * 0.5f};
    std::vector<float> angles;
    std::vector<float> reach;
    for (int i = 0; i < shreds; ++i) {
        angles.push_back(kTwoPi * static_cast<float>(i) / static_cast<float>(shreds) + random.range(-0.3f, 0.3f));
        reach.push_back(random.range(0.3f, 0.45f));
    }
    std::vector<Canvas> frames;
    for (int f = 0; f < kFrames; ++f) {
        const float t = static_cast<float>(f) / static_cast<float>(kFrames - 1);
        const float flown = 1.0f - (1.0f - t) * (1.0f - t);
        Canvas canvas(size, size);
        for (int i = 0; i < shreds; ++i) {
            const Vec2 direction{std::cos(angles[i]), std::sin(angles[i])};
            const Vec2 at = centre + direction * (size * reach[i] * flown);
            const float width = size * 0.05f * (1.0f - 0.5f * t);
            canvas.fill(leaf(at - direction * (size * 0.07f), at + direction * (size * 0.05f), width),
                i % 2 == 0 ? palette::kWhite : palette::kLight);
        }
        canvas.fill(circle(centre, size * 0.14f * (1.0f - t)), palette::kLight);
        canvas.fade(1.0f - 0.85f * t);
        frames.push_back(std::move(canvas));
    }
    return frames;
}

void generatePatternEffects(const std::filesystem::path& dataRoot)
{
    appendPaletteBand(dataRoot, kWaterTables, 0.0f);
    ArtRandom random(kArtSeed);
    writeImageFolder(dataRoot / "particles" / "vaporize" / "05", shredBurst(64, 7, random), particleMetadata(64));
}

} // namespace

VELDRUNE_DATAGEN("world_patterns_effects", generatePatternEffects);

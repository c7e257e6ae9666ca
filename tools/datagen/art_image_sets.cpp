// Image sets: folders of still images of which the game picks one (ground brushes,
// menu pictures, map symbols), with an ".amf" naming their layer and anchor. For
// now the water and beach ground brushes: soft white shapes that the ground
// colours tint, each anchored at its centre.
#include "art_common.h"
#include "datagen.h"

#include <cmath>

namespace {

using namespace datagen::art;

constexpr uint64_t kWaterSeed = 0x57415445u; // fixed seeds: same art every run
constexpr uint64_t kBeachSeed = 0x42454143u;
constexpr int kBrushesPerSet = 4;
constexpr int kBrushSize = 48; // pixels, square

const MetadataLines kBrushMetadata{{"image_layer", "ground"}, {"anchor_center", "1"}};

// A soft, outline-free ripple: a ring that fades towards its edge.
Canvas waterBrush(ArtRandom& random)
{
    Canvas canvas(kBrushSize, kBrushSize);
    const Vec2 center{24.0f, 24.0f};
    const float radius = random.range(14.0f, 20.0f);
    for (int step = 0; step < 4; ++step) {
        Canvas layer(kBrushSize, kBrushSize);
        layer.fill(blob(center, radius - 3.0f * static_cast<float>(step), 0.05f, 5, random.range(0.0f, 6.28f)),
                   palette::kWhite);
        layer.fade(0.25f);
        canvas.paint(layer, 0, 0);
    }
    return canvas;
}

// A few pebbles with ink outlines.
Canvas beachBrush(ArtRandom& random)
{
    Canvas canvas(kBrushSize, kBrushSize);
    const int pebbles = 2 + random.pick(3);
    for (int i = 0; i < pebbles; ++i) {
        const Vec2 at{random.range(14.0f, 34.0f), random.range(14.0f, 34.0f)};
        // Drawn one by one, last argument first: the order is part of the art.
        const float angle = random.range(0.0f, 3.14f);
        const float radiusY = random.range(3.5f, 6.0f);
        const float radiusX = random.range(5.0f, 9.0f);
        canvas.draw(ellipse(at, radiusX, radiusY, angle), Style{palette::kLight, palette::kInk, 1.3f, 0.2f});
    }
    return canvas;
}

void generateImageSets(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path ground = dataRoot / "ground";
    ArtRandom water(kWaterSeed);
    ArtRandom beach(kBeachSeed);
    std::vector<Canvas> waterBrushes, beachBrushes;
    for (int i = 0; i < kBrushesPerSet; ++i) {
        waterBrushes.push_back(waterBrush(water));
        beachBrushes.push_back(beachBrush(beach));
    }
    writeImageFolder(ground / "brushes_water", waterBrushes, kBrushMetadata, "set.amf");
    writeImageFolder(ground / "brushes_beach", beachBrushes, kBrushMetadata, "set.amf");
}

} // namespace

VELDRUNE_DATAGEN("image_sets", generateImageSets);

// Image animations: single folders of frames with their ".amf" metadata. For now
// the collectables (a glinting pearl, and a bobbing fruit kept beside the pod's own
// fruit group as the example of per-frame times); they are drawn in light greys and
// take their colours from the "collectable" tables when the game tints them.
#include "art_common.h"
#include "datagen.h"

#include <cmath>

namespace {

using namespace datagen::art;

constexpr float kTwoPi = 6.2831853f;

std::vector<Canvas> pearlFrames()
{
    constexpr int kSize = 32;   // pixels, square
    constexpr int kFrames = 8;
    std::vector<Canvas> frames;
    for (int f = 0; f < kFrames; ++f) {
        Canvas canvas(kSize, kSize);
        const Vec2 center{16.0f, 16.0f};
        canvas.draw(circle(center, 11.0f), Style{palette::kLight, palette::kInk, 1.6f, 0.25f});
        // A glint that travels once round the pearl per loop.
        const float angle = kTwoPi * static_cast<float>(f) / kFrames;
        const Vec2 glint = center + Vec2{std::cos(angle), std::sin(angle)} * 5.0f;
        canvas.fill(circle(glint, 2.5f), palette::kWhite);
        frames.push_back(std::move(canvas));
    }
    return frames;
}

std::vector<Canvas> fruitFrames()
{
    constexpr int kWidth = 32;  // pixels
    constexpr int kHeight = 40; // pixels
    constexpr int kFrames = 6;
    std::vector<Canvas> frames;
    for (int f = 0; f < kFrames; ++f) {
        Canvas canvas(kWidth, kHeight);
        const float bob = 2.0f * std::sin(kTwoPi * static_cast<float>(f) / kFrames);
        const Vec2 center{16.0f, 24.0f + bob};
        canvas.draw(leaf(center + Vec2{0.0f, -10.0f}, center + Vec2{9.0f, -18.0f}, 6.0f),
                    Style{palette::kMid, palette::kInk, 1.3f, 0.1f});
        canvas.draw(blob(center, 10.0f, 0.06f, 3, 0.5f), Style{palette::kLight, palette::kInk, 1.6f, 0.22f});
        canvas.fill(circle(center + Vec2{-4.0f, -4.0f}, 2.0f), palette::kWhite);
        frames.push_back(std::move(canvas));
    }
    return frames;
}

void generateAnimations(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path folder = dataRoot / "animations" / "collectable";
    writeImageFolder(folder / "pearl", pearlFrames(),
                     {{"image_layer", "static"},
                      {"anchor_pos_x", "16"},
                      {"anchor_pos_y", "16"},
                      {"frame_time", "0.08"},
                      {"loop", "1"}});
    // Ping-pong bobbing that rests a little longer at both ends.
    writeImageFolder(folder / "fruitbob", fruitFrames(),
                     {{"image_layer", "static"},
                      {"anchor_pos_x", "16"},
                      {"anchor_pos_y", "24"},
                      {"loop", "2"},
                      {"times", "0.2,0.1,0.1,0.1,0.1,0.2"}});
}

} // namespace

VELDRUNE_DATAGEN("animations", generateAnimations);

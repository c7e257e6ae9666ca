// The fish seen from above: the swim group under data/animations/fish/swim (body,
// fins and tail, no shadow group: fish swim under the surface), the algae that a fast
// fish sheds (data/particles/water/algea/01) and the fish's colour table. The figure
// faces the top of the picture like the other animals and is drawn in white and greys
// with ink outlines, so that the palette row colours its parts: part 0 the body, part
// 1 the fins, part 2 the tail; the last colour is that of its bubbles and algae. The
// body bends between the gills (the fish's position, the group's anchor) and the root
// of the tail (anchor_pos_y2); one pixel is one world unit, so a grown fish is about
// 60 long, big enough to read as a school of darting shapes at play zoom.
#include "art_common.h"
#include "art_creature_colors.h"
#include "datagen.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace datagen::art;

constexpr float kTwoPi = 6.2831853f;
constexpr int kWidth = 48;           // pixels
constexpr int kHeight = 80;
constexpr float kAnchorX = 24.0f;    // the gills
constexpr float kAnchorY = 22.0f;
constexpr float kTailRow = 54.0f;    // the bent body ends at the tail's root
constexpr int kSwimFrames = 8;       // one tail beat

const Style kBodyStyle{palette::kLight, palette::kInk, 1.8f, 0.28f};
const Style kFinStyle{palette::kMid, palette::kInk, 1.3f, 0.12f};
const Style kTailStyle{palette::kMid, palette::kInk, 1.5f, 0.15f};

float beat(int frame)
{
    return std::sin(kTwoPi * static_cast<float>(frame) / static_cast<float>(kSwimFrames));
}

Canvas swimBody(int frame)
{
    Canvas canvas(kWidth, kHeight);
    const float sway = 0.06f * beat(frame);
    const Vec2 centre{kAnchorX, 34.0f};
    canvas.draw(ellipse(centre, 10.0f, 24.0f, sway), kBodyStyle);
    // A back stripe and the eyes, so the heading reads at a glance.
    canvas.fill(ellipse(centre + Vec2{0.0f, 2.0f}, 2.2f, 15.0f, sway), palette::kMid);
    canvas.fill(circle({kAnchorX - 5.5f, 16.0f}, 1.9f), palette::kInk);
    canvas.fill(circle({kAnchorX + 5.5f, 16.0f}, 1.9f), palette::kInk);
    return canvas;
}

Canvas swimFins(int frame)
{
    Canvas canvas(kWidth, kHeight);
    const float flap = 0.3f * beat(frame + 2);
    for (const float side : {-1.0f, 1.0f}) {
        const Vec2 root{kAnchorX + side * 8.0f, 26.0f};
        const Vec2 tip = root + rotate(Vec2{side * 11.0f, 9.0f}, side * flap);
        canvas.draw(leaf(root, tip, 7.0f), kFinStyle);
    }
    // The dorsal fin along the back.
    canvas.draw(leaf({kAnchorX, 30.0f}, {kAnchorX + 2.0f * beat(frame), 48.0f}, 4.0f), kFinStyle);
    return canvas;
}

Canvas swimTail(int frame)
{
    Canvas canvas(kWidth, kHeight);
    const float swing = 0.4f * beat(frame);
    const Vec2 root{kAnchorX, kTailRow};
    const Vec2 left = root + rotate(Vec2{-12.0f, 20.0f}, swing);
    const Vec2 right = root + rotate(Vec2{12.0f, 20.0f}, swing);
    const Vec2 notch = root + rotate(Vec2{0.0f, 12.0f}, swing);
    canvas.draw(polygon({root + Vec2{-4.0f, -4.0f}, root + Vec2{4.0f, -4.0f}, right, notch, left}), kTailStyle);
    return canvas;
}

// Algae: a few green strands that drift apart, curl and fade; played once.
std::vector<Canvas> algae()
{
    constexpr int kSize = 48;
    constexpr int kFrames = 10;
    std::vector<Canvas> frames;
    for (int f = 0; f < kFrames; ++f) {
        const float t = static_cast<float>(f) / static_cast<float>(kFrames - 1);
        Canvas canvas(kSize, kSize);
        ArtRandom strands(0xa19ae);
        for (int i = 0; i < 5; ++i) {
            const float angle = strands.range(0.0f, kTwoPi);
            const float reach = strands.range(8.0f, 16.0f) * (0.6f + 0.6f * t);
            const Vec2 base = Vec2{kSize * 0.5f, kSize * 0.5f} + rotate(Vec2{4.0f * t, 0.0f}, angle);
            const Vec2 tip = base + rotate(Vec2{reach, 0.0f}, angle + 0.8f * t);
            canvas.draw(leaf(base, tip, 3.5f), Style{palette::kWhite, palette::kMid, 0.8f, 0.1f});
        }
        canvas.fade(1.0f - 0.85f * t * t);
        frames.push_back(std::move(canvas));
    }
    return frames;
}

void generateFish(const std::filesystem::path& dataRoot)
{
    std::vector<Canvas> body, fins, tail;
    for (int f = 0; f < kSwimFrames; ++f) {
        body.push_back(swimBody(f));
        fins.push_back(swimFins(f));
        tail.push_back(swimTail(f));
    }
    // Fins a little above the body in depth and never bent; the tail just below.
    writeAnimationGroup(dataRoot / "animations" / "fish" / "swim",
                        {{"image_layer", "main_char"},
                         {"anchor_pos_x", number(kAnchorX)},
                         {"anchor_pos_y", number(kAnchorY)},
                         {"anchor_pos_y2", number(kTailRow)},
                         {"frame_time", "0.08"},
                         {"loop", "1"}},
                        {{"a_body", std::move(body), {}},
                         {"b_fins", std::move(fins), {{"offset_z", "0.2"}, {"allow_bend", "0"}}},
                         {"c_tail", std::move(tail), {{"offset_z", "-0.2"}}}});
    writeImageFolder(dataRoot / "particles" / "water" / "algea" / "01", algae(),
                     {{"image_layer", "static"},
                      {"anchor_pos_x", "24"},
                      {"anchor_pos_y", "24"},
                      {"frame_time", "0.1"},
                      {"loop", "0"}});
}

// Palettes: 0 the body, 1 the fins, 2 the tail, 3 the bubbles and algae. Rows: gold,
// silver blue, red-and-white and dark green fish, each bright against the water of
// its scheme.
Rgba fishColor(const std::string& scheme, int column, int row)
{
    static constexpr Rgba kBody[4] = {{250, 170, 48, 255}, {196, 214, 236, 255}, {250, 240, 232, 255},
                                      {92, 140, 84, 255}};
    static constexpr Rgba kFin[4] = {{236, 96, 40, 255}, {110, 140, 196, 255}, {226, 64, 52, 255},
                                     {180, 206, 96, 255}};
    static constexpr Rgba kWeed{150, 206, 150, 255};
    const int r = row < 0 ? 0 : row > 3 ? 3 : row;
    Rgba c{255, 255, 255, 255};
    switch (column) {
    case 0: c = kBody[r]; break;
    case 1: c = kFin[r]; break;
    case 2: c = mix(kFin[r], kBody[r], 0.35f); break;
    default: c = kWeed; break;
    }
    if (scheme == "evening_calm")
        c = mix(c, Rgba{220, 180, 200, 255}, 0.12f);
    else if (scheme == "cave_dark")
        c = mix(c, Rgba{255, 255, 255, 255}, 0.25f);
    return c;
}

const CreatureColorRegistration kFishColors{{"fish", 24, 24, 4, 4, fishColor}};

} // namespace

VELDRUNE_DATAGEN("fish", generateFish);

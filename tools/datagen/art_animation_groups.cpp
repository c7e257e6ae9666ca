// Animation groups: a folder of image-animation folders drawn together as the parts
// of one figure, sharing the group's ".amf". For now a swimming fish (body, fin and
// tail, each its own sub-animation so the game can tint the parts separately).
#include "art_common.h"
#include "datagen.h"

#include <cmath>

namespace {

using namespace datagen::art;

constexpr int kFishWidth = 64;  // pixels
constexpr int kFishHeight = 40; // pixels
constexpr int kFishFrames = 8;  // one tail beat
constexpr float kTwoPi = 6.2831853f;

// Tail swing of a frame, radians.
float tailSwing(int frame)
{
    return 0.35f * std::sin(kTwoPi * static_cast<float>(frame) / kFishFrames);
}

const Vec2 kBodyCenter{34.0f, 20.0f};
const Vec2 kTailRoot{19.0f, 20.0f};

Canvas fishBody(int frame)
{
    Canvas canvas(kFishWidth, kFishHeight);
    const float sway = 0.05f * std::sin(kTwoPi * static_cast<float>(frame) / kFishFrames);
    canvas.draw(ellipse(kBodyCenter, 18.0f, 9.0f, sway), Style{palette::kLight, palette::kInk, 1.6f, 0.2f});
    canvas.fill(circle(kBodyCenter + Vec2{11.0f, -2.0f}, 1.8f), palette::kInk); // eye
    return canvas;
}

Canvas fishFin(int frame)
{
    Canvas canvas(kFishWidth, kFishHeight);
    const float flap = 0.25f * std::sin(kTwoPi * static_cast<float>(frame) / kFishFrames + 1.0f);
    const Vec2 root = kBodyCenter + Vec2{2.0f, -7.0f};
    const Vec2 tip = root + rotate(Vec2{-11.0f, -9.0f}, flap);
    canvas.draw(leaf(root, tip, 8.0f), Style{palette::kMid, palette::kInk, 1.3f, 0.1f});
    return canvas;
}

Canvas fishTail(int frame)
{
    Canvas canvas(kFishWidth, kFishHeight);
    const float swing = tailSwing(frame);
    const Vec2 upper = kTailRoot + rotate(Vec2{-14.0f, -13.0f}, swing);
    const Vec2 lower = kTailRoot + rotate(Vec2{-14.0f, 13.0f}, swing);
    const Vec2 notch = kTailRoot + rotate(Vec2{-8.0f, 0.0f}, swing);
    canvas.draw(polygon({kTailRoot + Vec2{4.0f, -3.0f}, upper, notch, lower, kTailRoot + Vec2{4.0f, 3.0f}}),
                Style{palette::kMid, palette::kInk, 1.4f, 0.12f});
    return canvas;
}

void generateAnimationGroups(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path fish = dataRoot / "animations" / "fish";
    std::vector<Canvas> body, fin, tail;
    for (int f = 0; f < kFishFrames; ++f) {
        body.push_back(fishBody(f));
        fin.push_back(fishFin(f));
        tail.push_back(fishTail(f));
    }
    // The group's keys are every part's defaults; the fin and tail sit a little
    // above and below the body in depth, and the fin is never bent.
    writeAnimationGroup(fish,
                        {{"image_layer", "static"},
                         {"anchor_pos_x", "34"},
                         {"anchor_pos_y", "20"},
                         {"anchor_pos_y2", "28"},
                         {"frame_time", "0.09"},
                         {"loop", "1"}},
                        {{"body", body, {}},
                         {"fin", fin, {{"offset_z", "0.2"}, {"allow_bend", "0"}}},
                         {"tail", tail, {{"offset_z", "-0.2"}}}});
}

} // namespace

VELDRUNE_DATAGEN("animation_groups", generateAnimationGroups);

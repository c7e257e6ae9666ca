// The bird seen from above, facing the top of its pictures (one pixel one world unit
// at scale 1; the game draws birds at about half size): the wing beat ("flap", eight
// frames; frame 1 is the down-stroke the game counts beats by), the glide with
// spread wings ("flyidle"), the take-off from the ground ("takeoff", fourteen frames
// played once: crouch, wings open, three beats) and the sitting bird turning its
// head to either side ("groundlookleft", "groundlookright", played once, then back).
// Four layers, drawn in light greys for the palette row to tint: 0 the body and tail,
// 1 the wings, 2 the head, 3 the beak and eyes; the row's fifth colour (index 4) is
// the bird's particle colour. Shadow groups come from art_animal_figures.cpp. Its
// colour tables: "bird" (sparrow, finch and thrush plumage), "bird_pattern" (bright
// birds of the birds pattern) and "bird_attack" (dark hunters with red beaks).
#include "art_common.h"
#include "art_creature_colors.h"
#include "datagen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace datagen::art;

constexpr float kPi = 3.14159265f;
constexpr int kSize = 128;          // pixels, square
constexpr float kCentreX = 64.0f;
constexpr float kAnchorY = 64.0f;   // the bird's place: between its shoulders
constexpr int kFlapFrames = 8;
constexpr int kGlideFrames = 4;
constexpr int kTakeoffFrames = 14;
constexpr int kLookFrames = 8;
constexpr int kPaletteColumns = 6;
constexpr int kPaletteRows = 4;

const Style kBody{palette::kLight, palette::kInk, 2.0f, 0.22f};
const Style kWing{palette::kLight, palette::kInk, 2.0f, 0.3f};
const Style kFeather{palette::kMid, palette::kClear, 0.0f, 0.1f};
const Style kHead{palette::kLight, palette::kInk, 1.8f, 0.2f};
const Style kBeak{palette::kWhite, palette::kInk, 1.2f, 0.0f};
const Style kEye{palette::kWhite, palette::kClear, 0.0f, 0.0f};

// One pose; lengths in pixels, angles in radians.
struct Pose {
    float span = 0.0f;      // half wingspan seen from above: 0 folded, 56 spread
    float sweep = 0.0f;     // wing tips swept back by this share of the span
    float headTurn = 0.0f;  // radians, positive to the bird's left
    float crouch = 0.0f;    // 0 standing, 1 pressed down (a little wider and shorter)
    float tailSpread = 0.3f;
    float lift = 1.0f;      // nearer the camera in the air
};

Vec2 at(const Pose& pose, float x, float y)
{
    return {kCentreX + x * pose.lift, kAnchorY + y * pose.lift};
}

float sized(const Pose& pose, float v)
{
    return v * pose.lift;
}

struct Layers {
    Canvas body{kSize, kSize};
    Canvas wings{kSize, kSize};
    Canvas head{kSize, kSize};
    Canvas face{kSize, kSize};
};

void drawBird(const Pose& pose, Layers& out)
{
    const float width = 9.0f + 2.0f * pose.crouch;
    const float length = 15.0f - 2.0f * pose.crouch;
    // The tail: a fan of three feathers behind the body.
    for (int i = -1; i <= 1; ++i) {
        const Vec2 root = at(pose, 0.0f, length * 0.6f);
        const Vec2 tip = root + rotate(Vec2{0.0f, 1.0f}, static_cast<float>(i) * pose.tailSpread) * sized(pose, 17.0f);
        out.body.draw(leaf(root, tip, sized(pose, 8.0f)), kBody);
    }
    out.body.draw(ellipse(at(pose, 0.0f, 2.0f), sized(pose, width), sized(pose, length)), kBody);
    // Wings: folded along the back, or spread as an arm and a hand with feathers.
    for (float side : {-1.0f, 1.0f}) {
        if (pose.span < 6.0f) {
            const Vec2 shoulder = at(pose, side * (width - 3.0f), -4.0f);
            const Vec2 tip = at(pose, side * (width - 5.0f), length + 8.0f);
            out.wings.draw(leaf(shoulder, tip, sized(pose, 9.0f)), kWing);
            continue;
        }
        const Vec2 shoulder = at(pose, side * (width - 2.0f), -3.0f);
        const Vec2 wrist = at(pose, side * (width + pose.span * 0.5f), -5.0f + pose.sweep * pose.span * 0.2f);
        const Vec2 tip = at(pose, side * (width + pose.span), 4.0f + pose.sweep * pose.span);
        const Shape arm = capsule(shoulder, wrist, sized(pose, 7.5f));
        const Shape hand = leaf(wrist - (tip - wrist) * 0.15f, tip, sized(pose, 15.0f));
        out.wings.draw(unite(arm, hand), kWing);
        // Three flight feathers along the trailing edge.
        for (int f = 1; f <= 3; ++f) {
            const float t = static_cast<float>(f) / 4.0f;
            const Vec2 base = wrist + (tip - wrist) * (t * 0.8f);
            out.wings.draw(leaf(base, base + Vec2{side * 2.0f, sized(pose, 9.0f)}, sized(pose, 4.0f)), kFeather);
        }
    }
    // The head turns about the neck; beak and eyes go with it.
    const Vec2 neck = at(pose, 0.0f, -length + 4.0f);
    const Vec2 forward = rotate(Vec2{0.0f, -1.0f}, -pose.headTurn);
    const Vec2 headCentre = neck + forward * sized(pose, 4.0f);
    out.head.draw(circle(headCentre, sized(pose, 7.5f)), kHead);
    const Vec2 beakBase = headCentre + forward * sized(pose, 6.0f);
    out.face.draw(leaf(beakBase, beakBase + forward * sized(pose, 7.0f), sized(pose, 5.0f)), kBeak);
    const Vec2 across{-forward.y, forward.x};
    for (float side : {-1.0f, 1.0f})
        out.face.draw(circle(headCentre + across * (side * sized(pose, 4.5f)) + forward * sized(pose, 2.0f),
                          sized(pose, 1.8f)),
            kEye);
}

// The beat: wings high and forward (0), the down-stroke (1 to 3), low and swept
// (4), brought up again (5 to 7).
Pose flapPose(int frame)
{
    const float phase = 2.0f * kPi * static_cast<float>(frame) / kFlapFrames;
    Pose pose;
    // Seen from above the wings look widest in the middle of the stroke.
    pose.span = 30.0f + 24.0f * std::fabs(std::sin(phase + 0.6f));
    pose.sweep = 0.25f + 0.25f * std::cos(phase);
    pose.tailSpread = 0.35f;
    pose.lift = 1.0f + 0.04f * std::sin(phase);
    return pose;
}

Pose glidePose(int frame)
{
    Pose pose;
    pose.span = 55.0f - 2.0f * static_cast<float>(frame % 2);
    pose.sweep = 0.15f + 0.03f * std::sin(2.0f * kPi * static_cast<float>(frame) / kGlideFrames);
    pose.tailSpread = 0.45f;
    pose.lift = 1.05f;
    return pose;
}

// Crouch (0 to 2), wings opening (3, 4), three beats gaining height (5 to 13);
// frames 5, 9 and 12 carry the beat sound.
Pose takeoffPose(int frame)
{
    Pose pose;
    if (frame < 3) {
        pose.crouch = static_cast<float>(frame) / 2.0f;
        pose.span = 0.0f;
        return pose;
    }
    if (frame < 5) {
        pose.crouch = 1.0f - 0.5f * static_cast<float>(frame - 2);
        pose.span = 16.0f * static_cast<float>(frame - 2);
        pose.sweep = 0.6f;
        return pose;
    }
    Pose beat = flapPose((frame - 5) * 8 / 3 % kFlapFrames);
    beat.lift = 1.0f + 0.08f * static_cast<float>(frame - 5) / 8.0f;
    return beat;
}

Pose lookPose(int frame, float side)
{
    Pose pose;
    const float t = static_cast<float>(frame) / static_cast<float>(kLookFrames - 1);
    const float ease = t * t * (3.0f - 2.0f * t);
    pose.headTurn = side * 1.1f * ease;
    pose.tailSpread = 0.2f + 0.1f * ease;
    return pose;
}

Pose lookLeftPose(int frame)
{
    return lookPose(frame, 1.0f);
}

Pose lookRightPose(int frame)
{
    return lookPose(frame, -1.0f);
}

void writeGroup(const std::filesystem::path& folder, int frames, const char* frameTime, int loop, Pose (*poseOf)(int))
{
    std::vector<Canvas> body, wings, head, face;
    for (int f = 0; f < frames; ++f) {
        Layers layers;
        drawBird(poseOf(f), layers);
        body.push_back(std::move(layers.body));
        wings.push_back(std::move(layers.wings));
        head.push_back(std::move(layers.head));
        face.push_back(std::move(layers.face));
    }
    const MetadataLines group{{"image_layer", "static"},
        {"anchor_pos_x", number(kCentreX)},
        {"anchor_pos_y", number(kAnchorY)},
        {"frame_time", frameTime},
        {"loop", std::to_string(loop)}};
    writeAnimationGroup(folder, group,
        {{"a_body", std::move(body), {{"offset_z", "6"}}},
            {"b_wings", std::move(wings), {{"offset_z", "10"}}},
            {"c_head", std::move(head), {{"offset_z", "12"}}},
            {"d_face", std::move(face), {{"offset_z", "14"}}}});
}

void generateBird(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path folder = dataRoot / "animations" / "bird";
    writeGroup(folder / "flap", kFlapFrames, "0.05", 1, flapPose);
    writeGroup(folder / "flyidle", kGlideFrames, "0.2", 1, glidePose);
    writeGroup(folder / "takeoff", kTakeoffFrames, "0.045", 0, takeoffPose);
    writeGroup(folder / "groundlookleft", kLookFrames, "0.06", 0, lookLeftPose);
    writeGroup(folder / "groundlookright", kLookFrames, "0.06", 0, lookRightPose);
}

// [SECTION] Colour tables

// Plumage: body, wings, head, beak and eyes, particle colour, a shade.
using Plumage = std::array<Rgba, kPaletteColumns>;

constexpr std::array<Plumage, kPaletteRows> kPlainBirds{{
    {{{168, 132, 96, 255}, {122, 92, 66, 255}, {150, 108, 80, 255}, {60, 44, 40, 255}, {206, 186, 150, 255},
        {96, 72, 54, 255}}}, // sparrow
    {{{210, 180, 90, 255}, {90, 96, 60, 255}, {190, 70, 56, 255}, {236, 210, 170, 255}, {236, 220, 140, 255},
        {120, 110, 60, 255}}}, // finch
    {{{196, 176, 150, 255}, {130, 110, 88, 255}, {110, 96, 84, 255}, {240, 200, 90, 255}, {220, 206, 184, 255},
        {100, 86, 70, 255}}}, // thrush
    {{{120, 140, 170, 255}, {70, 84, 120, 255}, {90, 110, 150, 255}, {40, 36, 44, 255}, {170, 190, 220, 255},
        {60, 70, 96, 255}}}, // jay-blue
}};

constexpr std::array<Plumage, kPaletteRows> kPatternBirds{{
    {{{250, 214, 92, 255}, {236, 140, 60, 255}, {250, 234, 160, 255}, {60, 40, 40, 255}, {255, 236, 140, 255},
        {200, 150, 60, 255}}},
    {{{120, 210, 220, 255}, {60, 150, 190, 255}, {200, 240, 240, 255}, {40, 40, 60, 255}, {170, 240, 250, 255},
        {50, 120, 150, 255}}},
    {{{240, 150, 180, 255}, {200, 90, 140, 255}, {250, 210, 224, 255}, {60, 36, 50, 255}, {255, 190, 210, 255},
        {160, 70, 110, 255}}},
    {{{170, 230, 130, 255}, {90, 170, 80, 255}, {220, 250, 190, 255}, {44, 50, 36, 255}, {200, 250, 170, 255},
        {70, 130, 60, 255}}},
}};

constexpr std::array<Plumage, kPaletteRows> kHunters{{
    {{{70, 60, 66, 255}, {40, 34, 40, 255}, {90, 80, 84, 255}, {220, 60, 40, 255}, {60, 50, 56, 255},
        {30, 26, 30, 255}}},
    {{{86, 70, 60, 255}, {50, 40, 36, 255}, {110, 90, 74, 255}, {230, 90, 40, 255}, {80, 66, 56, 255},
        {40, 32, 28, 255}}},
    {{{60, 64, 80, 255}, {34, 36, 50, 255}, {84, 88, 104, 255}, {210, 50, 60, 255}, {56, 60, 76, 255},
        {26, 28, 38, 255}}},
    {{{76, 76, 70, 255}, {44, 44, 40, 255}, {100, 100, 92, 255}, {240, 110, 40, 255}, {70, 70, 64, 255},
        {34, 34, 30, 255}}},
}};

// On the dark cave ground the plumage is lifted so the birds still read.
Rgba liftForScheme(const std::string& scheme, Rgba c, float factor)
{
    if (scheme != "cave_dark")
        return c;
    auto up = [factor](uint8_t v) {
        return static_cast<uint8_t>(std::min(255.0f, static_cast<float>(v) * factor + 14.0f));
    };
    return {up(c.r), up(c.g), up(c.b), c.a};
}

Rgba birdColor(const std::string& scheme, int column, int row)
{
    return liftForScheme(scheme, kPlainBirds[static_cast<size_t>(row)][static_cast<size_t>(column)], 1.3f);
}

Rgba patternBirdColor(const std::string& scheme, int column, int row)
{
    return liftForScheme(scheme, kPatternBirds[static_cast<size_t>(row)][static_cast<size_t>(column)], 1.15f);
}

Rgba hunterColor(const std::string& scheme, int column, int row)
{
    return liftForScheme(scheme, kHunters[static_cast<size_t>(row)][static_cast<size_t>(column)], 1.6f);
}

const CreatureColorRegistration kBirdTable{{"bird", 46, 12, kPaletteColumns, kPaletteRows, birdColor}};
const CreatureColorRegistration kPatternBirdTable{
    {"bird_pattern", 46, 16, kPaletteColumns, kPaletteRows, patternBirdColor}};
const CreatureColorRegistration kHunterTable{{"bird_attack", 46, 20, kPaletteColumns, kPaletteRows, hunterColor}};

} // namespace

VELDRUNE_DATAGEN("bird", generateBird);

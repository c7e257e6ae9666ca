// The rabbit seen from above, facing the top of its pictures (one pixel one world
// unit): the hop ("walk", six frames; frame 4 is the landing the game counts hops by)
// and the sitting up with which it greets ("sit", sixteen frames played once, about
// 2.4 s, then held). Both groups sit beside the shadow groups of art_figure_meshes.cpp
// and match them frame for frame. Four layers, drawn in light greys for the palette
// row to tint: 0 the fur (body, head, feet), 1 the light tail and muzzle, 2 the ears,
// 3 the eyes and nose; the row's fifth colour (index 4) is the rabbit's particle
// colour. The body bends at the neck between the group's two anchor rows, so the
// sitting rabbit's sway shows. Its colour tables, "rabbit" (brown, sandy and grey
// coats) and "rabbit_black", are picked per scheme to stand off the ground.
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
constexpr int kSize = 96;            // pixels, square
constexpr float kCentreX = 48.0f;
constexpr float kAnchorY = 46.0f;    // the rabbit's place: its shoulders
constexpr float kAnchorY2 = 66.0f;   // the rump: the body bends between the two rows
constexpr int kWalkFrames = 6;
constexpr int kLandingFrame = 4;
constexpr int kSitFrames = 16;       // as many as the sit shadow
constexpr int kSitUpFrames = 4;
constexpr int kPaletteColumns = 6;
constexpr int kPaletteRows = 4;
constexpr double kRabbitBossScale = 2.5; // the rabbit boss's drawing scale

const Style kFur{palette::kLight, palette::kInk, 2.2f, 0.24f};
const Style kLightFur{palette::kWhite, palette::kInk, 1.8f, 0.12f};
const Style kEar{palette::kLight, palette::kInk, 1.8f, 0.2f};
const Style kEarInner{palette::kMid, palette::kClear, 0.0f, 0.1f};
const Style kDark{palette::kWhite, palette::kClear, 0.0f, 0.0f};

// One pose, in pixels from the anchor column and the picture's top; angles in radians.
struct Pose {
    float bodyY = 56.0f;       // centre of the body
    float bodyLength = 19.0f;  // half length
    float bodyWidth = 13.0f;   // half width
    float haunch = 0.0f;       // extra width at the rump (sitting)
    float headY = 33.0f;
    float headRadius = 9.5f;
    float earLength = 20.0f;   // as seen from above: long lying back, short standing up
    float earSpread = 0.42f;   // radians off straight back
    float earFlick = 0.0f;     // the right ear folds back by this share
    float frontPaws = -1.0f;   // forward reach of the front paws (below 0: tucked away)
    float hindFeet = 0.0f;     // backward reach of the hind feet
    float scale = 1.0f;        // nearer the camera in the air
};

Vec2 at(const Pose& pose, float x, float y)
{
    // Scaled about the body's centre, so the figure grows in place.
    return {kCentreX + x * pose.scale, pose.bodyY + (y - pose.bodyY) * pose.scale};
}

float sized(const Pose& pose, float v)
{
    return v * pose.scale;
}

// The hop: gathered (0), pushing off (1), stretched in the air (2), reaching (3),
// the front paws down (4, the landing), the hind feet coming forward (5).
Pose hopPose(int frame)
{
    struct Key {
        float stretch, scale, frontPaws, hindFeet;
    };
    constexpr std::array<Key, kWalkFrames> kKeys{{
        {0.86f, 1.0f, -1.0f, 0.0f},
        {1.08f, 1.04f, -1.0f, 8.0f},
        {1.22f, 1.09f, -1.0f, 13.0f},
        {1.12f, 1.06f, 6.0f, 9.0f},
        {0.96f, 1.0f, 9.0f, 3.0f},
        {0.84f, 1.0f, 4.0f, -4.0f},
    }};
    const Key& k = kKeys[static_cast<size_t>(frame)];
    Pose pose;
    pose.bodyLength = 19.0f * k.stretch;
    pose.bodyWidth = 13.0f / std::sqrt(k.stretch);
    pose.headY = pose.bodyY - pose.bodyLength - 5.0f;
    pose.earLength = 25.0f + 10.0f * (k.stretch - 0.84f); // the ears stream back in the air
    pose.earSpread = 0.62f - 0.4f * (k.stretch - 0.84f);
    pose.frontPaws = k.frontPaws;
    pose.hindFeet = k.hindFeet;
    pose.scale = k.scale;
    return pose;
}

// Sitting up from the hop's gathered pose, then breathing; the right ear flicks on
// three frames.
Pose sitPose(int frame)
{
    const float rise = std::min(static_cast<float>(frame) / kSitUpFrames, 1.0f);
    const float settle = rise * rise * (3.0f - 2.0f * rise);
    const Pose start = hopPose(0);
    Pose pose = start;
    auto toward = [settle](float a, float b) { return a + (b - a) * settle; };
    pose.bodyLength = toward(start.bodyLength, 13.5f);
    pose.bodyWidth = toward(start.bodyWidth, 12.0f);
    pose.haunch = toward(0.0f, 4.0f);
    pose.bodyY = toward(start.bodyY, 58.0f);
    pose.headY = toward(start.headY, 40.0f);
    pose.headRadius = toward(9.5f, 10.5f);
    pose.earLength = toward(start.earLength, 15.0f); // upright ears look short from above
    pose.earSpread = toward(start.earSpread, 0.9f);
    pose.scale = toward(1.0f, 1.06f);
    const int idle = std::max(frame - kSitUpFrames, 0);
    const float breath = 1.0f + 0.05f * std::sin(2.0f * kPi * static_cast<float>(idle) / 5.0f);
    pose.bodyWidth *= breath;
    pose.earFlick = (idle == 4 || idle == 5 || idle == 9) ? 1.0f : 0.0f;
    return pose;
}

struct Layers {
    Canvas fur{kSize, kSize};
    Canvas light{kSize, kSize};
    Canvas ears{kSize, kSize};
    Canvas face{kSize, kSize};
};

void drawRabbit(const Pose& pose, Layers& out)
{
    // Feet first, so the body lies over them.
    if (pose.hindFeet > -10.0f) {
        for (float side : {-1.0f, 1.0f}) {
            const Vec2 heel = at(pose, side * (pose.bodyWidth + pose.haunch - 3.0f), pose.bodyY + pose.bodyLength * 0.55f);
            const Vec2 toe = heel + Vec2{side * 1.5f, sized(pose, 6.0f + pose.hindFeet)};
            out.fur.draw(capsule(heel, toe, sized(pose, 3.6f)), kFur);
        }
    }
    if (pose.frontPaws > 0.0f) {
        for (float side : {-1.0f, 1.0f}) {
            const Vec2 wrist = at(pose, side * 5.0f, pose.headY + 4.0f);
            out.fur.draw(capsule(wrist, wrist - Vec2{0.0f, sized(pose, pose.frontPaws)}, sized(pose, 2.6f)), kFur);
        }
    }
    // The body: an egg, wider at the rump when sitting.
    const Shape body = unite(ellipse(at(pose, 0.0f, pose.bodyY), sized(pose, pose.bodyWidth), sized(pose, pose.bodyLength)),
        ellipse(at(pose, 0.0f, pose.bodyY + pose.bodyLength * 0.35f), sized(pose, pose.bodyWidth + pose.haunch),
            sized(pose, pose.bodyLength * 0.62f)));
    const Shape head = ellipse(at(pose, 0.0f, pose.headY), sized(pose, pose.headRadius * 0.92f),
        sized(pose, pose.headRadius * 1.1f));
    out.fur.draw(unite(body, head), kFur);
    // The light tail at the rump and the muzzle.
    out.light.draw(circle(at(pose, 0.0f, pose.bodyY + pose.bodyLength + 1.5f), sized(pose, 4.8f)), kLightFur);
    out.light.draw(ellipse(at(pose, 0.0f, pose.headY - pose.headRadius * 0.72f), sized(pose, 4.2f), sized(pose, 3.2f)),
        kLightFur);
    // Ears from the back of the head, lying back and out.
    for (float side : {-1.0f, 1.0f}) {
        const Vec2 root = at(pose, side * 4.5f, pose.headY + pose.headRadius * 0.2f);
        float spread = pose.earSpread;
        float length = pose.earLength;
        if (side > 0.0f && pose.earFlick > 0.0f) {
            spread += 0.5f * pose.earFlick;
            length *= 1.0f - 0.3f * pose.earFlick;
        }
        const Vec2 back = rotate(Vec2{0.0f, 1.0f}, -side * spread);
        const Vec2 tip = root + back * sized(pose, length);
        out.ears.draw(leaf(root, tip, sized(pose, 9.5f)), kEar);
        out.ears.draw(leaf(root + back * sized(pose, 4.0f), tip - back * sized(pose, 4.0f), sized(pose, 4.0f)),
            kEarInner);
    }
    // Eyes at the sides of the head and the nose at its front.
    for (float side : {-1.0f, 1.0f})
        out.face.draw(circle(at(pose, side * pose.headRadius * 0.72f, pose.headY - 1.5f), sized(pose, 2.5f)), kDark);
    out.face.draw(circle(at(pose, 0.0f, pose.headY - pose.headRadius * 1.05f), sized(pose, 1.5f)), kDark);
}

// scale: the drawing scale of every layer ("scale2d"), 1 for the rabbit itself.
void writeGroup(const std::filesystem::path& folder, int frames, const char* frameTime, int loop, Pose (*poseOf)(int),
    double scale = 1.0)
{
    std::vector<Canvas> fur, light, ears, face;
    for (int f = 0; f < frames; ++f) {
        Layers layers;
        drawRabbit(poseOf(f), layers);
        fur.push_back(std::move(layers.fur));
        light.push_back(std::move(layers.light));
        ears.push_back(std::move(layers.ears));
        face.push_back(std::move(layers.face));
    }
    const MetadataLines group{{"image_layer", "static"},
        {"anchor_pos_x", number(kCentreX)},
        {"anchor_pos_y", number(kAnchorY)},
        {"anchor_pos_y2", number(kAnchorY2)},
        {"frame_time", frameTime},
        {"loop", std::to_string(loop)}};
    // Each layer a little above the last, all above the ground the rabbit sits on.
    auto part = [scale](double height) {
        MetadataLines keys{{"offset_z", number(height * scale)}, {"allow_bend", "1"}};
        if (scale != 1.0)
            keys.push_back({"scale2d", number(scale)});
        return keys;
    };
    writeAnimationGroup(folder, group,
        {{"a_fur", std::move(fur), part(16)}, {"b_light", std::move(light), part(20)},
            {"c_ears", std::move(ears), part(30)}, {"d_face", std::move(face), part(26)}});
}

void generateRabbit(const std::filesystem::path& dataRoot)
{
    static_assert(kLandingFrame < kWalkFrames, "the landing frame lies in the hop");
    const std::filesystem::path folder = dataRoot / "animations" / "rabbit";
    writeGroup(folder / "walk", kWalkFrames, "0.07", 1, hopPose);
    writeGroup(folder / "sit", kSitFrames, "0.15", 0, sitPose);
    // The rabbit boss hops as a rabbit two and a half times as large, a little slower.
    writeGroup(dataRoot / "animations" / "rabbitboss" / "walk", kWalkFrames, "0.09", 1, hopPose, kRabbitBossScale);
}

// [SECTION] Colour tables

// Coats: fur, light (tail, muzzle), ears, eyes and nose, particle colour, a shade.
using Coat = std::array<Rgba, kPaletteColumns>;

constexpr std::array<Coat, kPaletteRows> kCoats{{
    {{{150, 112, 78, 255}, {246, 238, 222, 255}, {176, 132, 100, 255}, {40, 30, 30, 255}, {196, 170, 140, 255},
        {112, 84, 60, 255}}}, // brown
    {{{196, 160, 110, 255}, {252, 246, 230, 255}, {214, 170, 130, 255}, {50, 36, 30, 255}, {226, 204, 164, 255},
        {156, 124, 84, 255}}}, // sandy
    {{{150, 146, 142, 255}, {244, 244, 240, 255}, {176, 160, 160, 255}, {34, 32, 38, 255}, {200, 196, 190, 255},
        {110, 106, 104, 255}}}, // grey
    {{{122, 96, 80, 255}, {236, 226, 210, 255}, {150, 110, 96, 255}, {30, 24, 26, 255}, {184, 164, 144, 255},
        {92, 72, 60, 255}}}, // dark brown
}};

constexpr std::array<Coat, kPaletteRows> kBlackCoats{{
    {{{44, 40, 48, 255}, {120, 114, 124, 255}, {64, 56, 66, 255}, {230, 210, 120, 255}, {90, 84, 96, 255},
        {28, 26, 32, 255}}},
    {{{36, 34, 42, 255}, {200, 196, 204, 255}, {58, 50, 60, 255}, {236, 200, 110, 255}, {84, 80, 92, 255},
        {22, 20, 26, 255}}},
    {{{52, 46, 50, 255}, {110, 100, 104, 255}, {74, 60, 64, 255}, {220, 190, 120, 255}, {96, 88, 92, 255},
        {34, 30, 34, 255}}},
    {{{40, 40, 52, 255}, {128, 128, 150, 255}, {62, 62, 78, 255}, {226, 214, 140, 255}, {88, 88, 104, 255},
        {26, 26, 34, 255}}},
}};

// On the dark cave ground the coats are lifted so the rabbits still read; a black
// rabbit there gets a pale rim (its light layer) instead.
Rgba liftForScheme(const std::string& scheme, Rgba c, bool black)
{
    if (scheme != "cave_dark")
        return c;
    const float f = black ? 1.5f : 1.3f;
    auto up = [f](uint8_t v) { return static_cast<uint8_t>(std::min(255.0f, static_cast<float>(v) * f + 12.0f)); };
    return {up(c.r), up(c.g), up(c.b), c.a};
}

Rgba rabbitColor(const std::string& scheme, int column, int row)
{
    return liftForScheme(scheme, kCoats[static_cast<size_t>(row)][static_cast<size_t>(column)], false);
}

Rgba blackRabbitColor(const std::string& scheme, int column, int row)
{
    return liftForScheme(scheme, kBlackCoats[static_cast<size_t>(row)][static_cast<size_t>(column)], true);
}

// The rabbit boss: a pale coat with dusky ears, its particle colour a warm cream.
constexpr std::array<Coat, kPaletteRows> kBossCoats{{
    {{{214, 206, 188, 255}, {252, 250, 242, 255}, {120, 96, 104, 255}, {36, 28, 34, 255}, {184, 180, 164, 255},
        {170, 160, 140, 255}}},
    {{{200, 196, 184, 255}, {248, 248, 244, 255}, {110, 100, 118, 255}, {30, 28, 36, 255}, {190, 184, 160, 255},
        {160, 154, 140, 255}}},
    {{{226, 214, 190, 255}, {255, 252, 240, 255}, {136, 104, 100, 255}, {40, 30, 30, 255}, {196, 186, 160, 255},
        {180, 166, 140, 255}}},
    {{{190, 186, 180, 255}, {246, 246, 246, 255}, {100, 94, 110, 255}, {28, 28, 34, 255}, {176, 176, 168, 255},
        {150, 146, 140, 255}}},
}};

Rgba bossRabbitColor(const std::string& scheme, int column, int row)
{
    return liftForScheme(scheme, kBossCoats[static_cast<size_t>(row)][static_cast<size_t>(column)], false);
}

const CreatureColorRegistration kRabbitTable{{"rabbit", 58, 24, kPaletteColumns, kPaletteRows, rabbitColor}};
const CreatureColorRegistration kBlackRabbitTable{
    {"rabbit_black", 58, 28, kPaletteColumns, kPaletteRows, blackRabbitColor}};
const CreatureColorRegistration kBossRabbitTable{
    {"rabbitboss", 40, 12, kPaletteColumns, kPaletteRows, bossRabbitColor}};

} // namespace

VELDRUNE_DATAGEN("rabbit", generateRabbit);

// The sheep seen from above: three animation groups under data/animations/sheep/ (the
// trot, the swelling of a sheep that stood in water, and grazing), the shadow groups
// of the bloat and the eat beside them ("<name>shadow"; the trot's shadow is the
// figure the ending shows, made by art_animal_figures.cpp), and the sheep's colour
// table. The figure faces the top of the picture like the avatar's and is drawn in
// white and greys with ink outlines, so that the palette row colours its parts: part 0
// the wool, part 1 the legs, part 2 the head. The body bends between the shoulders
// (the sheep's position, the group's anchor) and the tail (anchor_pos_y2); one pixel
// is one world unit, so a grown sheep is about 60 wide and 120 long on screen, as
// broad as the avatar's cloak is tall. The eat group plays forward and back once and
// takes its bite on frame 5; the bloat group holds its last frame, the fully swollen
// sheep the avatar can bounce off.
#include "art_common.h"
#include "art_figure_meshes.h"
#include "art_creature_colors.h"
#include "datagen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace datagen::art;

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831853f;
constexpr int kWidth = 128;          // pixels
constexpr int kHeight = 176;
constexpr float kAnchorX = 64.0f;    // the sheep's position: its shoulders
constexpr float kAnchorY = 60.0f;
constexpr float kTailRow = 150.0f;   // the bent body ends here
constexpr int kTrotFrames = 8;
constexpr int kBloatFrames = 8;
constexpr int kEatFrames = 8;

// Heights of the parts above the ground (the sprite's depth offsets).
constexpr const char* kLegHeight = "20";
constexpr const char* kWoolHeight = "60";
constexpr const char* kHeadHeight = "72";

const Style kWoolStyle{palette::kWhite, palette::kInk, 3.0f, 0.22f};
const Style kCurlStyle{palette::kLight, palette::kInk, 1.4f, 0.1f};
const Style kLegStyle{palette::kWhite, palette::kInk, 2.4f, 0.2f};
const Style kHeadStyle{palette::kWhite, palette::kInk, 2.8f, 0.25f};

struct Frame {
    Canvas wool{kWidth, kHeight};
    Canvas legs{kWidth, kHeight};
    Canvas head{kWidth, kHeight};
};

// One pose: stride of the diagonal leg pairs, the wool's bob, the head's reach
// forward and down (grazing), the chewing.
struct Pose {
    float stride = 0.0f;  // forward offset of the left fore and right hind leg
    float bob = 0.0f;     // the wool's swell
    float reach = 0.0f;   // pixels the head moves forward
    float dip = 1.0f;     // the head's size (smaller when lowered to the grass)
    float chew = 0.0f;    // the muzzle's sideways shift
};

Frame drawSheep(const Pose& pose)
{
    Frame frame;
    // Legs: the hooves show at the four corners of the wool.
    const float s = pose.stride;
    const Vec2 hooves[] = {{kAnchorX - 20.0f, 70.0f - s}, {kAnchorX + 20.0f, 70.0f + s},
                           {kAnchorX - 20.0f, 134.0f + s}, {kAnchorX + 20.0f, 134.0f - s}};
    for (const Vec2& hoof : hooves)
        frame.legs.draw(ellipse(hoof, 6.5f, 9.0f), kLegStyle);
    // Wool: a lumpy oval from the shoulders to the tail, with curls on it.
    const Vec2 body{kAnchorX, 102.0f};
    frame.wool.draw(blob(body, 40.0f + pose.bob, 0.08f, 9, 0.4f), kWoolStyle);
    frame.wool.draw(ellipse({kAnchorX, 146.0f}, 9.0f, 7.0f), kWoolStyle); // tail
    ArtRandom curls(0x5eed);
    for (int i = 0; i < 9; ++i) {
        const float a = curls.range(0.0f, kTwoPi);
        const float r = curls.range(10.0f, 32.0f);
        frame.wool.draw(circle(body + Vec2{r * std::cos(a) * 0.75f, r * std::sin(a) * 1.1f}, curls.range(5.0f, 8.0f)),
                        kCurlStyle);
    }
    // Head: a long face with ears, reaching ahead of the shoulders.
    const Vec2 head{kAnchorX + pose.chew, 38.0f - pose.reach};
    const float k = pose.dip;
    frame.head.draw(ellipse(head + Vec2{-15.0f * k, 8.0f}, 9.0f * k, 4.5f * k, -0.5f), kHeadStyle);
    frame.head.draw(ellipse(head + Vec2{15.0f * k, 8.0f}, 9.0f * k, 4.5f * k, 0.5f), kHeadStyle);
    frame.head.draw(ellipse(head, 11.0f * k, 17.0f * k), kHeadStyle);
    frame.head.fill(ellipse(head + Vec2{0.0f, -11.0f * k}, 5.0f * k, 3.0f * k), palette::kMid); // the muzzle
    frame.head.draw(blob(head + Vec2{0.0f, 11.0f * k}, 8.5f * k, 0.15f, 5, 0.0f), kCurlStyle);  // the forelock
    return frame;
}

float phaseOf(int frame, int frames)
{
    return kTwoPi * static_cast<float>(frame) / static_cast<float>(frames);
}

Pose trotPose(int frame)
{
    Pose pose;
    const float p = phaseOf(frame, kTrotFrames);
    pose.stride = 9.0f * std::sin(p);
    pose.bob = 1.5f * std::cos(2.0f * p);
    pose.reach = 1.5f * std::cos(2.0f * p);
    return pose;
}

// Lowers the head to the grass, bites on frame 5 and chews; played forward and back.
Pose eatPose(int frame)
{
    Pose pose;
    const float t = static_cast<float>(frame) / static_cast<float>(kEatFrames - 1);
    pose.reach = 12.0f * std::sin(0.5f * kPi * std::min(1.0f, t * 1.6f));
    pose.dip = 1.0f - 0.18f * std::min(1.0f, t * 1.6f);
    pose.chew = frame >= 5 ? 2.5f * std::sin(kPi * static_cast<float>(frame - 5)) + (frame == 5 ? -2.5f : 0.0f) : 0.0f;
    return pose;
}

// The swelling wool drawn over the body: from the body's size to half again.
Canvas bloatWool(int frame)
{
    Canvas canvas(kWidth, kHeight);
    const float t = static_cast<float>(frame) / static_cast<float>(kBloatFrames - 1);
    const float r = 34.0f + 26.0f * t;
    const Vec2 body{kAnchorX, 102.0f - 4.0f * t};
    canvas.draw(blob(body, r, 0.06f + 0.04f * t, 11, 1.1f), kWoolStyle);
    ArtRandom curls(0xb10a7);
    for (int i = 0; i < 12; ++i) {
        const float a = curls.range(0.0f, kTwoPi);
        const float d = curls.range(0.2f, 0.75f) * r;
        canvas.draw(circle(body + Vec2{d * std::cos(a) * 0.85f, d * std::sin(a)}, curls.range(5.0f, 8.0f) * (1.0f + t)),
                    kCurlStyle);
    }
    return canvas;
}

// [SECTION] Shadow meshes

// The sheep as prisms (x forward, y to the left, from its position): four legs, the
// woolly body and the head; `swell` grows the body, `reach` and `dip` move the head.
Mesh shadowMesh(float swell, float reach, float dip)
{
    Mesh mesh;
    for (const Vec2 leg : {Vec2{-10.0f, 20.0f}, Vec2{-10.0f, -20.0f}, Vec2{-74.0f, 20.0f}, Vec2{-74.0f, -20.0f}})
        addPrism(mesh, ring(leg, 5.0f, 5.0f, 6), 0.0f, 40.0f);
    addPrism(mesh, ring({-42.0f, 0.0f}, 50.0f + swell, 36.0f + swell, 12), 36.0f, 76.0f + 0.5f * swell);
    const float headTop = 86.0f - 40.0f * dip;
    addPrism(mesh, ring({22.0f + reach, 0.0f}, 16.0f, 11.0f, 8), headTop - 22.0f, headTop);
    return mesh;
}

std::string frameFile(int frame)
{
    char name[16];
    std::snprintf(name, sizeof name, "%02d.som", frame);
    return name;
}

void writeShadow(const std::filesystem::path& folder, int frames, const std::vector<Mesh>& meshes)
{
    writeMetadata(folder / "anim.amf",
                  {{"anchor_pos_x", "0"}, {"anchor_pos_y", "0"}, {"anchor_pos_z", "0"}, {"scale3d", "1"}});
    for (int f = 0; f < frames; ++f)
        writeSom(folder / "export" / "body" / frameFile(f), meshes[static_cast<size_t>(f)]);
}

MetadataLines groupMetadata(const char* frameTime, const char* loop)
{
    return {{"image_layer", "main_char"},
            {"anchor_pos_x", number(kAnchorX)},
            {"anchor_pos_y", number(kAnchorY)},
            {"anchor_pos_y2", number(kTailRow)},
            {"frame_time", frameTime},
            {"loop", loop}};
}

void writeBody(const std::filesystem::path& folder, const std::vector<Frame>& frames, const char* frameTime,
               const char* loop)
{
    std::vector<Canvas> wool, legs, head;
    for (const Frame& frame : frames) {
        wool.push_back(frame.wool);
        legs.push_back(frame.legs);
        head.push_back(frame.head);
    }
    writeAnimationGroup(folder, groupMetadata(frameTime, loop),
                        {{"a_wool", std::move(wool), {{"offset_z", kWoolHeight}}},
                         {"b_legs", std::move(legs), {{"offset_z", kLegHeight}}},
                         {"c_head", std::move(head), {{"offset_z", kHeadHeight}, {"allow_bend", "0"}}}});
}

void generateSheep(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path sheep = dataRoot / "animations" / "sheep";

    std::vector<Frame> trot;
    for (int f = 0; f < kTrotFrames; ++f)
        trot.push_back(drawSheep(trotPose(f)));
    writeBody(sheep / "trot", trot, "0.08", "1");

    std::vector<Frame> eat;
    std::vector<Mesh> eatShadow;
    for (int f = 0; f < kEatFrames; ++f) {
        const Pose pose = eatPose(f);
        eat.push_back(drawSheep(pose));
        eatShadow.push_back(shadowMesh(0.0f, pose.reach, 1.0f - pose.dip));
    }
    writeBody(sheep / "eat", eat, "0.12", "3");
    writeShadow(sheep / "eatshadow", kEatFrames, eatShadow);

    std::vector<Canvas> bloat;
    std::vector<Mesh> bloatShadow;
    for (int f = 0; f < kBloatFrames; ++f) {
        bloat.push_back(bloatWool(f));
        bloatShadow.push_back(shadowMesh(26.0f * static_cast<float>(f) / (kBloatFrames - 1), 0.0f, 0.0f));
    }
    writeAnimationGroup(sheep / "bloat", groupMetadata("0.15", "0"),
                        {{"a_wool", std::move(bloat), {{"offset_z", kWoolHeight}}}});
    writeShadow(sheep / "bloatshadow", kBloatFrames, bloatShadow);
}

// [SECTION] Colours

// Palettes: 0 the wool, 1 the legs, 2 the face, 3 a wool shade, 4 a light, 5 the
// colour of the sheep's own particles (its swirl and bursts). Rows: white, cream,
// brown and black sheep. Each scheme keeps the wool off its ground: warm in the
// afternoon, cooler in the evening, lighter in caves.
Rgba sheepColor(const std::string& scheme, int column, int row)
{
    static constexpr Rgba kWool[4] = {{250, 248, 240, 255}, {240, 226, 196, 255}, {176, 140, 112, 255},
                                      {70, 62, 66, 255}};
    static constexpr Rgba kDark[4] = {{58, 50, 56, 255}, {74, 58, 50, 255}, {60, 44, 38, 255}, {34, 30, 34, 255}};
    static constexpr Rgba kFace[4] = {{84, 72, 78, 255}, {236, 220, 200, 255}, {92, 70, 58, 255}, {40, 36, 40, 255}};
    static constexpr Rgba kSparkle[4] = {{250, 236, 180, 255}, {255, 214, 150, 255}, {250, 200, 150, 255},
                                         {200, 190, 255, 255}};
    const int r = row < 0 ? 0 : row > 3 ? 3 : row;
    Rgba c{255, 255, 255, 255};
    switch (column) {
    case 0: c = kWool[r]; break;
    case 1: c = kDark[r]; break;
    case 2: c = kFace[r]; break;
    case 3: c = shadeBy(kWool[r], 0.8f); break;
    case 4: c = mix(kWool[r], Rgba{255, 255, 255, 255}, 0.5f); break;
    default: c = kSparkle[r]; break;
    }
    if (scheme == "evening_calm")
        c = mix(c, Rgba{200, 196, 236, 255}, 0.12f);
    else if (scheme == "cave_dark")
        c = mix(c, Rgba{255, 255, 255, 255}, column == 1 ? 0.35f : 0.15f);
    return c;
}

const CreatureColorRegistration kSheepColors{{"sheep", 52, 0, 6, 4, sheepColor}};

} // namespace

VELDRUNE_DATAGEN("sheep", generateSheep);

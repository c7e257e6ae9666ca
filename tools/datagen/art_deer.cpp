// The deer seen from above, male (antlers) and female: the trot cycle and the jump
// under data/animations/deermale/ and deerfemale/, each with its shadow group of low
// 3D meshes beside it ("trotshadow", "jumpshadow"); the deer's colour table
// ("deer.clr", one column per layer of the figure) in every colour scheme; and the
// talk bubble of the riding prompt (data/particles/talk/01). The figure faces the top
// of the picture; one pixel is one world unit. Its anchor is the shoulders (the
// deer's position) and its second anchor the rump, so that the game bends the body
// behind the neck. The parts are drawn white with ink outlines so that the palette
// row colours each: part 0 the legs, part 1 the body, part 2 neck and head, part 3
// the light patches (rump, muzzle) and the antlers. The trot has twelve frames with
// the diagonal leg pairs furthest apart (planted) on frames 3 and 9, where the game
// splashes in water and lets a grazing deer stop; the jump plays once.
#include "art_common.h"
#include "art_figure_meshes.h"
#include "art_palette_band.h"
#include "datagen.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace datagen::art;

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831853f;
constexpr int kWidth = 136;          // pixels
constexpr int kHeight = 208;
constexpr float kAnchorX = 68.0f;    // the shoulders: the deer's position
constexpr float kAnchorY = 84.0f;
constexpr float kAnchorY2 = 150.0f;  // the rump: the bent body's tail row
constexpr int kTrotFrames = 12;
constexpr int kJumpFrames = 10;
constexpr float kBarrelHalfWidth = 24.0f;  // pixels: the body at the ribs
constexpr float kWithersHalfWidth = 22.0f; // pixels: the body at the shoulders, under the saddle

// Heights of the parts above the ground (world units, the sprite's depth offset).
constexpr const char* kLegHeight = "45";
constexpr const char* kBodyHeight = "95";
constexpr const char* kHeadHeight = "120";
constexpr const char* kPatchHeight = "130";

const Style kLegStyle{palette::kWhite, palette::kInk, 2.6f, 0.25f};
const Style kBodyStyle{palette::kWhite, palette::kInk, 3.2f, 0.3f};
const Style kHeadStyle{palette::kWhite, palette::kInk, 2.8f, 0.22f};
const Style kPatchStyle{palette::kWhite, palette::kInk, 2.0f, 0.12f};

// One pose: leg reach forward (pixels, per leg: left fore, right fore, left hind,
// right hind), the figure's scale (nearer the camera when above 1) and the neck's
// reach forward.
struct Pose {
    std::array<float, 4> reach{};
    float scale = 1.0f;
    float neck = 1.0f;
    float legSpread = 1.0f; // legs stretched out sideways in the air
};

Vec2 at(const Pose& pose, Vec2 offset)
{
    return Vec2{kAnchorX, kAnchorY} + offset * pose.scale;
}

struct Frame {
    Canvas legs{kWidth, kHeight};
    Canvas body{kWidth, kHeight};
    Canvas head{kWidth, kHeight};
    Canvas patch{kWidth, kHeight};
};

Frame drawDeer(const Pose& pose, bool male)
{
    Frame frame;
    const float s = pose.scale;
    // Legs: hips at the shoulders and the haunches, hooves reaching forward or back.
    const Vec2 hips[4] = {{-15.0f, 6.0f}, {15.0f, 6.0f}, {-16.0f, 58.0f}, {16.0f, 58.0f}};
    for (int i = 0; i < 4; ++i) {
        const float side = hips[i].x < 0.0f ? -1.0f : 1.0f;
        const Vec2 hip = at(pose, hips[i]);
        const Vec2 hoof = at(pose, {hips[i].x + side * 11.0f * pose.legSpread, hips[i].y - pose.reach[static_cast<size_t>(i)]});
        frame.legs.draw(capsule(hip, hoof, 4.2f * s), kLegStyle);
        frame.legs.draw(ellipse(hoof, 4.0f * s, 4.8f * s), kLegStyle);
    }
    // The body: a long barrel from the shoulders to the rump, broad at the withers
    // and the ribs where a rider sits, so that its back shows on both sides of one.
    frame.body.draw(unite(ellipse(at(pose, {0.0f, 30.0f}), kBarrelHalfWidth * s, 44.0f * s),
                          ellipse(at(pose, {0.0f, 6.0f}), kWithersHalfWidth * s, 18.0f * s)),
                    kBodyStyle);
    frame.body.fill(capsule(at(pose, {0.0f, 4.0f}), at(pose, {0.0f, 56.0f}), 1.2f * s), palette::kMid); // the spine
    // Neck and head, reaching forward; ears at the back of the head.
    const Vec2 neckBase = at(pose, {0.0f, -2.0f});
    const Vec2 headCentre = at(pose, {0.0f, -36.0f * pose.neck});
    frame.head.draw(capsule(neckBase, headCentre, 8.5f * s), kHeadStyle);
    const float ear = male ? 1.0f : 1.25f;
    for (float side : {-1.0f, 1.0f}) {
        const Vec2 base = headCentre + Vec2{side * 6.0f * s, 4.0f * s};
        frame.head.draw(leaf(base, base + Vec2{side * 15.0f * ear * s, 5.0f * s}, 7.0f * ear * s), kHeadStyle);
    }
    frame.head.draw(leaf(headCentre + Vec2{0.0f, 8.0f * s}, headCentre + Vec2{0.0f, -22.0f * s}, 17.0f * s),
                    kHeadStyle);
    // Light patches: the white rump with its tail, the muzzle.
    frame.patch.draw(ellipse(at(pose, {0.0f, 68.0f}), 11.0f * s, 8.0f * s), kPatchStyle);
    frame.patch.draw(ellipse(at(pose, {0.0f, 76.0f}), 4.0f * s, 5.0f * s), kPatchStyle);
    frame.patch.draw(circle(headCentre + Vec2{0.0f, -19.0f * s}, 4.0f * s), kPatchStyle);
    if (male) {
        // Antlers: a beam sweeping out and back from each side of the head, three tines.
        for (float side : {-1.0f, 1.0f}) {
            const Vec2 root = headCentre + Vec2{side * 4.0f * s, 0.0f};
            const Vec2 bend = root + Vec2{side * 18.0f * s, -6.0f * s};
            const Vec2 tip = bend + Vec2{side * 14.0f * s, 14.0f * s};
            frame.patch.draw(capsule(root, bend, 2.4f * s), kPatchStyle);
            frame.patch.draw(capsule(bend, tip, 2.0f * s), kPatchStyle);
            frame.patch.draw(capsule(root + Vec2{side * 7.0f * s, -2.0f * s}, root + Vec2{side * 9.0f * s, -14.0f * s},
                                     1.6f * s),
                             kPatchStyle);
            frame.patch.draw(capsule(bend, bend + Vec2{side * 4.0f * s, -12.0f * s}, 1.6f * s), kPatchStyle);
            frame.patch.draw(capsule(bend + Vec2{side * 8.0f * s, 6.0f * s}, bend + Vec2{side * 16.0f * s, -2.0f * s},
                                     1.5f * s),
                             kPatchStyle);
        }
    }
    return frame;
}

// The trot: diagonal pairs together (left fore with right hind), furthest apart on
// frames 3 and 9; the head nods twice per cycle.
Pose trotPose(int frame)
{
    const float p = std::sin(kTwoPi * static_cast<float>(frame) / static_cast<float>(kTrotFrames));
    Pose pose;
    constexpr float kStride = 17.0f;
    pose.reach = {kStride * p, -kStride * p, -kStride * p, kStride * p};
    pose.neck = 1.0f + 0.04f * std::cos(2.0f * kTwoPi * static_cast<float>(frame) / static_cast<float>(kTrotFrames));
    return pose;
}

// The jump: crouch, spring with the forelegs tucked and the hind legs stretched back,
// fly (nearer the camera), reach down and land.
Pose jumpPose(int frame)
{
    const float t = static_cast<float>(frame) / static_cast<float>(kJumpFrames - 1);
    const float rise = std::sin(kPi * t);
    Pose pose;
    const float fore = 16.0f * rise;
    const float hind = -20.0f * rise;
    pose.reach = {fore, fore, hind, hind};
    pose.scale = 1.0f + 0.25f * rise;
    pose.neck = 1.0f + 0.1f * rise;
    pose.legSpread = 1.0f - 0.6f * rise;
    return pose;
}

// [SECTION] Shadow meshes

// The picture's offset (right, back) as the mesh's (forward, left).
Vec2 meshPoint(const Pose& pose, Vec2 offset)
{
    return {-offset.y * pose.scale, -offset.x * pose.scale};
}

// Stacked prisms under the picture's parts: legs, body, neck and head, antlers; lift
// raises the whole figure (the jump).
Mesh shadowMesh(const Pose& pose, bool male, float lift)
{
    Mesh mesh;
    const Vec2 hips[4] = {{-15.0f, 6.0f}, {15.0f, 6.0f}, {-16.0f, 58.0f}, {16.0f, 58.0f}};
    for (int i = 0; i < 4; ++i) {
        const Vec2 foot = meshPoint(pose, {hips[i].x, hips[i].y - 0.5f * pose.reach[static_cast<size_t>(i)]});
        addPrism(mesh, ring(foot, 4.0f, 4.0f, 6), lift, lift + 75.0f);
    }
    addPrism(mesh, ring(meshPoint(pose, {0.0f, 30.0f}), 40.0f * pose.scale, 20.0f * pose.scale, 12), lift + 70.0f,
             lift + 110.0f);
    addPrism(mesh, ring(meshPoint(pose, {0.0f, -20.0f * pose.neck}), 20.0f, 8.0f, 8), lift + 100.0f, lift + 125.0f);
    addPrism(mesh, ring(meshPoint(pose, {0.0f, -38.0f * pose.neck}), 13.0f, 9.0f, 8), lift + 112.0f, lift + 132.0f);
    if (male) {
        for (float side : {-1.0f, 1.0f})
            addPrism(mesh, ring(meshPoint(pose, {side * 18.0f, -36.0f}), 6.0f, 12.0f, 6), lift + 130.0f,
                     lift + 155.0f);
    }
    return mesh;
}

std::string frameFile(int frame, const char* extension)
{
    char name[16];
    std::snprintf(name, sizeof name, "%02d.%s", frame, extension);
    return name;
}

void writeGroup(const std::filesystem::path& folder, const std::string& name, int frames, const char* frameTime,
                const char* loop, bool male, Pose (*poseOf)(int), float liftHeight)
{
    std::vector<Canvas> legs, body, head, patch;
    for (int f = 0; f < frames; ++f) {
        Frame frame = drawDeer(poseOf(f), male);
        legs.push_back(std::move(frame.legs));
        body.push_back(std::move(frame.body));
        head.push_back(std::move(frame.head));
        patch.push_back(std::move(frame.patch));
    }
    const MetadataLines group{{"image_layer", "main_char"},
                              {"anchor_pos_x", number(kAnchorX)},
                              {"anchor_pos_y", number(kAnchorY)},
                              {"anchor_pos_y2", number(kAnchorY2)},
                              {"frame_time", frameTime},
                              {"loop", loop}};
    writeAnimationGroup(folder / name, group,
                        {{"a_legs", std::move(legs), {{"offset_z", kLegHeight}}},
                         {"b_body", std::move(body), {{"offset_z", kBodyHeight}}},
                         {"c_head", std::move(head), {{"offset_z", kHeadHeight}}},
                         {"d_patch", std::move(patch), {{"offset_z", kPatchHeight}}}});
    const std::filesystem::path shadow = folder / (name + "shadow");
    writeMetadata(shadow / "anim.amf",
                  {{"anchor_pos_x", "0"}, {"anchor_pos_y", "0"}, {"anchor_pos_z", "0"}, {"scale3d", "1"}});
    for (int f = 0; f < frames; ++f) {
        const float t = frames > 1 ? static_cast<float>(f) / static_cast<float>(frames - 1) : 0.0f;
        writeSom(shadow / "export" / "body" / frameFile(f, "som"),
                 shadowMesh(poseOf(f), male, liftHeight * std::sin(kPi * t)));
    }
}

void writeDeer(const std::filesystem::path& folder, bool male)
{
    writeGroup(folder, "trot", kTrotFrames, "0.0833", "1", male, trotPose, 0.0f);
    writeGroup(folder, "jump", kJumpFrames, "0.07", "0", male, jumpPose, 40.0f);
}

// [SECTION] The talk bubble

// A round bubble with a short tail that pops up, holds and fades; white, since the
// game colours it (the rider's colour for a reply, the deer's for the prompt).
std::vector<Canvas> talkBubble()
{
    constexpr int kSize = 64;
    constexpr int kFrames = 10;
    const Vec2 centre{kSize * 0.5f, kSize * 0.45f};
    std::vector<Canvas> frames;
    for (int f = 0; f < kFrames; ++f) {
        const float t = static_cast<float>(f) / static_cast<float>(kFrames - 1);
        const float grow = t < 0.3f ? 0.5f + 0.5f * (t / 0.3f) + 0.15f * std::sin(kPi * t / 0.3f) : 1.0f;
        const float r = kSize * 0.3f * grow;
        Canvas canvas(kSize, kSize);
        const Shape bubble = unite(circle(centre, r), leaf(centre + Vec2{r * 0.3f, r * 0.6f},
                                                           centre + Vec2{r * 0.7f, r * 1.45f}, r * 0.5f));
        canvas.draw(bubble, Style{palette::kWhite, palette::kLight, 2.0f, 0.1f});
        for (int dot = -1; dot <= 1; ++dot)
            canvas.fill(circle(centre + Vec2{static_cast<float>(dot) * r * 0.42f, 0.0f}, r * 0.12f), palette::kMid);
        canvas.fade(t < 0.7f ? 1.0f : 1.0f - (t - 0.7f) / 0.3f);
        frames.push_back(std::move(canvas));
    }
    return frames;
}

// [SECTION] Colours

// One table: legs (dark), body, head, the light patches last (the deer's base colour
// for its particles); rows from red-brown summer coats to grey-brown winter coats.
const std::array<PaletteTable, 1> kDeerTables{{
    {"deer", 4, 4, {92, 50, 28, 255}, {246, 232, 204, 255}, {84, 70, 62, 255}, {236, 230, 218, 255}},
}};

constexpr float kDeerSchemeTint = 0.1f; // share of the scheme's mean colour in the coats

void generateDeer(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path animations = dataRoot / "animations";
    writeDeer(animations / "deermale", true);
    writeDeer(animations / "deerfemale", false);
    writeImageFolder(dataRoot / "particles" / "talk" / "01", talkBubble(),
                     {{"image_layer", "static"},
                      {"anchor_pos_x", "32"},
                      {"anchor_pos_y", "29"},
                      {"frame_time", "0.06"},
                      {"loop", "0"}});
    datagen::art::appendPaletteBand(dataRoot, kDeerTables, kDeerSchemeTint);
}

} // namespace

// After "scenery_palettes", so that the scenery's tables keep their places.
VELDRUNE_DATAGEN("species_deer", generateDeer);

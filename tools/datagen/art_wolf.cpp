// The wolf seen from above: three animation groups under data/animations/wolf/ (the
// gallop "runcycle", the "walk" and the "wakeup" from lying curled up to standing),
// with the shadow groups of walk and wakeup beside them (the gallop's low 3D figure
// is written with the other animal figures), and the wolf's colour table. The figure
// faces the top of the picture; its parts are drawn in light greys with ink outlines
// so that the palette row gives each its colour: part 0 the legs, part 1 the body
// and tail, part 2 the head. The body bends between the shoulders (the wolf's
// position, anchor_pos_y) and the hips (anchor_pos_y2), as the shadow figure does.
// Walk and run have eight frames, the feet touching down on frames 3 and 6 where the
// game starts its ripples; the wakeup holds its fifth frame (4, awake on its chest)
// until the wolf stands up, and plays backwards when it lies down again. The wolf
// boss gallops in the same run cycle under data/animations/wolfboss/, with its own
// shadow figure and its own dark colour table.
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
constexpr int kWidth = 96;           // pixels; one pixel is one world unit
constexpr int kHeight = 160;
constexpr float kAnchorX = 48.0f;    // the wolf's position: the middle of its back
constexpr float kAnchorY = 84.0f;
constexpr float kBendLength = 35.0f; // the body bends from the position to the hips
constexpr int kCycleFrames = 8;      // walk and run
constexpr int kWakeFrames = 6;       // lying, four frames waking, standing

constexpr const char* kLegHeight = "25";
constexpr const char* kBodyHeight = "50";
constexpr const char* kHeadHeight = "62";

const Style kLegStyle{palette::kLight, palette::kInk, 2.4f, 0.2f};
const Style kBodyStyle{palette::kLight, palette::kInk, 2.8f, 0.28f};
const Style kHeadStyle{palette::kLight, palette::kInk, 2.4f, 0.22f};

// One pose of the figure: forward offsets of the paws from where they stand, the
// place of the head and tail, and how far the wolf is curled up (0 standing, 1
// lying curled with its head on its paws and its tail round it).
struct Pose {
    std::array<float, 4> paw{};  // left fore, right fore, left hind, right hind
    float stretch = 1.0f;        // the body's length
    float headForward = 0.0f;    // added to the head's place
    float headSide = 0.0f;
    float headTurn = 0.0f;       // radians, the muzzle turning aside
    float tailSwing = 0.0f;      // sideways reach of the tail's tip
    float curl = 0.0f;
};

// Picture coordinates of a point given forward of and to the right of the position.
Vec2 at(float forward, float side)
{
    return {kAnchorX + side, kAnchorY - forward};
}

struct Frame {
    Canvas legs{kWidth, kHeight};
    Canvas body{kWidth, kHeight};
    Canvas head{kWidth, kHeight};
};

Frame drawWolf(const Pose& pose)
{
    Frame frame;
    const float c = pose.curl;
    const float standing = 1.0f - c;
    // Legs: the forelegs reach from the shoulders, the hind legs from the hips; lying,
    // the forelegs lie stretched ahead and the hind legs fold under.
    const float shoulder = 22.0f * pose.stretch;
    const float hip = -26.0f * pose.stretch;
    for (int i = 0; i < 4; ++i) {
        const bool fore = i < 2;
        const float side = (i % 2 == 0 ? -1.0f : 1.0f) * (fore ? 10.0f : 11.0f);
        const float root = fore ? shoulder : hip;
        const float reach = pose.paw[static_cast<size_t>(i)] * standing + (fore ? 16.0f * c : -4.0f * c);
        const Vec2 top = at(root, side * (1.0f - 0.4f * c));
        const Vec2 paw = at(root + reach, side * (1.25f - 0.35f * c) - 10.0f * c);
        frame.legs.draw(capsule(top, paw, 4.0f), kLegStyle);
        frame.legs.draw(ellipse(paw, 4.6f, 5.6f), kLegStyle);
    }
    // Body: chest and hindquarters, a darker saddle along the spine, a bushy tail.
    const float width = 1.0f + 0.15f * c;
    const Vec2 chest = at(12.0f * pose.stretch - 4.0f * c, 0.0f);
    const Vec2 rump = at(-18.0f * pose.stretch + 6.0f * c, 2.0f * c);
    const Shape torso = unite(ellipse(chest, 15.0f * width, 22.0f * pose.stretch),
        ellipse(rump, 13.0f * width, 21.0f * pose.stretch, 0.25f * c));
    frame.body.draw(torso, kBodyStyle);
    frame.body.fill(intersect(capsule(at(20.0f, 0.0f), at(-30.0f, 1.5f * c), 5.5f), torso), palette::kMid);
    // The tail: from the rump back, or round the side when curled.
    const Vec2 tailBase = at(-34.0f * pose.stretch + 6.0f * c, 3.0f * c);
    const Vec2 tailMid = at(-50.0f * standing - 30.0f * c, 0.5f * pose.tailSwing * standing + 20.0f * c);
    const Vec2 tailTip = at(-67.0f * standing + 14.0f * c, pose.tailSwing * standing + 24.0f * c);
    frame.body.draw(unite(capsule(tailBase, tailMid, 5.5f), leaf(tailMid - (tailMid - tailBase) * 0.5f, tailTip, 13.0f)),
        kBodyStyle);
    // Head: skull, muzzle and ears; lying, it rests beside the forepaws.
    const Vec2 skull = at(40.0f + pose.headForward - 12.0f * c, pose.headSide - 13.0f * c);
    const float turn = pose.headTurn + 0.7f * c;
    const Vec2 muzzle = skull + rotate(Vec2{0.0f, -13.0f}, -turn);
    frame.head.draw(unite(ellipse(skull, 10.5f, 11.0f, -turn), ellipse(muzzle, 5.2f, 8.5f, -turn)), kHeadStyle);
    frame.head.fill(ellipse(muzzle + rotate(Vec2{0.0f, 2.0f}, -turn), 3.2f, 5.5f, -turn), palette::kWhite);
    frame.head.fill(circle(muzzle + rotate(Vec2{0.0f, -7.0f}, -turn), 2.0f), palette::kInk);
    // Pricked ears on top of the skull, folded back when lying.
    for (float side : {-1.0f, 1.0f}) {
        const Vec2 ear = skull + rotate(Vec2{5.0f * side, 4.0f}, -turn);
        const Vec2 tip = skull + rotate(Vec2{(11.0f - 2.0f * c) * side, -3.0f + 9.0f * c}, -turn);
        frame.head.draw(leaf(ear, tip, 7.0f), kHeadStyle);
        frame.head.fill(leaf(ear, ear + (tip - ear) * 0.7f, 3.0f), palette::kMid);
    }
    return frame;
}

float cycle(int frame)
{
    return kTwoPi * static_cast<float>(frame) / static_cast<float>(kCycleFrames);
}

// The gallop: forelegs together and hind legs together, half a stride apart; the
// body stretches when all four reach out.
Pose runPose(int frame)
{
    const float p = cycle(frame);
    Pose pose;
    pose.paw = {20.0f * std::cos(p), 20.0f * std::cos(p - 0.6f), 17.0f * std::cos(p + kPi),
        17.0f * std::cos(p + kPi - 0.6f)};
    pose.stretch = 1.0f + 0.07f * std::cos(p);
    pose.headForward = 2.0f * std::cos(p);
    pose.tailSwing = 3.0f * std::sin(p);
    return pose;
}

// The walk: diagonal pairs move together; the tail sways.
Pose walkPose(int frame)
{
    const float p = cycle(frame);
    Pose pose;
    pose.paw = {12.0f * std::sin(p), -12.0f * std::sin(p), -11.0f * std::sin(p), 11.0f * std::sin(p)};
    pose.headSide = 1.5f * std::sin(p);
    pose.headTurn = 0.08f * std::sin(p);
    pose.tailSwing = 7.0f * std::sin(p + 0.8f);
    return pose;
}

// Waking: frame 0 lies curled up, 1-3 lift the head and uncurl, 4 lies awake on its
// chest, 5 stands.
Pose wakePose(int frame)
{
    constexpr std::array<float, kWakeFrames> kCurl = {1.0f, 0.8f, 0.6f, 0.45f, 0.3f, 0.0f};
    constexpr std::array<float, kWakeFrames> kLook = {0.0f, 0.3f, -0.25f, 0.15f, 0.0f, 0.0f};
    Pose pose;
    pose.curl = kCurl[static_cast<size_t>(frame)];
    pose.headTurn = kLook[static_cast<size_t>(frame)];
    pose.stretch = 1.0f - 0.25f * pose.curl;
    return pose;
}

// [SECTION] Shadow figures

// Low prisms under the picture's parts (x forward, y to the left): legs, body, head
// and tail; curled up, the whole figure lies low.
Mesh shadowMesh(const Pose& pose)
{
    Mesh mesh;
    const float c = pose.curl;
    const float height = 1.0f - 0.55f * c;
    const float legTop = 40.0f * height;
    const float bodyTop = 62.0f * height;
    for (int i = 0; i < 4; ++i) {
        const bool fore = i < 2;
        const float side = (i % 2 == 0 ? 1.0f : -1.0f) * (fore ? 8.0f : 9.0f);
        const float root = fore ? 22.0f : -26.0f;
        const float reach = pose.paw[static_cast<size_t>(i)] * (1.0f - c);
        addPrism(mesh, ring({root + 0.5f * reach, side}, 5.0f, 4.0f, 6), 0.0f, legTop);
    }
    addPrism(mesh, ring({-3.0f * pose.stretch, 0.0f}, 35.0f * pose.stretch, 12.0f * (1.0f + 0.15f * c), 10), legTop,
        bodyTop);
    addPrism(mesh, ring({40.0f + pose.headForward - 12.0f * c, -pose.headSide + 13.0f * c}, 12.0f, 8.0f, 8),
        bodyTop - 14.0f, bodyTop + 6.0f * (1.0f - c));
    addPrism(mesh, ring({-50.0f * (1.0f - c) - 34.0f * c, -0.5f * pose.tailSwing - 18.0f * c}, 14.0f, 5.0f, 6),
        bodyTop - 24.0f, bodyTop - 12.0f);
    return mesh;
}

// [SECTION] Folders

struct AnimSpec {
    const char* name;
    int frames;
    const char* frameTime; // seconds
    const char* loop;      // 0 play once (and hold), 1 wrap
    Pose (*pose)(int frame);
    bool shadow;           // written here (the gallop's is an animal figure)
};

const AnimSpec kAnims[] = {
    {"runcycle", kCycleFrames, "0.07", "1", runPose, false},
    {"walk", kCycleFrames, "0.1", "1", walkPose, true},
    {"wakeup", kWakeFrames, "0.14", "0", wakePose, true},
};

void writeWolf(const std::filesystem::path& folder)
{
    for (const AnimSpec& spec : kAnims) {
        std::vector<Canvas> legs, body, head;
        for (int f = 0; f < spec.frames; ++f) {
            Frame frame = drawWolf(spec.pose(f));
            legs.push_back(std::move(frame.legs));
            body.push_back(std::move(frame.body));
            head.push_back(std::move(frame.head));
        }
        const MetadataLines group{{"image_layer", "main_char"},
            {"anchor_pos_x", number(kAnchorX)},
            {"anchor_pos_y", number(kAnchorY)},
            {"anchor_pos_y2", number(kAnchorY + kBendLength)},
            {"frame_time", spec.frameTime},
            {"loop", spec.loop}};
        writeAnimationGroup(folder / spec.name, group,
            {{"a_legs", std::move(legs), {{"offset_z", kLegHeight}}},
                {"b_body", std::move(body), {{"offset_z", kBodyHeight}}},
                {"c_head", std::move(head), {{"offset_z", kHeadHeight}}}});
        if (!spec.shadow)
            continue;
        const std::filesystem::path shadow = folder / (std::string(spec.name) + "shadow");
        writeMetadata(shadow / "anim.amf",
            {{"anchor_pos_x", "0"}, {"anchor_pos_y", "0"}, {"anchor_pos_z", "0"}, {"scale3d", "1"}});
        for (int f = 0; f < spec.frames; ++f)
            writeSom(shadow / "export" / "body" / somFrameName(f), shadowMesh(spec.pose(f)));
    }
}

// The wolf boss's gallop: the wolf's run cycle (the game draws it twice as large) with
// a shadow figure of its own, so that the giant wolf casts the gallop's shadow.
void writeWolfBossRun(const std::filesystem::path& folder)
{
    std::vector<Canvas> legs, body, head;
    for (int f = 0; f < kCycleFrames; ++f) {
        Frame frame = drawWolf(runPose(f));
        legs.push_back(std::move(frame.legs));
        body.push_back(std::move(frame.body));
        head.push_back(std::move(frame.head));
    }
    const MetadataLines group{{"image_layer", "main_char"},
        {"anchor_pos_x", number(kAnchorX)},
        {"anchor_pos_y", number(kAnchorY)},
        {"anchor_pos_y2", number(kAnchorY + kBendLength)},
        {"frame_time", "0.07"},
        {"loop", "1"}};
    writeAnimationGroup(folder / "runcycle", group,
        {{"a_legs", std::move(legs), {{"offset_z", kLegHeight}}},
            {"b_body", std::move(body), {{"offset_z", kBodyHeight}}},
            {"c_head", std::move(head), {{"offset_z", kHeadHeight}}}});
    const std::filesystem::path shadow = folder / "runcycleshadow";
    writeMetadata(shadow / "anim.amf",
        {{"anchor_pos_x", "0"}, {"anchor_pos_y", "0"}, {"anchor_pos_z", "0"}, {"scale3d", "1"}});
    for (int f = 0; f < kCycleFrames; ++f)
        writeSom(shadow / "export" / "body" / somFrameName(f), shadowMesh(runPose(f)));
}

// The wolf's palettes, one row per coat from grey to russet: columns dark to light
// (legs, coat, head, two lighter shades; column 4 colours the wolf's dust and
// splashes), so that the ink-outlined figure reads on light and dark ground alike.
// The wolf boss's coats run from night black to a deep ember, its lightest column
// (the bursts) a pale moonlit blue.
const std::array<PaletteTable, 2> kWolfTables{{
    {"wolf", 6, 4, {70, 66, 78, 255}, {236, 232, 224, 255}, {96, 58, 40, 255}, {240, 206, 170, 255}},
    {"wolfboss", 6, 2, {28, 26, 38, 255}, {150, 190, 236, 255}, {52, 24, 20, 255}, {220, 120, 70, 255}},
}};

void generateWolf(const std::filesystem::path& dataRoot)
{
    writeWolf(dataRoot / "animations" / "wolf");
    writeWolfBossRun(dataRoot / "animations" / "wolfboss");
    // Untinted: the wolves keep their coats in every light.
    appendPaletteBand(dataRoot, kWolfTables, 0.0f);
}

} // namespace

// After "colors" and "scenery_palettes", which write the schemes it adds to.
VELDRUNE_DATAGEN("wolf", generateWolf);

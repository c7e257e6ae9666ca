// The cat seen from above, sitting and facing the top of its pictures (one pixel one
// world unit): two animation groups under data/animations/cat/ drawn as two layers on
// the same spot, with a shadow group beside each. "idle" is the body breathing, with
// an ear flick and a blink (twelve frames, looping); "wag" is the tail lying curled on
// the ground beside the cat, sweeping out and back twice and coming to rest where it
// started (thirteen frames, played once, so the game can tell when a wag is over and
// start the next from frame 0). The parts are drawn in light greys for the palette row
// to tint: the body's layers take colours 0 to 3 (coat, light markings, inner ears,
// eyes), the tail's colours 4 and 5 (tail, tip). Both groups bend between the same
// anchor rows, the chest (the cat's position) and the rump. The "cat" colour table
// runs from dark to light coats, from grey tabbies down to gingers.
#include "art_figure_meshes.h"
#include "art_palette_band.h"
#include "datagen.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace datagen::art;

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831853f;
constexpr int kWidth = 112;          // pixels
constexpr int kHeight = 144;
constexpr float kAnchorX = 48.0f;    // the cat's position: its chest
constexpr float kAnchorY = 50.0f;
constexpr float kBendLength = 30.0f; // the body bends from the chest to the rump
constexpr int kIdleFrames = 12;
constexpr int kWagFrames = 13;
constexpr int kTailPoints = 9;       // capsules along the tail

const Style kCoat{palette::kLight, palette::kInk, 2.4f, 0.24f};
const Style kMarking{palette::kWhite, palette::kClear, 0.0f, 0.1f};
const Style kEarInner{palette::kWhite, palette::kClear, 0.0f, 0.08f};
const Style kEye{palette::kWhite, palette::kInk, 1.2f, 0.0f};
const Style kTail{palette::kLight, palette::kInk, 2.2f, 0.22f};
const Style kTip{palette::kWhite, palette::kInk, 1.8f, 0.12f};

// Picture coordinates of a point given forward of and to the right of the position.
Vec2 at(float forward, float side)
{
    return {kAnchorX + side, kAnchorY - forward};
}

// [SECTION] Body

struct BodyPose {
    float breath = 0.0f;  // -1..1: the flanks swell
    float earFlick = 0.0f; // the right ear turns back by this share
    float blink = 0.0f;   // the eyes close by this share
    float headTurn = 0.0f; // radians
};

BodyPose idlePose(int frame)
{
    BodyPose pose;
    pose.breath = std::sin(kTwoPi * static_cast<float>(frame) / static_cast<float>(kIdleFrames));
    pose.earFlick = (frame == 6 || frame == 7) ? 1.0f : (frame == 8 ? 0.4f : 0.0f);
    pose.blink = frame == 10 ? 1.0f : (frame == 9 || frame == 11 ? 0.5f : 0.0f);
    pose.headTurn = 0.06f * std::sin(kTwoPi * static_cast<float>(frame) / static_cast<float>(kIdleFrames) + 1.0f);
    return pose;
}

struct BodyFrame {
    Canvas coat{kWidth, kHeight};
    Canvas marking{kWidth, kHeight};
    Canvas ears{kWidth, kHeight};
    Canvas eyes{kWidth, kHeight};
};

BodyFrame drawBody(const BodyPose& pose)
{
    BodyFrame frame;
    const float swell = 1.0f + 0.04f * pose.breath;
    // Haunches behind, chest ahead, the two front paws side by side under the chest.
    const Shape haunches = ellipse(at(-24.0f, 0.0f), 21.0f * swell, 19.0f);
    const Shape chest = ellipse(at(-2.0f, 0.0f), 14.0f * swell, 20.0f);
    Shape body = unite(haunches, chest);
    for (float side : {-1.0f, 1.0f})
        body = unite(body, ellipse(at(10.0f, 6.0f * side), 4.5f, 7.0f));
    const Vec2 skull = at(16.0f, 0.0f);
    const Shape head = ellipse(skull, 13.0f, 11.5f, pose.headTurn);
    frame.coat.draw(unite(body, head), kCoat);
    // Tabby stripes across the back, inked so they show on any coat.
    for (int i = 0; i < 3; ++i) {
        const float f = -14.0f - 9.0f * static_cast<float>(i);
        frame.coat.fill(intersect(capsule(at(f, -13.0f), at(f + 2.0f, 13.0f), 1.4f), haunches), palette::kMid);
    }
    // Light chest, muzzle and paw tips.
    frame.marking.draw(ellipse(at(4.0f, 0.0f), 7.0f, 6.0f), kMarking);
    frame.marking.draw(ellipse(skull + rotate(Vec2{0.0f, -6.0f}, pose.headTurn), 6.5f, 4.5f, pose.headTurn), kMarking);
    for (float side : {-1.0f, 1.0f})
        frame.marking.draw(circle(at(15.0f, 6.0f * side), 3.2f), kMarking);
    // Ears: triangles at the back corners of the skull, the right one flicking back.
    for (float side : {-1.0f, 1.0f}) {
        const float flick = side > 0.0f ? pose.earFlick : 0.0f;
        const Vec2 base = skull + rotate(Vec2{8.0f * side, -3.0f}, pose.headTurn);
        const Vec2 tip = skull + rotate(Vec2{(13.0f + 2.0f * flick) * side, -13.0f + 9.0f * flick}, pose.headTurn);
        const Vec2 inner = skull + rotate(Vec2{2.5f * side, -7.0f}, pose.headTurn);
        frame.coat.draw(polygon({base, tip, inner}), kCoat);
        frame.ears.draw(
            polygon({base + (inner - base) * 0.25f, tip + (base - tip) * 0.25f, inner + (base - inner) * 0.3f}),
            kEarInner);
    }
    // Eyes and nose.
    const float open = 1.0f - 0.85f * pose.blink;
    for (float side : {-1.0f, 1.0f}) {
        const Vec2 eye = skull + rotate(Vec2{5.0f * side, -4.0f}, pose.headTurn);
        frame.eyes.draw(ellipse(eye, 3.0f, 2.6f * open, pose.headTurn), kEye);
        if (open > 0.5f)
            frame.eyes.fill(ellipse(eye, 0.9f, 2.0f * open, pose.headTurn), palette::kInk);
    }
    frame.eyes.fill(circle(skull + rotate(Vec2{0.0f, -10.0f}, pose.headTurn), 1.6f), palette::kInk);
    return frame;
}

// [SECTION] Tail

// How far the tail is swept out from where it lies curled (0 at rest, 1 straight out
// behind the cat).
float wagSweep(int frame)
{
    const float t = static_cast<float>(frame) / static_cast<float>(kWagFrames - 1);
    const float s = std::sin(kTwoPi * t); // two sweeps, back to rest at both ends
    return s * s * (t < 0.5f ? 1.0f : 0.8f);
}

// Points along the tail from the rump: lying, it curls round the cat's right side
// towards its paws; swept, it stretches out behind.
std::array<Vec2, kTailPoints> tailPoints(float sweep)
{
    std::array<Vec2, kTailPoints> points{};
    Vec2 p = at(-40.0f, 2.0f);
    // Picture angles (x right, y down): pi/2 points straight back.
    float heading = kPi * 0.5f - 0.4f * (1.0f - sweep);
    const float bend = -0.24f * (1.0f - sweep) + 0.04f * sweep;
    for (int i = 0; i < kTailPoints; ++i) {
        points[static_cast<size_t>(i)] = p;
        p = p + Vec2{std::cos(heading), std::sin(heading)} * 6.0f;
        heading += bend;
    }
    return points;
}

struct TailFrame {
    Canvas tail{kWidth, kHeight};
    Canvas tip{kWidth, kHeight};
};

TailFrame drawTail(float sweep)
{
    TailFrame frame;
    const auto points = tailPoints(sweep);
    Shape tail = capsule(points[0], points[1], 4.6f);
    for (int i = 1; i + 1 < kTailPoints; ++i) {
        const float r = 4.6f - 0.25f * static_cast<float>(i);
        tail = unite(tail, capsule(points[static_cast<size_t>(i)], points[static_cast<size_t>(i + 1)], r));
    }
    frame.tail.draw(tail, kTail);
    frame.tip.draw(capsule(points[kTailPoints - 2], points[kTailPoints - 1], 3.4f), kTip);
    return frame;
}

// [SECTION] Shadow figures (x forward, y to the figure's left, z up)

Vec2 figurePoint(Vec2 picture)
{
    return {kAnchorY - picture.y, kAnchorX - picture.x};
}

Mesh bodyShadow(const BodyPose& pose)
{
    Mesh mesh;
    const float swell = 1.0f + 0.04f * pose.breath;
    addPrism(mesh, ring({-24.0f, 0.0f}, 19.0f, 21.0f * swell, 10), 0.0f, 22.0f);
    addPrism(mesh, ring({-2.0f, 0.0f}, 20.0f, 14.0f * swell, 10), 0.0f, 30.0f);
    addPrism(mesh, ring({16.0f, 0.0f}, 11.5f, 13.0f, 8), 26.0f, 42.0f);
    for (float side : {-1.0f, 1.0f}) {
        const float flick = side > 0.0f ? pose.earFlick : 0.0f;
        addPrism(mesh, ring({22.0f - 4.0f * flick, -9.0f * side}, 3.0f, 3.0f, 5), 40.0f, 50.0f - 3.0f * flick);
    }
    return mesh;
}

Mesh tailShadow(float sweep)
{
    Mesh mesh;
    const auto points = tailPoints(sweep);
    std::vector<TubePoint> path;
    for (int i = 0; i < kTailPoints; ++i) {
        const Vec2 p = figurePoint(points[static_cast<size_t>(i)]);
        const float r = 4.6f - 0.25f * static_cast<float>(i);
        path.push_back({{p.x, p.y, 3.0f + 4.0f * sweep * static_cast<float>(i) / kTailPoints}, r, r * 0.8f});
    }
    addTube(mesh, path, 6, {0.0f, 0.0f, 1.0f});
    return mesh;
}

// [SECTION] Folders

MetadataLines groupMetadata(const char* frameTime, const char* loop)
{
    return {{"image_layer", "main_char"},
        {"anchor_pos_x", number(kAnchorX)},
        {"anchor_pos_y", number(kAnchorY)},
        {"anchor_pos_y2", number(kAnchorY + kBendLength)},
        {"frame_time", frameTime},
        {"loop", loop}};
}

void writeShadow(const std::filesystem::path& folder, int frames, const std::vector<Mesh>& meshes)
{
    writeMetadata(folder / "anim.amf",
        {{"anchor_pos_x", "0"}, {"anchor_pos_y", "0"}, {"anchor_pos_z", "0"}, {"scale3d", "1"}});
    for (int f = 0; f < frames; ++f)
        writeSom(folder / "export" / "body" / somFrameName(f), meshes[static_cast<size_t>(f)]);
}

void writeCat(const std::filesystem::path& folder)
{
    std::vector<Canvas> coat, marking, ears, eyes;
    std::vector<Mesh> bodyMeshes;
    for (int f = 0; f < kIdleFrames; ++f) {
        const BodyPose pose = idlePose(f);
        BodyFrame frame = drawBody(pose);
        coat.push_back(std::move(frame.coat));
        marking.push_back(std::move(frame.marking));
        ears.push_back(std::move(frame.ears));
        eyes.push_back(std::move(frame.eyes));
        bodyMeshes.push_back(bodyShadow(pose));
    }
    writeAnimationGroup(folder / "idle", groupMetadata("0.16", "1"),
        {{"a_coat", std::move(coat), {{"offset_z", "30"}}},
            {"b_marking", std::move(marking), {{"offset_z", "32"}}},
            {"c_ears", std::move(ears), {{"offset_z", "46"}}},
            {"d_eyes", std::move(eyes), {{"offset_z", "44"}}}});
    writeShadow(folder / "idleshadow", kIdleFrames, bodyMeshes);

    std::vector<Canvas> tail, tip;
    std::vector<Mesh> tailMeshes;
    for (int f = 0; f < kWagFrames; ++f) {
        TailFrame frame = drawTail(wagSweep(f));
        tail.push_back(std::move(frame.tail));
        tip.push_back(std::move(frame.tip));
        tailMeshes.push_back(tailShadow(wagSweep(f)));
    }
    // Played once: the wag ends on its last frame, the tail back at rest.
    writeAnimationGroup(folder / "wag", groupMetadata("0.07", "0"),
        {{"a_tail", std::move(tail), {{"offset_z", "8"}}}, {"b_tip", std::move(tip), {{"offset_z", "9"}}}});
    writeShadow(folder / "wagshadow", kWagFrames, tailMeshes);
}

// Coats dark to light along a row (coat, markings, inner ears, eyes, tail, tip), grey
// tabbies in the first row to gingers in the last.
const std::array<PaletteTable, 1> kCatTables{{
    {"cat", 6, 4, {92, 88, 98, 255}, {214, 206, 196, 255}, {196, 120, 60, 255}, {250, 222, 180, 255}},
}};

void generateCat(const std::filesystem::path& dataRoot)
{
    writeCat(dataRoot / "animations" / "cat");
    // Untinted: the cats keep their coats in every light.
    appendPaletteBand(dataRoot, kCatTables, 0.0f);
}

} // namespace

// After "colors" and "scenery_palettes", which write the schemes it adds to.
VELDRUNE_DATAGEN("species_cat", generateCat);

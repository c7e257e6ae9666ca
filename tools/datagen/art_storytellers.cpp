// The storytellers' bodies and the vapour they speak in. Four seated figures seen
// from above, each facing the top of its pictures (one pixel one world unit, the
// anchor at the storyteller's place): a wolf that lifts itself in six frames, a deer
// whose fifteen frames turn its head from its right (frame 0) through straight
// ahead (frame 6) to its left, a breathing cat with a head of its own (drawn facing
// up and to the left, since the game turns it an eighth of a turn back) and a
// breathing rabbit; the wolf, the cat and the rabbit have tails that beat once
// through their frames. Every part is a sprite group with one sub-folder per layer,
// drawn in light greys so that the layer's palette colour tints it, and a shadow
// group of low meshes beside it ("<folder>shadow") with a frame for every frame.
// The vapour: two small puffs of the burst ("vaporize" 07 and 08) and the big wisp
// that rises round a spoken line ("vaporizebig" 06).
#include "art_figure_meshes.h"
#include "datagen.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace datagen::art;

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831853f;
constexpr int kSize = 160;          // pixels, square: every body picture
constexpr float kCentre = 80.0f;    // the anchor, the storyteller's place
constexpr Vec3 kUp{0.0f, 0.0f, 1.0f};
constexpr Vec3 kLegUp{1.0f, 0.0f, 0.0f};
constexpr int kTubeSides = 8;

constexpr int kWolfRiseFrames = 6;  // frame 4 is as far as the game lifts it
constexpr int kWolfTailFrames = 8;
constexpr int kDeerFrames = 15;
constexpr int kDeerAheadFrame = 6;  // the frame the deer starts on: frames / 2 - 1
constexpr float kDeerTurnPerFrame = 2.670354f / 7.0f; // radians, as the game reads the frames
constexpr float kDeerMostTurn = 1.75f;  // radians: the neck turns no further
constexpr int kCatBodyFrames = 8;
constexpr int kCatTailFrames = 10;
constexpr float kCatHeadTurn = kPi * 0.25f; // the head's picture looks this far left
constexpr int kRabbitBodyFrames = 6;
constexpr int kRabbitTailFrames = 6;
constexpr int kPuffFrames = 8;

constexpr uint64_t kVapourSeed = 0x52484554u; // fixed seed: same art every run

const Style kFur{palette::kLight, palette::kInk, 1.6f, 0.22f};
const Style kShade{palette::kMid, palette::kInk, 1.3f, 0.12f};
const Style kBright{palette::kWhite, palette::kInk, 1.2f, 0.1f};
const Style kSoft{palette::kWhite, palette::kInk, 0.0f, 0.15f};

// A point of the picture, from the anchor: x to the figure's right, y backward.
Vec2 at(float x, float y)
{
    return {kCentre + x, kCentre + y};
}

// The forward direction turned by `turn` radians toward the figure's left.
Vec2 ahead(float turn)
{
    return rotate(Vec2{0.0f, -1.0f}, -turn);
}

float phaseOf(int frame, int frames)
{
    return kTwoPi * static_cast<float>(frame) / static_cast<float>(frames);
}

MetadataLines groupMetadata(const char* frameTime, int loop)
{
    return {{"image_layer", "static"},
        {"anchor_pos_x", number(kCentre)},
        {"anchor_pos_y", number(kCentre)},
        {"frame_time", frameTime},
        {"loop", std::to_string(loop)}};
}

// The layers of a group, each a list of frames; a later layer lies a little above.
struct Layers {
    std::vector<std::string> names;
    std::vector<std::vector<Canvas>> frames;

    explicit Layers(std::vector<std::string> layerNames) : names(std::move(layerNames)), frames(names.size()) {}
    void add(std::vector<Canvas> frame)
    {
        for (size_t i = 0; i < frame.size(); ++i)
            frames[i].push_back(std::move(frame[i]));
    }
};

// The group's layers, each `depth` plus a twentieth per layer above the ground.
void writeLayers(const std::filesystem::path& folder, const MetadataLines& metadata, Layers& layers,
    float depth = 0.0f)
{
    std::vector<GroupPart> parts;
    for (size_t i = 0; i < layers.names.size(); ++i) {
        parts.push_back({layers.names[i], std::move(layers.frames[i]),
            {{"offset_z", number(depth + static_cast<double>(i) * 0.05)}}});
    }
    writeAnimationGroup(folder, metadata, parts);
}

std::vector<Canvas> blankLayers(size_t count)
{
    std::vector<Canvas> layers;
    for (size_t i = 0; i < count; ++i)
        layers.emplace_back(kSize, kSize);
    return layers;
}

// A shadow group beside a sprite group: its "anim.amf" and one ".som" per frame.
void writeShadowGroup(const std::filesystem::path& folder, int frames, const std::function<Mesh(int)>& make)
{
    writeMetadata(folder / "anim.amf", {{"anchor_pos_x", "0"},
                                           {"anchor_pos_y", "0"},
                                           {"anchor_pos_z", "0"},
                                           {"scale3d", "1"},
                                           {"allow_bend", "0"}});
    for (int f = 0; f < frames; ++f)
        writeSom(folder / "export" / "body" / somFrameName(f), make(f));
}

TubePoint roundAt(Vec3 point, float radius)
{
    return {point, radius, radius};
}

// A tube through the points of a chain, thinning from the first radius to the last.
// A chain that rises more than it runs takes x as its up.
void addChain(Mesh& mesh, const std::vector<Vec3>& points, float firstRadius, float lastRadius)
{
    std::vector<TubePoint> path;
    for (size_t i = 0; i < points.size(); ++i) {
        const float t = points.size() > 1 ? static_cast<float>(i) / static_cast<float>(points.size() - 1) : 0.0f;
        path.push_back(roundAt(points[i], firstRadius + (lastRadius - firstRadius) * t));
    }
    const Vec3 run = points.back() - points.front();
    const bool rises = std::fabs(run.z) > std::hypot(run.x, run.y);
    addTube(mesh, path, kTubeSides, rises ? kLegUp : kUp);
}

// A tail in the picture: thick at its root, along the points, with a brighter tip.
void drawTail(Canvas& fur, Canvas& tip, const std::vector<Vec2>& points, float radius)
{
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(points.size() - 1);
        fur.draw(capsule(points[i], points[i + 1], radius * (1.0f - 0.45f * t)), kFur);
    }
    tip.draw(circle(points.back(), radius * 0.6f), kBright);
}

// [SECTION] Wolf

// The wolf sitting up: its chest and head come forward and nearer as it lifts; its
// hind feet rest beside the haunches.
std::vector<Canvas> wolfBody(int frame)
{
    const float k = static_cast<float>(frame) / static_cast<float>(kWolfRiseFrames - 1);
    std::vector<Canvas> layers = blankLayers(4);
    Canvas& fur = layers[0];
    const float headY = -34.0f - 10.0f * k;
    const float headRadius = 14.0f + 2.0f * k;
    const Shape head = circle(at(0.0f, headY), headRadius);
    for (float side : {-1.0f, 1.0f})
        fur.draw(ellipse(at(25.0f * side, 8.0f), 7.0f, 15.0f, -0.2f * side), kShade);
    fur.draw(blob(at(0.0f, 20.0f), 28.0f, 0.05f, 5, 0.6f), kFur);
    fur.draw(ellipse(at(0.0f, -6.0f - 6.0f * k), 20.0f, 22.0f + 2.0f * k), kFur);
    for (float side : {-1.0f, 1.0f})
        fur.draw(leaf(at(8.0f * side, headY - 3.0f), at(21.0f * side, headY - 15.0f - 2.0f * k), 11.0f), kFur);
    fur.draw(head, kFur);
    fur.draw(leaf(at(0.0f, headY - headRadius + 6.0f), at(0.0f, headY - headRadius - 18.0f), 15.0f), kFur);
    // The mane round the neck, behind the head.
    layers[1].draw(subtract(blob(at(0.0f, headY + 17.0f), 18.0f + 2.0f * k, 0.16f, 9, 0.3f), head), kShade);
    // The face: the muzzle's light top, the nose and the inner ears.
    layers[2].fill(leaf(at(0.0f, headY - headRadius + 4.0f), at(0.0f, headY - headRadius - 14.0f), 7.0f),
        palette::kWhite);
    layers[2].fill(circle(at(0.0f, headY - headRadius - 15.0f), 2.6f), palette::kMid);
    for (float side : {-1.0f, 1.0f}) {
        layers[2].fill(leaf(at(12.0f * side, headY - 6.0f), at(19.0f * side, headY - 13.0f - 2.0f * k), 4.0f),
            palette::kLight);
        layers[3].draw(circle(at(6.0f * side, headY - 5.0f), 2.6f), kBright);
    }
    return layers;
}

// The tail lies round the wolf's right side and beats to and fro.
std::vector<Canvas> wolfTail(int frame)
{
    std::vector<Canvas> layers = blankLayers(2);
    const float swing = 0.5f * std::sin(phaseOf(frame, kWolfTailFrames));
    std::vector<Vec2> points{at(4.0f, 38.0f)};
    for (int i = 1; i <= 4; ++i) {
        const float bend = (0.35f + swing) * static_cast<float>(i);
        points.push_back(points.back() + rotate(Vec2{0.0f, 10.0f}, -bend));
    }
    drawTail(layers[0], layers[1], points, 8.0f);
    return layers;
}

Mesh wolfBodyMesh(int frame)
{
    const float k = static_cast<float>(frame) / static_cast<float>(kWolfRiseFrames - 1);
    Mesh mesh;
    addChain(mesh, {{-34.0f, 0.0f, 10.0f}, {-18.0f, 0.0f, 18.0f}, {-4.0f, 0.0f, 30.0f + 6.0f * k},
                       {6.0f, 0.0f, 44.0f + 10.0f * k}},
        18.0f, 12.0f);
    addChain(mesh, {{8.0f, 0.0f, 50.0f + 12.0f * k}, {24.0f, 0.0f, 54.0f + 14.0f * k},
                       {38.0f, 0.0f, 50.0f + 14.0f * k}},
        11.0f, 4.0f);
    for (float side : {-1.0f, 1.0f}) {
        addTube(mesh, {roundAt({10.0f, 10.0f * side, 30.0f}, 5.0f), roundAt({18.0f + 6.0f * k, 10.0f * side, 0.0f}, 4.0f)},
            6, kLegUp);
        addChain(mesh, {{14.0f, 7.0f * side, 60.0f + 14.0f * k}, {12.0f, 10.0f * side, 72.0f + 14.0f * k}}, 3.5f,
            0.8f);
    }
    return mesh;
}

Mesh wolfTailMesh(int frame)
{
    const float swing = 0.5f * std::sin(phaseOf(frame, kWolfTailFrames));
    Mesh mesh;
    std::vector<Vec3> points{{-38.0f, -4.0f, 8.0f}};
    for (int i = 1; i <= 4; ++i) {
        const float bend = (0.35f + swing) * static_cast<float>(i);
        points.push_back(points.back() + Vec3{-10.0f * std::cos(bend), -10.0f * std::sin(bend), -1.0f});
    }
    addChain(mesh, points, 7.0f, 3.0f);
    return mesh;
}

// [SECTION] Deer

float deerTurn(int frame)
{
    return std::clamp(static_cast<float>(frame - kDeerAheadFrame) * kDeerTurnPerFrame, -kDeerMostTurn,
        kDeerMostTurn);
}

// A deer lying with its legs folded under it; its head turns on a raised neck.
std::vector<Canvas> deerBody(int frame)
{
    const float turn = deerTurn(frame);
    const Vec2 forward = ahead(turn);
    const Vec2 neck = at(0.0f, -16.0f);
    const Vec2 head = neck + forward * 24.0f;
    std::vector<Canvas> layers = blankLayers(4);
    Canvas& hide = layers[0];
    for (float side : {-1.0f, 1.0f}) {
        hide.draw(ellipse(at(23.0f * side, -2.0f), 7.0f, 15.0f, 0.25f * side), kShade);
        hide.draw(ellipse(at(21.0f * side, 34.0f), 8.0f, 13.0f, -0.3f * side), kShade);
    }
    hide.draw(ellipse(at(0.0f, 56.0f), 5.0f, 7.0f), kFur);
    hide.draw(ellipse(at(0.0f, 16.0f), 25.0f, 38.0f), kFur);
    hide.draw(capsule(neck + Vec2{0.0f, 10.0f}, head, 9.5f), kFur);
    for (int i = 0; i < 7; ++i) {
        const float x = (i % 2 == 0 ? -9.0f : 8.0f) + static_cast<float>(i) * 0.7f;
        layers[1].draw(circle(at(x, 4.0f + 6.5f * static_cast<float>(i)), 2.6f - 0.15f * static_cast<float>(i)),
            kSoft);
    }
    const float angle = -turn;
    layers[2].draw(ellipse(head + forward * 5.0f, 9.0f, 15.0f, angle), kFur);
    layers[2].draw(circle(head + forward * 19.0f, 3.2f), kShade);
    for (float side : {-1.0f, 1.0f}) {
        const Vec2 base = head + rotate(Vec2{8.0f * side, 2.0f}, angle);
        layers[2].draw(leaf(base, head + rotate(Vec2{19.0f * side, 7.0f}, angle), 7.0f), kShade);
        // Antlers: a beam out and back with two tines toward the front.
        const Vec2 root = head + rotate(Vec2{4.0f * side, -1.0f}, angle);
        const Vec2 bend = head + rotate(Vec2{14.0f * side, 6.0f}, angle);
        const Vec2 top = head + rotate(Vec2{24.0f * side, 16.0f}, angle);
        layers[3].draw(capsule(root, bend, 2.4f), kBright);
        layers[3].draw(capsule(bend, top, 2.0f), kBright);
        layers[3].draw(capsule(bend, head + rotate(Vec2{20.0f * side, -4.0f}, angle), 1.7f), kBright);
        layers[3].draw(capsule(top, head + rotate(Vec2{30.0f * side, 8.0f}, angle), 1.5f), kBright);
    }
    return layers;
}

Mesh deerBodyMesh(int frame)
{
    const float turn = deerTurn(frame);
    Mesh mesh;
    addChain(mesh, {{-44.0f, 0.0f, 14.0f}, {-20.0f, 0.0f, 22.0f}, {6.0f, 0.0f, 24.0f}, {18.0f, 0.0f, 20.0f}}, 22.0f,
        16.0f);
    const Vec3 neckTop{22.0f, 0.0f, 66.0f};
    addChain(mesh, {{14.0f, 0.0f, 26.0f}, neckTop}, 9.0f, 7.0f);
    const Vec3 forward{std::cos(turn), std::sin(turn), 0.0f};
    const Vec3 side{-std::sin(turn), std::cos(turn), 0.0f};
    addChain(mesh, {neckTop, neckTop + forward * 14.0f + Vec3{0.0f, 0.0f, -4.0f}, neckTop + forward * 24.0f +
                    Vec3{0.0f, 0.0f, -8.0f}},
        8.0f, 3.5f);
    for (float s : {-1.0f, 1.0f}) {
        addChain(mesh, {neckTop + side * (4.0f * s) + Vec3{0.0f, 0.0f, 4.0f},
                           neckTop + side * (10.0f * s) - forward * 4.0f + Vec3{0.0f, 0.0f, 20.0f},
                           neckTop + side * (14.0f * s) - forward * 8.0f + Vec3{0.0f, 0.0f, 34.0f}},
            1.8f, 0.8f);
    }
    return mesh;
}

// [SECTION] Cat

std::vector<Canvas> catBody(int frame)
{
    const float breath = 0.5f + 0.5f * std::sin(phaseOf(frame, kCatBodyFrames));
    std::vector<Canvas> layers = blankLayers(4);
    const Shape haunch = ellipse(at(0.0f, 18.0f), 24.0f + 1.5f * breath, 22.0f + breath);
    layers[0].draw(haunch, kFur);
    layers[0].draw(ellipse(at(0.0f, 0.0f), 17.0f + breath, 16.0f), kFur);
    for (float side : {-1.0f, 1.0f}) {
        layers[0].draw(ellipse(at(7.0f * side, -15.0f), 5.0f, 8.0f), kFur);
        layers[2].draw(circle(at(7.0f * side, -20.0f), 3.8f), kBright);
    }
    for (int i = 0; i < 3; ++i) {
        const float y = 12.0f + 7.0f * static_cast<float>(i);
        layers[1].fill(intersect(ellipse(at(0.0f, y), 26.0f, 2.2f, 0.08f * static_cast<float>(i - 1)), haunch),
            palette::kMid);
    }
    layers[3].draw(ellipse(at(0.0f, -3.0f), 8.0f, 9.0f), kSoft);
    return layers;
}

// The head over the chest, looking up and to the left.
std::vector<Canvas> catHead()
{
    std::vector<Canvas> layers = blankLayers(3);
    const Vec2 centre = at(0.0f, 0.0f);
    const float angle = -kCatHeadTurn;
    const Vec2 forward = ahead(kCatHeadTurn);
    for (float side : {-1.0f, 1.0f}) {
        layers[0].draw(leaf(centre + rotate(Vec2{8.0f * side, -4.0f}, angle), centre + rotate(Vec2{13.0f * side,
            -21.0f}, angle), 11.0f), kFur);
        layers[1].fill(leaf(centre + rotate(Vec2{8.5f * side, -7.0f}, angle), centre + rotate(Vec2{12.0f * side,
            -17.0f}, angle), 5.0f), palette::kLight);
        layers[2].draw(ellipse(centre + rotate(Vec2{5.5f * side, -7.0f}, angle), 2.4f, 3.2f, angle), kBright);
    }
    layers[0].draw(circle(centre, 15.0f), kFur);
    layers[0].draw(ellipse(centre + forward * 10.0f, 6.5f, 5.0f, angle), kFur);
    layers[1].fill(circle(centre + forward * 14.0f, 1.8f), palette::kLight);
    // The eyes lie on the head, so the head's outline must not cover them.
    layers[2].fill(circle(centre + rotate(Vec2{5.5f, -7.0f}, angle), 0.9f), palette::kInk);
    layers[2].fill(circle(centre + rotate(Vec2{-5.5f, -7.0f}, angle), 0.9f), palette::kInk);
    return layers;
}

std::vector<Canvas> catTail(int frame)
{
    std::vector<Canvas> layers = blankLayers(2);
    const float swing = 0.45f * std::sin(phaseOf(frame, kCatTailFrames));
    const Vec2 root = at(2.0f, 38.0f);
    // Curled round the cat's right side, its tip flicking.
    std::vector<Vec2> points{root};
    const float bends[] = {1.3f, 1.1f, 0.7f, 0.2f + swing, -0.3f + 2.0f * swing};
    for (float bend : bends)
        points.push_back(points.back() + rotate(Vec2{0.0f, -9.5f}, -bend));
    drawTail(layers[0], layers[1], points, 5.5f);
    for (size_t i = 1; i + 1 < points.size(); i += 2)
        layers[1].fill(circle(points[i], 3.0f), palette::kMid);
    return layers;
}

Mesh catBodyMesh(int frame)
{
    const float breath = 0.5f + 0.5f * std::sin(phaseOf(frame, kCatBodyFrames));
    Mesh mesh;
    addChain(mesh, {{-26.0f, 0.0f, 10.0f}, {-14.0f, 0.0f, 16.0f}, {0.0f, 0.0f, 28.0f}, {4.0f, 0.0f, 38.0f}},
        18.0f + breath, 10.0f);
    for (float side : {-1.0f, 1.0f})
        addTube(mesh, {roundAt({8.0f, 7.0f * side, 24.0f}, 4.0f), roundAt({16.0f, 7.0f * side, 0.0f}, 3.5f)}, 6,
            kLegUp);
    return mesh;
}

Mesh catHeadMesh(int /*frame*/)
{
    Mesh mesh;
    addChain(mesh, {{-8.0f, 0.0f, 46.0f}, {2.0f, 0.0f, 48.0f}, {12.0f, 0.0f, 46.0f}, {16.0f, 0.0f, 44.0f}}, 12.0f,
        4.0f);
    for (float side : {-1.0f, 1.0f})
        addChain(mesh, {{0.0f, 8.0f * side, 56.0f}, {-2.0f, 11.0f * side, 68.0f}}, 4.0f, 0.6f);
    return mesh;
}

Mesh catTailMesh(int frame)
{
    const float swing = 0.45f * std::sin(phaseOf(frame, kCatTailFrames));
    Mesh mesh;
    std::vector<Vec3> points{{-38.0f, -2.0f, 5.0f}};
    const float bends[] = {1.3f, 1.1f, 0.7f, 0.2f + swing, -0.3f + 2.0f * swing};
    for (float bend : bends)
        points.push_back(points.back() + Vec3{9.5f * std::cos(kPi - bend), -9.5f * std::sin(bend), 0.5f});
    addChain(mesh, points, 5.0f, 2.0f);
    return mesh;
}

// [SECTION] Rabbit

std::vector<Canvas> rabbitBody(int frame)
{
    const float breath = 0.5f + 0.5f * std::sin(phaseOf(frame, kRabbitBodyFrames));
    const float twitch = frame == 2 ? 0.12f : 0.0f;
    std::vector<Canvas> layers = blankLayers(4);
    layers[0].draw(ellipse(at(0.0f, 10.0f), 18.0f + breath, 22.0f + breath), kFur);
    for (float side : {-1.0f, 1.0f})
        layers[0].draw(ellipse(at(9.0f * side, -6.0f), 4.0f, 6.0f), kFur);
    layers[0].draw(circle(at(0.0f, -14.0f), 12.0f), kFur);
    for (float side : {-1.0f, 1.0f}) {
        const float lean = (0.18f + (side > 0.0f ? twitch : 0.0f)) * side;
        layers[0].draw(ellipse(at(5.0f * side, -2.0f), 4.5f, 14.0f, lean), kFur);
        layers[2].fill(ellipse(at(5.0f * side, -1.0f), 2.0f, 10.0f, lean), palette::kLight);
        layers[3].draw(circle(at(7.0f * side, -17.0f), 2.2f), kBright);
    }
    layers[1].draw(ellipse(at(0.0f, -24.0f), 4.0f, 3.0f), kSoft);
    return layers;
}

std::vector<Canvas> rabbitTail(int frame)
{
    std::vector<Canvas> layers = blankLayers(2);
    const float lift = 2.5f * std::sin(phaseOf(frame, kRabbitTailFrames));
    const Vec2 puffAt = at(lift * 0.6f, 34.0f - lift);
    layers[0].draw(blob(puffAt, 7.0f + 0.3f * lift, 0.12f, 5, 0.4f), kFur);
    layers[1].fill(circle(puffAt + Vec2{-2.0f, -2.0f}, 2.5f), palette::kWhite);
    return layers;
}

Mesh rabbitBodyMesh(int frame)
{
    const float breath = 0.5f + 0.5f * std::sin(phaseOf(frame, kRabbitBodyFrames));
    Mesh mesh;
    addChain(mesh, {{-24.0f, 0.0f, 9.0f}, {-10.0f, 0.0f, 14.0f}, {4.0f, 0.0f, 16.0f}}, 14.0f + breath, 9.0f);
    addChain(mesh, {{8.0f, 0.0f, 22.0f}, {16.0f, 0.0f, 24.0f}, {22.0f, 0.0f, 22.0f}}, 9.0f, 4.0f);
    for (float side : {-1.0f, 1.0f})
        addChain(mesh, {{8.0f, 4.0f * side, 30.0f}, {2.0f, 6.0f * side, 44.0f}, {-2.0f, 7.0f * side, 52.0f}}, 3.0f,
            1.5f);
    return mesh;
}

Mesh rabbitTailMesh(int frame)
{
    const float lift = 2.5f * std::sin(phaseOf(frame, kRabbitTailFrames));
    Mesh mesh;
    addChain(mesh, {{-32.0f, 0.0f, 8.0f + lift}, {-37.0f, 0.0f, 9.0f + lift}}, 6.0f, 4.0f);
    return mesh;
}

// [SECTION] Vapour

// A puff that rises and frays: lumps drifting out and up from the middle.
std::vector<Canvas> wisp(int size, int lumps, float swirl, ArtRandom& random)
{
    std::vector<Canvas> frames;
    const Vec2 centre{size * 0.5f, size * 0.5f};
    std::vector<float> angles, reaches;
    for (int i = 0; i < lumps; ++i) {
        angles.push_back(random.range(0.0f, kTwoPi));
        reaches.push_back(random.range(0.5f, 1.0f));
    }
    for (int f = 0; f < kPuffFrames; ++f) {
        const float t = static_cast<float>(f) / static_cast<float>(kPuffFrames - 1);
        Canvas canvas(size, size);
        for (int i = 0; i < lumps; ++i) {
            const float angle = angles[static_cast<size_t>(i)] + swirl * t;
            const float reach = size * 0.34f * reaches[static_cast<size_t>(i)] * (0.25f + 0.75f * t);
            const Vec2 p = centre + Vec2{std::cos(angle), std::sin(angle)} * reach + Vec2{0.0f, -size * 0.08f * t};
            canvas.fill(blob(p, size * 0.12f * (1.0f - 0.5f * t), 0.2f, 4, angle), palette::kWhite);
        }
        canvas.fill(circle(centre, size * 0.16f * (1.0f - t)), palette::kLight);
        canvas.fade(1.0f - 0.9f * t);
        frames.push_back(std::move(canvas));
    }
    return frames;
}

MetadataLines puffMetadata(int size, const char* frameTime)
{
    return {{"image_layer", "static"},
        {"anchor_pos_x", number(size * 0.5)},
        {"anchor_pos_y", number(size * 0.5)},
        {"frame_time", frameTime},
        {"loop", "0"}};
}

// [SECTION] Folders

void generateStorytellers(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path animations = dataRoot / "animations";

    const std::filesystem::path wolf = animations / "wolfrhetor" / "sit";
    Layers wolfBodyLayers({"0fur", "1mane", "2face", "3eyes"});
    for (int f = 0; f < kWolfRiseFrames; ++f)
        wolfBodyLayers.add(wolfBody(f));
    writeLayers(wolf / "body", groupMetadata("0.08", 0), wolfBodyLayers);
    writeShadowGroup(wolf / "bodyshadow", kWolfRiseFrames, wolfBodyMesh);
    Layers wolfTailLayers({"0fur", "1tip"});
    for (int f = 0; f < kWolfTailFrames; ++f)
        wolfTailLayers.add(wolfTail(f));
    writeLayers(wolf / "tail", groupMetadata("0.06", 1), wolfTailLayers, -0.5f);
    writeShadowGroup(wolf / "tailshadow", kWolfTailFrames, wolfTailMesh);

    const std::filesystem::path deer = animations / "deerrhetor" / "sit";
    Layers deerLayers({"0hide", "1spots", "2head", "3antlers"});
    for (int f = 0; f < kDeerFrames; ++f)
        deerLayers.add(deerBody(f));
    writeLayers(deer, groupMetadata("0.06", 0), deerLayers);
    writeShadowGroup(animations / "deerrhetor" / "sitshadow", kDeerFrames, deerBodyMesh);

    const std::filesystem::path cat = animations / "catrhetor";
    Layers catBodyLayers({"0fur", "1stripes", "2paws", "3chest"});
    for (int f = 0; f < kCatBodyFrames; ++f)
        catBodyLayers.add(catBody(f));
    writeLayers(cat / "body", groupMetadata("0.15", 1), catBodyLayers);
    writeShadowGroup(cat / "bodyshadow", kCatBodyFrames, catBodyMesh);
    Layers catHeadLayers({"0fur", "1ears", "2eyes"});
    catHeadLayers.add(catHead());
    writeLayers(cat / "head", groupMetadata("0.1", 0), catHeadLayers, 0.6f);
    writeShadowGroup(cat / "headshadow", 1, catHeadMesh);
    Layers catTailLayers({"0fur", "1rings"});
    for (int f = 0; f < kCatTailFrames; ++f)
        catTailLayers.add(catTail(f));
    writeLayers(cat / "tail", groupMetadata("0.07", 1), catTailLayers, -0.5f);
    writeShadowGroup(cat / "tailshadow", kCatTailFrames, catTailMesh);

    const std::filesystem::path rabbit = animations / "rabbitrhetor";
    Layers rabbitBodyLayers({"0fur", "1belly", "2ears", "3eyes"});
    for (int f = 0; f < kRabbitBodyFrames; ++f)
        rabbitBodyLayers.add(rabbitBody(f));
    writeLayers(rabbit / "body", groupMetadata("0.14", 1), rabbitBodyLayers);
    writeShadowGroup(rabbit / "bodyshadow", kRabbitBodyFrames, rabbitBodyMesh);
    Layers rabbitTailLayers({"0puff", "1tuft"});
    for (int f = 0; f < kRabbitTailFrames; ++f)
        rabbitTailLayers.add(rabbitTail(f));
    writeLayers(rabbit / "tail", groupMetadata("0.06", 1), rabbitTailLayers, -0.5f);
    writeShadowGroup(rabbit / "tailshadow", kRabbitTailFrames, rabbitTailMesh);

    const std::filesystem::path particles = dataRoot / "particles";
    ArtRandom random(kVapourSeed);
    writeImageFolder(particles / "vaporize" / "07", wisp(64, 5, 0.8f, random), puffMetadata(64, "0.1"));
    writeImageFolder(particles / "vaporize" / "08", wisp(64, 7, -1.1f, random), puffMetadata(64, "0.1"));
    writeImageFolder(particles / "vaporizebig" / "06", wisp(96, 6, 0.5f, random), puffMetadata(96, "0.12"));
}

} // namespace

VELDRUNE_DATAGEN("storytellers", generateStorytellers);

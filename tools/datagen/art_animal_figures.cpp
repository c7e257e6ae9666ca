// The animals' low-poly 3D figures that the ending shows as silhouettes, each a
// shadow group folder like the rabbit's (art_figure_meshes.cpp): "anim.amf" and one
// looping cycle of ".som" frames under "export/body/". The ending mostly looks at
// them from the side (the deer's bound, the wolf's gallop, the sheep's trot, the
// turtle's walk) and at the bird from the front (its wings beating up and down);
// the snake's slither, seen from straight above, is its walk's own shadow group
// (art_snake.cpp). Sizes follow the rabbit's (48 units long, 46 tall with its
// ears): the deer stands about 150 to its antler tips, the wolf 80 to its ears, the
// sheep, big enough to ride, 80, the giant turtle 160 long; the bird spans 80.
// Frames last the shadow groups' 0.1 s.
#include "art_figure_meshes.h"
#include "datagen.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <vector>

namespace {

using namespace datagen::art;

constexpr float kPi = 3.14159265f;
constexpr Vec3 kUp{0.0f, 0.0f, 1.0f};
constexpr Vec3 kLegUp{1.0f, 0.0f, 0.0f};   // the tube "up" of limbs that hang down
constexpr int kLimbSides = 6;
constexpr int kBodySides = 10;

constexpr int kDeerFrames = 10;   // one bound
constexpr int kWolfFrames = 8;    // one gallop stride
constexpr int kSheepFrames = 8;   // one trot stride
constexpr int kBirdFrames = 8;    // one wing beat
constexpr int kBirdGlideFrames = 4;    // as many as the glide, take-off and ground looks
constexpr int kBirdTakeoffFrames = 14;
constexpr int kBirdLookFrames = 8;
constexpr int kTurtleFrames = 12; // one step of each foot
constexpr int kTurtleWalkFrames = 25; // the turtle's walk group: two cycles and the loop's closing frame

float smooth(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

// The share of a cycle that a frame starts at.
float phaseOf(int frame, int frames)
{
    return static_cast<float>(frame) / static_cast<float>(frames);
}

// The phase wrapped into [0, 1).
float wrap(float phase)
{
    return phase - std::floor(phase);
}

// How far a leg at gait phase q is through lifting forward: 0 on the ground,
// up to 1 in the middle of its swing (the second half of the cycle).
float swing(float q)
{
    return std::max(0.0f, -std::sin(2.0f * kPi * q));
}

// One segment of a leg: its length and its angle from straight down in radians,
// positive swinging the lower end forward.
struct Bone {
    float length;
    float angle;
};

// A leg hanging from `hip`, thinning from `hipRadius` to `footRadius`.
void addLeg(Mesh& mesh, Vec3 hip, const std::vector<Bone>& bones, float hipRadius, float footRadius)
{
    std::vector<TubePoint> path{{hip, hipRadius, hipRadius}};
    Vec3 at = hip;
    for (size_t i = 0; i < bones.size(); ++i) {
        at = at + Vec3{std::sin(bones[i].angle), 0.0f, -std::cos(bones[i].angle)} * bones[i].length;
        const float t = static_cast<float>(i + 1) / static_cast<float>(bones.size());
        const float radius = hipRadius + (footRadius - hipRadius) * t;
        path.push_back({at, radius, radius});
    }
    addTube(mesh, path, kLimbSides, kLegUp);
}

// A round tube with the same half-widths across and up.
TubePoint roundAt(Vec3 at, float radius)
{
    return {at, radius, radius};
}

// The side (y) of a pair of paired parts: -1 right, +1 left.
constexpr float kSides[2] = {-1.0f, 1.0f};

// [SECTION] Deer

// The deer's bound, by key poses: leg swing and fold (front, hind), lift of the
// body in units and its pitch in radians (positive raises the head).
struct DeerPose {
    float phase;
    float front, frontFold, hind, hindFold, lift, pitch;
};

constexpr DeerPose kDeerKeys[] = {
    {0.00f, -0.25f, 0.15f, 0.45f, 0.35f, 0.0f, -0.04f}, // landed, hind legs brought under
    {0.15f, 0.35f, 1.90f, -0.35f, 0.00f, 5.0f, 0.22f},  // push-off: forelegs tucked
    {0.40f, 0.70f, 1.60f, -0.95f, 0.10f, 30.0f, 0.05f}, // in the air, stretched out
    {0.60f, 0.55f, 0.30f, -0.50f, 0.90f, 16.0f, -0.16f}, // forelegs reach down, hind legs tuck
    {0.78f, 0.05f, 0.10f, 0.00f, 1.20f, 2.0f, -0.14f},  // forelegs land
};

DeerPose deerPose(float phase)
{
    constexpr int count = static_cast<int>(std::size(kDeerKeys));
    int k = count - 1;
    while (k > 0 && kDeerKeys[k].phase > phase)
        --k;
    const DeerPose& a = kDeerKeys[k];
    const DeerPose& b = kDeerKeys[(k + 1) % count];
    const float end = k + 1 < count ? b.phase : 1.0f;
    const float t = smooth((phase - a.phase) / (end - a.phase));
    auto at = [t](float p, float q) { return p + (q - p) * t; };
    return {phase, at(a.front, b.front), at(a.frontFold, b.frontFold), at(a.hind, b.hind),
            at(a.hindFold, b.hindFold), at(a.lift, b.lift), at(a.pitch, b.pitch)};
}

// A male deer with antlers, bounding: the far legs a little behind the near ones
// so that both pairs show.
Mesh deerFrame(int frame)
{
    Mesh mesh;
    const float phase = phaseOf(frame, kDeerFrames);
    addTube(mesh,
            {roundAt({-41.0f, 0.0f, 72.0f}, 5.0f), {{-35.0f, 0.0f, 73.0f}, 12.0f, 14.0f},
             {{-10.0f, 0.0f, 72.0f}, 13.0f, 15.0f}, {{14.0f, 0.0f, 74.0f}, 13.0f, 17.0f},
             {{30.0f, 0.0f, 78.0f}, 11.0f, 15.0f}, roundAt({37.0f, 0.0f, 82.0f}, 6.0f)},
            kBodySides, kUp);
    addTube(mesh, {roundAt({27.0f, 0.0f, 82.0f}, 9.0f), roundAt({38.0f, 0.0f, 100.0f}, 6.5f),
                   roundAt({43.0f, 0.0f, 112.0f}, 5.5f)},
            8, kUp);
    addTube(mesh, {roundAt({39.0f, 0.0f, 115.0f}, 6.5f), roundAt({50.0f, 0.0f, 112.0f}, 5.0f),
                   roundAt({60.0f, 0.0f, 104.0f}, 3.0f), roundAt({62.0f, 0.0f, 103.0f}, 1.5f)},
            8, kUp);
    addTube(mesh, {roundAt({-40.0f, 0.0f, 77.0f}, 3.0f), roundAt({-46.0f, 0.0f, 83.0f}, 2.0f)}, kLimbSides, kUp);
    for (float s : kSides) {
        addTube(mesh, {{{40.0f, 4.0f * s, 118.0f}, 2.5f, 1.2f}, {{33.0f, 10.0f * s, 124.0f}, 0.6f, 0.3f}},
                kLimbSides, kUp);
        // The antlers: a beam sweeping up and back, with a brow tine and two
        // tines pointing forward.
        addTube(mesh, {roundAt({42.0f, 4.0f * s, 119.0f}, 1.8f), roundAt({41.0f, 8.0f * s, 132.0f}, 1.5f),
                       roundAt({36.0f, 11.0f * s, 144.0f}, 1.2f), roundAt({30.0f, 12.0f * s, 154.0f}, 0.6f)},
                kLimbSides, kLegUp);
        addTube(mesh, {roundAt({42.0f, 5.0f * s, 122.0f}, 1.0f), roundAt({50.0f, 5.0f * s, 125.0f}, 0.4f)},
                kLimbSides, kUp);
        addTube(mesh, {roundAt({41.0f, 7.0f * s, 128.0f}, 1.2f), roundAt({50.0f, 8.0f * s, 137.0f}, 0.5f)},
                kLimbSides, kUp);
        addTube(mesh, {roundAt({38.0f, 10.0f * s, 140.0f}, 1.1f), roundAt({46.0f, 12.0f * s, 151.0f}, 0.5f)},
                kLimbSides, kUp);

        const DeerPose pose = deerPose(wrap(phase - (s > 0.0f ? 0.04f : 0.0f)));
        addLeg(mesh, {24.0f, 7.0f * s, 70.0f},
               {{30.0f, pose.front}, {34.0f, pose.front - pose.frontFold}, {4.0f, pose.front - 0.5f * pose.frontFold}},
               5.5f, 2.0f);
        addLeg(mesh, {-30.0f, 7.0f * s, 72.0f},
               {{26.0f, pose.hind + 0.45f + 0.4f * pose.hindFold},
                {26.0f, pose.hind - 0.55f - 0.6f * pose.hindFold},
                {22.0f, pose.hind + 0.05f + 0.5f * pose.hindFold}},
               8.0f, 2.0f);
    }
    const DeerPose pose = deerPose(phase);
    pitchAndMove(mesh, 0, {0.0f, 0.0f, 72.0f}, pose.pitch, {0.0f, 0.0f, pose.lift});
    return mesh;
}

// [SECTION] Wolf

// A wolf at the gallop: the hind legs come under the body while the forelegs
// reach back, then all four stretch out; the tail streams behind.
Mesh wolfFrame(int frame)
{
    Mesh mesh;
    const float phase = phaseOf(frame, kWolfFrames);
    const float wag = 3.0f * std::sin(2.0f * kPi * phase);
    addTube(mesh,
            {roundAt({-35.0f, 0.0f, 45.0f}, 5.0f), {{-30.0f, 0.0f, 46.0f}, 10.0f, 11.0f},
             {{-10.0f, 0.0f, 46.0f}, 10.0f, 11.0f}, {{12.0f, 0.0f, 48.0f}, 12.0f, 15.0f},
             {{26.0f, 0.0f, 50.0f}, 11.0f, 13.0f}, roundAt({32.0f, 0.0f, 52.0f}, 6.0f)},
            kBodySides, kUp);
    addTube(mesh, {roundAt({25.0f, 0.0f, 53.0f}, 9.0f), roundAt({38.0f, 0.0f, 60.0f}, 7.5f)}, 8, kUp);
    addTube(mesh, {roundAt({35.0f, 0.0f, 62.0f}, 8.0f), roundAt({46.0f, 0.0f, 62.0f}, 6.0f),
                   roundAt({58.0f, 0.0f, 58.0f}, 3.0f), roundAt({62.0f, 0.0f, 57.0f}, 2.0f)},
            8, kUp);
    addTube(mesh, {roundAt({-33.0f, 0.0f, 48.0f}, 3.0f), roundAt({-46.0f, 0.0f, 44.0f + wag}, 5.0f),
                   roundAt({-60.0f, 0.0f, 38.0f + 2.0f * wag}, 4.0f), roundAt({-67.0f, 0.0f, 36.0f + 2.0f * wag}, 1.0f)},
            8, kUp);
    for (float s : kSides) {
        addTube(mesh, {{{38.0f, 4.0f * s, 67.0f}, 3.0f, 1.5f}, {{35.0f, 5.0f * s, 79.0f}, 0.5f, 0.3f}},
                kLimbSides, kLegUp);
        const float lag = s > 0.0f ? 0.1f : 0.0f;
        const float front = wrap(phase - 0.5f - lag);
        const float frontAngle = 0.7f * std::cos(2.0f * kPi * front);
        const float frontFold = 1.5f * swing(front);
        addLeg(mesh, {22.0f, 6.0f * s, 46.0f},
               {{20.0f, frontAngle}, {22.0f, frontAngle - frontFold}, {5.0f, frontAngle - 0.5f * frontFold + 0.3f}},
               5.0f, 1.6f);
        const float hind = wrap(phase - lag);
        const float hindAngle = 0.65f * std::cos(2.0f * kPi * hind);
        const float hindFold = swing(hind);
        addLeg(mesh, {-26.0f, 6.0f * s, 46.0f},
               {{20.0f, hindAngle + 0.5f}, {18.0f, hindAngle - 0.6f - 0.5f * hindFold},
                {10.0f, hindAngle + 0.1f + 0.3f * hindFold}},
               7.0f, 1.8f);
    }
    const float lift = 3.0f + 3.0f * std::cos(2.0f * kPi * phase);
    pitchAndMove(mesh, 0, {0.0f, 0.0f, 46.0f}, 0.08f * std::sin(2.0f * kPi * phase), {0.0f, 0.0f, lift});
    return mesh;
}

// [SECTION] Sheep

// A woolly sheep at the trot, diagonal legs together; the lumpy body is its wool.
Mesh sheepFrame(int frame)
{
    Mesh mesh;
    const float phase = phaseOf(frame, kSheepFrames);
    const float nod = 1.5f * std::cos(4.0f * kPi * phase);
    addTube(mesh,
            {roundAt({-39.0f, 0.0f, 54.0f}, 10.0f), roundAt({-34.0f, 0.0f, 55.0f}, 20.0f),
             {{-22.0f, 0.0f, 56.0f}, 24.0f, 23.0f}, {{-10.0f, 0.0f, 55.0f}, 22.0f, 21.0f},
             {{2.0f, 0.0f, 56.0f}, 25.0f, 24.0f}, roundAt({14.0f, 0.0f, 55.0f}, 22.0f),
             {{26.0f, 0.0f, 57.0f}, 22.0f, 21.0f}, roundAt({34.0f, 0.0f, 58.0f}, 14.0f),
             roundAt({37.0f, 0.0f, 58.0f}, 6.0f)},
            kBodySides, kUp);
    addTube(mesh, {{{30.0f, 0.0f, 60.0f}, 9.0f, 10.0f}, {{40.0f, 0.0f, 66.0f + nod}, 8.0f, 9.0f}}, 8, kUp);
    addTube(mesh, {{{38.0f, 0.0f, 70.0f + nod}, 9.0f, 10.0f}, {{48.0f, 0.0f, 68.0f + nod}, 7.0f, 8.0f},
                   roundAt({56.0f, 0.0f, 62.0f + nod}, 5.0f), roundAt({58.0f, 0.0f, 61.0f + nod}, 3.0f)},
            8, kUp);
    addTube(mesh, {{{35.0f, 0.0f, 77.0f + nod}, 8.0f, 5.0f}, {{44.0f, 0.0f, 77.0f + nod}, 6.0f, 4.0f}}, 8, kUp);
    addTube(mesh, {roundAt({-38.0f, 0.0f, 57.0f}, 4.0f), roundAt({-44.0f, 0.0f, 48.0f}, 2.0f)}, kLimbSides, kUp);
    for (float s : kSides) {
        addTube(mesh, {{{42.0f, 7.0f * s, 72.0f + nod}, 3.0f, 1.5f}, {{44.0f, 16.0f * s, 69.0f + nod}, 1.0f, 0.5f}},
                kLimbSides, kUp);
        // Left fore with right hind, right fore with left hind.
        const float front = wrap(phase - (s > 0.0f ? 0.0f : 0.5f));
        const float frontAngle = 0.4f * std::cos(2.0f * kPi * front);
        const float frontFold = 0.9f * swing(front);
        addLeg(mesh, {24.0f, 9.0f * s, 40.0f},
               {{18.0f, frontAngle}, {19.0f, frontAngle - frontFold}, {3.0f, frontAngle - frontFold}}, 4.0f, 2.2f);
        const float hind = wrap(front + 0.5f);
        const float hindAngle = 0.4f * std::cos(2.0f * kPi * hind);
        const float hindFold = 0.9f * swing(hind);
        addLeg(mesh, {-26.0f, 9.0f * s, 40.0f},
               {{15.0f, hindAngle + 0.35f}, {15.0f, hindAngle - 0.45f - 0.4f * hindFold},
                {12.0f, hindAngle + 0.1f + 0.3f * hindFold}},
               5.0f, 2.2f);
    }
    pitchAndMove(mesh, 0, {0.0f, 0.0f, 40.0f}, 0.0f, {0.0f, 0.0f, 1.5f * std::cos(4.0f * kPi * phase)});
    return mesh;
}

// [SECTION] Bird

// A bird beating its wings: each wing an arm and a hand, the hand trailing the
// arm through the beat; tail fanned behind, beak in front. A sitting bird folds its
// wings along its back.
Mesh birdMesh(float phase, bool folded)
{
    Mesh mesh;
    addTube(mesh,
            {roundAt({-12.0f, 0.0f, 0.0f}, 3.0f), roundAt({-8.0f, 0.0f, 0.0f}, 6.0f), roundAt({2.0f, 0.0f, 1.0f}, 7.0f),
             roundAt({9.0f, 0.0f, 2.0f}, 5.0f)},
            kBodySides, kUp);
    addTube(mesh, {roundAt({8.0f, 0.0f, 3.0f}, 5.0f), roundAt({13.0f, 0.0f, 4.0f}, 4.5f), roundAt({16.0f, 0.0f, 4.0f}, 2.0f)},
            8, kUp);
    addTube(mesh, {{{15.0f, 0.0f, 3.5f}, 1.8f, 1.5f}, {{22.0f, 0.0f, 3.0f}, 0.2f, 0.2f}}, kLimbSides, kUp);
    addTube(mesh,
            {{{-10.0f, 0.0f, 0.0f}, 3.0f, 1.2f}, {{-20.0f, 0.0f, -1.0f}, 6.0f, 1.0f},
             {{-25.0f, 0.0f, -1.5f}, 7.0f, 0.8f}},
            kLimbSides, kUp);
    if (folded) {
        for (float s : kSides)
            addTube(mesh, {{{4.0f, 5.0f * s, 3.0f}, 6.0f, 2.5f}, {{-14.0f, 4.0f * s, 2.0f}, 3.0f, 1.2f}}, kLimbSides, kUp);
        return mesh;
    }
    const float arm = 0.15f + 0.75f * std::cos(2.0f * kPi * phase);
    const float hand = arm + 0.35f * std::cos(2.0f * kPi * phase - 0.8f);
    for (float s : kSides) {
        const Vec3 shoulder{2.0f, 5.0f * s, 2.0f};
        const Vec3 elbow = shoulder + Vec3{-1.0f, 16.0f * s * std::cos(arm), 16.0f * std::sin(arm)};
        const Vec3 tip = elbow + Vec3{-7.0f, 20.0f * s * std::cos(hand), 20.0f * std::sin(hand)};
        addTube(mesh,
                {{shoulder, 8.0f, 2.5f}, {elbow, 7.0f, 2.0f}, {elbow + (tip - elbow) * 0.85f, 4.0f, 1.4f},
                 {tip, 1.0f, 0.6f}},
                kLimbSides, kUp);
    }
    return mesh;
}

Mesh birdFrame(int frame)
{
    return birdMesh(phaseOf(frame, kBirdFrames), false);
}

// The glide holds the wings level (a quarter into the beat).
Mesh birdGlideFrame(int /*frame*/)
{
    return birdMesh(0.25f, false);
}

// The take-off: three frames crouched with folded wings, then beats.
Mesh birdTakeoffFrame(int frame)
{
    return frame < 3 ? birdMesh(0.0f, true) : birdMesh(phaseOf(frame - 3, kBirdFrames), false);
}

Mesh birdSittingFrame(int /*frame*/)
{
    return birdMesh(0.0f, true);
}

// [SECTION] Turtle

// The giant turtle's feet: where a foot is, forward of its hip and above the
// ground, at gait phase q. A foot is down three quarters of the cycle.
Vec3 turtleFoot(float q)
{
    constexpr float kDown = 0.75f;
    constexpr float kReach = 12.0f; // units ahead of and behind the hip
    if (q < kDown)
        return {kReach - 2.0f * kReach * q / kDown, 0.0f, 0.0f};
    const float r = (q - kDown) / (1.0f - kDown);
    return {-kReach + 2.0f * kReach * smooth(r), 0.0f, 9.0f * std::sin(kPi * r)};
}

// A giant turtle walking: a high domed shell with a rim, stumpy legs that step one
// after another (left hind, left fore, right hind, right fore), the head nodding
// out and in with the steps.
Mesh turtleFrame(int frame)
{
    struct Level {
        float z, radiusX, radiusY;
    };
    constexpr Level kShell[] = {{20.0f, 58.0f, 44.0f}, {23.0f, 63.0f, 48.0f}, {28.0f, 62.0f, 47.0f},
                                {38.0f, 56.0f, 43.0f}, {48.0f, 45.0f, 35.0f}, {56.0f, 30.0f, 24.0f},
                                {60.0f, 12.0f, 10.0f}, {61.0f, 3.0f, 3.0f}};
    constexpr int kShellSides = 14;
    Mesh mesh;
    const float phase = phaseOf(frame, kTurtleFrames);
    std::vector<std::vector<Vec3>> shell;
    for (const Level& level : kShell) {
        std::vector<Vec3> section;
        for (const Vec2& p : ring({0.0f, 0.0f}, level.radiusX, level.radiusY, kShellSides))
            section.push_back({p.x, p.y, level.z});
        shell.push_back(std::move(section));
    }
    addLoft(mesh, shell);

    const float reach = 3.0f * std::sin(4.0f * kPi * phase);
    addTube(mesh,
            {roundAt({50.0f, 0.0f, 28.0f}, 10.0f), roundAt({68.0f + reach, 0.0f, 34.0f}, 8.0f),
             {{74.0f + reach, 0.0f, 38.0f}, 10.0f, 9.0f}, {{86.0f + reach, 0.0f, 37.0f}, 8.0f, 7.0f},
             roundAt({92.0f + reach, 0.0f, 34.0f}, 4.0f)},
            8, kUp);
    addTube(mesh, {{{-56.0f, 0.0f, 22.0f}, 6.0f, 5.0f}, roundAt({-70.0f, 0.0f, 16.0f}, 1.0f)}, kLimbSides, kUp);
    struct Leg {
        float x, side, offset; // hip along the body, side, gait phase offset
    };
    constexpr Leg kLegs[] = {{-36.0f, 1.0f, 0.0f}, {38.0f, 1.0f, 0.25f}, {-36.0f, -1.0f, 0.5f}, {38.0f, -1.0f, 0.75f}};
    for (const Leg& leg : kLegs) {
        const Vec3 foot = turtleFoot(wrap(phase - leg.offset));
        const float y = 34.0f * leg.side;
        addTube(mesh,
                {roundAt({leg.x, y, 28.0f}, 9.0f), roundAt({leg.x + 0.5f * foot.x, 1.12f * y, 12.0f + foot.z}, 8.0f),
                 roundAt({leg.x + foot.x, 1.2f * y, 2.0f + foot.z}, 9.5f),
                 roundAt({leg.x + foot.x + 1.0f, 1.2f * y, foot.z}, 8.0f)},
                8, kLegUp);
    }
    pitchAndMove(mesh, 0, {0.0f, 0.0f, 0.0f}, 0.0f, {0.0f, 0.0f, 1.2f * std::cos(4.0f * kPi * phase)});
    return mesh;
}

// [SECTION] Folders

// A group folder of one part ("body") whose frames `make` builds, placed at
// `anchorZ` (the anchor's other coordinates 0) and at its modelled size.
void writeFigure(const std::filesystem::path& folder, float anchorZ, int frames, const std::function<Mesh(int)>& make)
{
    writeMetadata(folder / "anim.amf", {{"anchor_pos_x", "0"},
                                        {"anchor_pos_y", "0"},
                                        {"anchor_pos_z", number(anchorZ)},
                                        {"scale3d", "1"},
                                        {"allow_bend", "0"}});
    for (int f = 0; f < frames; ++f)
        writeSom(folder / "export" / "body" / somFrameName(f), make(f));
}

void generateAnimalFigures(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path animations = dataRoot / "animations";
    writeFigure(animations / "deerm" / "jumpshadow", 0.0f, kDeerFrames, deerFrame);
    writeFigure(animations / "wolf" / "runcycleshadow", 0.0f, kWolfFrames, wolfFrame);
    // The ending brings the sheep close without lifting it: it is anchored at the
    // middle of its height rather than at its feet.
    writeFigure(animations / "sheep" / "trotshadow", -40.0f, kSheepFrames, sheepFrame);
    writeFigure(animations / "bird" / "flapshadow", 0.0f, kBirdFrames, birdFrame);
    // The turtle's figure is also the shadow of its walk group, frame for frame.
    writeFigure(animations / "turtle" / "walkshadow", 0.0f, kTurtleWalkFrames,
                [](int frame) { return turtleFrame(frame % kTurtleFrames); });
    writeFigure(animations / "bird" / "flyidleshadow", 0.0f, kBirdGlideFrames, birdGlideFrame);
    writeFigure(animations / "bird" / "takeoffshadow", 0.0f, kBirdTakeoffFrames, birdTakeoffFrame);
    writeFigure(animations / "bird" / "groundlookleftshadow", 0.0f, kBirdLookFrames, birdSittingFrame);
    writeFigure(animations / "bird" / "groundlookrightshadow", 0.0f, kBirdLookFrames, birdSittingFrame);
}

} // namespace

VELDRUNE_DATAGEN("animal_figures", generateAnimalFigures);

// The avatar's figure seen from above, in both variants: ten animation groups under
// data/animations/avatar/01/ and 02/ (idle breathing and looking round, the walk and
// run cycles, falling, sitting, mounting, the mount jump, the jump from a sheep and
// swimming), each with its shadow group of low 3D meshes beside it ("<name>shadow",
// none for swimming). The figure faces the top of the picture; its parts are drawn
// white with ink outlines so that the avatar's palette row gives each its colour
// (the palette is chosen per colour scheme to stand off the ground): part 0 the legs
// and arms, part 1 the cloak, part 2 the head. The figure is as wide as the avatar's
// bounding circle, so that it reads at the game camera's height (about half a pixel
// per unit at 1280 x 720), and each part is drawn at the height it has on the
// standing figure, above the ground it stands on. Walk and run have twelve frames
// with the feet passing on frames 0 and 6 and planted on 2-3 and 8-9, where the game
// plays footsteps and lets the avatar stop.
#include "art_common.h"
#include "art_figure_meshes.h"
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
constexpr int kSize = 160;          // pixels, square; one pixel is one world unit
constexpr float kCentre = 80.0f;    // the anchor: the avatar's position
constexpr float kFigureScale = 2.5f; // pose offsets and part sizes below are given at 1/2.5 of their size
constexpr int kCycleFrames = 12;    // walk and run
constexpr int kIdleFrames = 8;
constexpr int kLookFrames = 12;
constexpr int kFallFrames = 8;
constexpr int kSitFrames = 10;
constexpr int kMountFrames = 8;
constexpr int kMountJumpFrames = 8;
constexpr int kJumpFrames = 16;
constexpr int kSwimFrames = 18;
constexpr float kSettledAt = 0.75f; // share of the mount animation taken to reach the seat
constexpr float kHopScale = 0.15f;  // the figure's growth at the top of the hop onto a back
constexpr float kRockLean = 0.8f;   // pose units: the rocking seat's bend over the neck
constexpr float kSeatLift = 45.0f;  // world units: the seated figure's shadow column stands this high

// Heights of the parts above the feet (world units, the sprite's depth offset): the
// figure stands over the ground, so the ground and what lies flat on it never cover it.
constexpr const char* kLimbHeight = "50";
constexpr const char* kCloakHeight = "90";
constexpr const char* kHeadHeight = "112";

const Style kLimbStyle{palette::kWhite, palette::kInk, 3.0f, 0.25f};
const Style kCloakStyle{palette::kWhite, palette::kInk, 3.4f, 0.3f};
const Style kHeadStyle{palette::kWhite, palette::kInk, 3.0f, 0.22f};
const Style kHairStyle{palette::kLight, palette::kInk, 2.6f, 0.15f};
constexpr float kFoldWidth = 2.0f; // pixels: the fold down the back of the cloak

// One pose of the figure, in pose units (kFigureScale pixels each; forward is up, -y)
// and radians.
struct Pose {
    float leftFoot = 0.0f;   // forward offset of each foot
    float rightFoot = 0.0f;
    float footSpread = 6.0f; // sideways offset of each foot
    float leftArm = 0.0f;    // forward offset of each hand
    float rightArm = 0.0f;
    float armSpread = 17.0f;
    float lean = 0.0f;       // the cloak and head move forward by this
    float scale = 1.0f;      // the whole figure (nearer the camera when above 1)
    float headTurn = 0.0f;   // radians, the face turning aside
    float bodyStretch = 1.0f; // the cloak's length along the body
    float bodyWidth = 1.0f;  // the cloak's and the shoulders' width across the body
    float tilt = 0.0f;       // the whole figure turned in the picture
};

// Each field of a and b mixed by k (0 gives a, 1 gives b).
Pose mixPoses(const Pose& a, const Pose& b, float k)
{
    const auto m = [k](float x, float y) { return x + (y - x) * k; };
    Pose pose;
    pose.leftFoot = m(a.leftFoot, b.leftFoot);
    pose.rightFoot = m(a.rightFoot, b.rightFoot);
    pose.footSpread = m(a.footSpread, b.footSpread);
    pose.leftArm = m(a.leftArm, b.leftArm);
    pose.rightArm = m(a.rightArm, b.rightArm);
    pose.armSpread = m(a.armSpread, b.armSpread);
    pose.lean = m(a.lean, b.lean);
    pose.scale = m(a.scale, b.scale);
    pose.headTurn = m(a.headTurn, b.headTurn);
    pose.bodyStretch = m(a.bodyStretch, b.bodyStretch);
    pose.bodyWidth = m(a.bodyWidth, b.bodyWidth);
    pose.tilt = m(a.tilt, b.tilt);
    return pose;
}

Vec2 place(const Pose& pose, Vec2 offset)
{
    return Vec2{kCentre, kCentre} + rotate(offset * (pose.scale * kFigureScale), pose.tilt);
}

// The three parts of one frame of a variant.
struct Frame {
    Canvas limbs{kSize, kSize};
    Canvas cloak{kSize, kSize};
    Canvas head{kSize, kSize};
};

Frame drawFigure(const Pose& pose, int variant)
{
    Frame frame;
    const float s = pose.scale * kFigureScale;
    // Feet and hands.
    const Vec2 leftFoot = place(pose, {-pose.footSpread, -pose.leftFoot});
    const Vec2 rightFoot = place(pose, {pose.footSpread, -pose.rightFoot});
    frame.limbs.draw(ellipse(leftFoot, 4.0f * s, 6.0f * s, pose.tilt), kLimbStyle);
    frame.limbs.draw(ellipse(rightFoot, 4.0f * s, 6.0f * s, pose.tilt), kLimbStyle);
    const Vec2 leftShoulder = place(pose, {-11.0f * pose.bodyWidth, -pose.lean});
    const Vec2 rightShoulder = place(pose, {11.0f * pose.bodyWidth, -pose.lean});
    const Vec2 leftHand = place(pose, {-pose.armSpread, -pose.lean - pose.leftArm});
    const Vec2 rightHand = place(pose, {pose.armSpread, -pose.lean - pose.rightArm});
    frame.limbs.draw(capsule(leftShoulder, leftHand, 3.2f * s), kLimbStyle);
    frame.limbs.draw(capsule(rightShoulder, rightHand, 3.2f * s), kLimbStyle);
    // The cloak over the shoulders; variant 2 wears a longer, pointed one.
    const Vec2 body = place(pose, {0.0f, -pose.lean + 2.0f});
    if (variant == 1) {
        frame.cloak.draw(ellipse(body, 15.0f * s * pose.bodyWidth, 11.0f * s * pose.bodyStretch, pose.tilt),
                         kCloakStyle);
        // A fold from the collar down the back, so that the cloak shows which way it hangs.
        const Vec2 collar = place(pose, {0.0f, -pose.lean + 4.0f});
        const Vec2 hem = place(pose, {0.0f, -pose.lean + 2.0f + 10.0f * pose.bodyStretch});
        frame.cloak.fill(capsule(collar, hem, 0.5f * kFoldWidth), palette::kMid);
    } else {
        const Vec2 tail = place(pose, {0.0f, -pose.lean + 2.0f + 13.0f * pose.bodyStretch});
        frame.cloak.draw(unite(ellipse(body, 15.0f * s * pose.bodyWidth, 11.0f * s * pose.bodyStretch, pose.tilt),
                                 leaf(body, tail, 16.0f * s * pose.bodyWidth)),
                         kCloakStyle);
    }
    // The head: a round head with a tuft at the back (variant 1) or a wide hat with
    // a crown (variant 2); the nose marks where the face looks.
    const Vec2 head = place(pose, {0.0f, -pose.lean - 1.0f});
    const float face = pose.tilt - pose.headTurn;
    const Vec2 nose = head + rotate(Vec2{0.0f, -6.5f * s}, face);
    if (variant == 1) {
        const Vec2 tuft = head + rotate(Vec2{0.0f, 6.5f * s}, face);
        frame.head.draw(circle(tuft, 2.8f * s), kHairStyle);
        frame.head.draw(circle(head, 6.2f * s), kHeadStyle);
        frame.head.draw(circle(nose, 1.8f * s), kHeadStyle);
        frame.head.fill(ellipse(head + rotate(Vec2{0.0f, 2.0f * s}, face), 5.0f * s, 3.3f * s, face),
                        palette::kMid);
    } else {
        frame.head.draw(circle(nose, 1.8f * s), kHeadStyle);
        frame.head.draw(circle(head, 7.4f * s), kHairStyle);
        frame.head.draw(circle(head + rotate(Vec2{0.0f, 1.0f * s}, face), 4.2f * s), kHeadStyle);
    }
    return frame;
}

float phaseOf(int frame, int frames)
{
    return kTwoPi * static_cast<float>(frame) / static_cast<float>(frames);
}

float progressOf(int frame, int frames)
{
    return frames > 1 ? static_cast<float>(frame) / static_cast<float>(frames - 1) : 0.0f;
}

// Sitting on an animal's back, seen from above: folded and small, bent forward with
// the hands on the neck either side of it, the cloak gathered narrow over the back
// and the feet hanging down the flanks, so that the animal's back shows on both sides
// of the rider and behind it. The seat lies just behind the animal's shoulders.
Pose seatedPose()
{
    Pose pose;
    pose.scale = 0.85f;
    pose.bodyWidth = 0.5f;
    pose.bodyStretch = 0.95f;
    pose.lean = 3.0f;
    pose.leftArm = 12.0f;
    pose.rightArm = 12.0f;
    pose.armSpread = 7.0f;
    pose.footSpread = 12.0f;
    pose.leftFoot = 2.0f;
    pose.rightFoot = 2.0f;
    return pose;
}

// How far the mount animation has settled into the seat at progress t: all the way
// from three quarters on.
float settleOf(float t)
{
    return std::min(t / kSettledAt, 1.0f);
}

// Feet pass each other on frames 0 and 6 and are furthest apart on 3 and 9.
Pose cyclePose(int frame, float stride, float arm, float lean)
{
    const float p = std::sin(phaseOf(frame, kCycleFrames) + 0.0f);
    Pose pose;
    pose.leftFoot = stride * p;
    pose.rightFoot = -stride * p;
    pose.leftArm = -arm * p;
    pose.rightArm = arm * p;
    pose.lean = lean;
    return pose;
}

Pose poseFor(const std::string& anim, int frame, int frames)
{
    const float t = progressOf(frame, frames);
    const float phase = phaseOf(frame, frames);
    Pose pose;
    if (anim == "idlebreathing") {
        pose.bodyStretch = 1.0f + 0.05f * std::sin(phase);
        pose.armSpread = 17.0f + 0.6f * std::sin(phase);
    } else if (anim == "idlelookaround") {
        pose.headTurn = 0.9f * std::sin(phase);
    } else if (anim == "slowrun") {
        pose = cyclePose(frame, 9.0f, 6.0f, 1.0f);
    } else if (anim == "run") {
        pose = cyclePose(frame, 14.0f, 9.0f, 4.0f);
        pose.armSpread = 15.0f;
    } else if (anim == "fall") {
        // Tips forward onto the ground and lies there, arms thrown out.
        pose.lean = 14.0f * t;
        pose.bodyStretch = 1.0f + 0.6f * t;
        pose.armSpread = 17.0f + 8.0f * t;
        pose.leftArm = 10.0f * t;
        pose.rightArm = 10.0f * t;
        pose.leftFoot = -6.0f * t;
        pose.rightFoot = -4.0f * t;
        pose.scale = 1.0f - 0.1f * t;
    } else if (anim == "sit") {
        // Folds down with the feet drawn up in front and the hands on the knees.
        pose.leftFoot = 11.0f * t;
        pose.rightFoot = 11.0f * t;
        pose.footSpread = 6.0f + 2.0f * t;
        pose.leftArm = 8.0f * t;
        pose.rightArm = 8.0f * t;
        pose.armSpread = 17.0f - 5.0f * t;
        pose.lean = -3.0f * t;
        pose.scale = 1.0f - 0.12f * t;
    } else if (anim == "mount") {
        // Reaches forward, springs up and settles into the seat, which the last two
        // frames hold: the ride rocks between them with its speed, the rider bending
        // a little further over the neck on the first.
        const float settle = settleOf(t);
        Pose reach;
        reach.leftArm = 10.0f;
        reach.rightArm = 10.0f;
        reach.lean = 3.0f;
        pose = mixPoses(reach, seatedPose(), settle);
        pose.scale += kHopScale * std::sin(kPi * settle);
        if (frame == frames - 2)
            pose.lean += kRockLean;
    } else if (anim == "mountjump") {
        // Rides the leap in the seat: rises with the animal (nearer the camera), the
        // arms out for balance, and comes down into the seat the mount animation's
        // last frame holds.
        const float rise = std::sin(kPi * t);
        pose = seatedPose();
        pose.armSpread += 8.0f * rise;
        pose.leftArm -= 6.0f * rise;
        pose.rightArm = pose.leftArm;
        pose.footSpread += 2.0f * rise;
        pose.scale += 0.2f * rise;
    } else if (anim == "jumpsheep") {
        // Crouch, spring with the arms up, fly stretched, land.
        const float rise = std::sin(kPi * t);
        pose.scale = 1.0f + 0.3f * rise;
        pose.leftArm = 12.0f * rise;
        pose.rightArm = 12.0f * rise;
        pose.armSpread = 14.0f + 6.0f * rise;
        pose.leftFoot = -6.0f * rise;
        pose.rightFoot = -6.0f * rise;
        pose.lean = 3.0f * rise;
    } else if (anim == "swim") {
        // Breaststroke: the arms sweep out and back, the legs kick behind.
        const float sweep = 0.5f - 0.5f * std::cos(phase);
        pose.leftArm = 10.0f - 14.0f * sweep;
        pose.rightArm = pose.leftArm;
        pose.armSpread = 12.0f + 10.0f * sweep;
        pose.leftFoot = -14.0f + 4.0f * sweep;
        pose.rightFoot = pose.leftFoot;
        pose.footSpread = 5.0f + 6.0f * (1.0f - sweep);
        pose.bodyStretch = 1.3f;
        pose.lean = 2.0f;
    }
    return pose;
}

struct AnimSpec {
    const char* name;
    int frames;
    const char* frameTime; // seconds
    const char* loop;      // 0 play once, 1 wrap
};

const AnimSpec kAnims[] = {
    {"idlebreathing", kIdleFrames, "0.25", "1"},
    {"idlelookaround", kLookFrames, "0.2", "0"},
    {"slowrun", kCycleFrames, "0.07", "1"},
    {"run", kCycleFrames, "0.055", "1"},
    {"fall", kFallFrames, "0.09", "0"},
    {"sit", kSitFrames, "0.08", "0"},
    {"mount", kMountFrames, "0.09", "0"},
    {"mountjump", kMountJumpFrames, "0.08", "0"},
    {"jumpsheep", kJumpFrames, "0.06", "0"},
    {"swim", kSwimFrames, "0.07", "1"},
};

// [SECTION] Shadow meshes

// The figure as stacked prisms 120 units tall (x forward, y to the left) under the
// picture's parts at the same scale: feet and legs, the cloaked body, the head. The
// picture's pose folds it down for sitting and lays it flat for the fall; on an
// animal's back the column stands on the back, its legs hanging down the flanks.
Mesh shadowMesh(const Pose& pose, const std::string& anim, float t)
{
    float height = 1.0f; // of the standing figure
    if (anim == "sit")
        height = 1.0f - 0.45f * t;
    else if (anim == "fall")
        height = 1.0f - 0.8f * t;
    float seat = 0.0f; // 1 astride an animal
    if (anim == "mount")
        seat = settleOf(t);
    else if (anim == "mountjump")
        seat = 1.0f;
    const float k = pose.scale * kFigureScale;
    Mesh mesh;
    const float lift = kSeatLift * seat;
    const float legTop = 50.0f * height + lift;
    const float bodyTop = 98.0f * height + lift;
    const float headTop = 120.0f * height + lift;
    addPrism(mesh, ring({pose.leftFoot * k, pose.footSpread * k}, 5.0f * k, 4.0f * k, 6), lift, legTop);
    addPrism(mesh, ring({pose.rightFoot * k, -pose.footSpread * k}, 5.0f * k, 4.0f * k, 6), lift, legTop);
    const float lean = pose.lean * k;
    addPrism(mesh, ring({lean - 2.0f * k, 0.0f}, 10.0f * k * pose.bodyStretch, 14.5f * k * pose.bodyWidth, 10), legTop,
             bodyTop);
    addPrism(mesh, ring({lean + 1.0f * k, 0.0f}, 6.0f * k, 6.0f * k, 8), bodyTop + 1.0f, headTop);
    return mesh;
}

std::string frameFile(int frame, const char* extension)
{
    char name[16];
    std::snprintf(name, sizeof name, "%02d.%s", frame, extension);
    return name;
}

void writeVariant(const std::filesystem::path& folder, int variant)
{
    for (const AnimSpec& spec : kAnims) {
        const std::string name = spec.name;
        const bool swim = name == "swim";
        std::vector<Canvas> limbs, cloak, head;
        for (int f = 0; f < spec.frames; ++f) {
            Frame frame = drawFigure(poseFor(name, f, spec.frames), variant);
            limbs.push_back(std::move(frame.limbs));
            cloak.push_back(std::move(frame.cloak));
            head.push_back(std::move(frame.head));
        }
        MetadataLines group{{"image_layer", "main_char"},
                            {"anchor_pos_x", number(kCentre)},
                            {"anchor_pos_y", number(kCentre)},
                            {"frame_time", spec.frameTime},
                            {"loop", spec.loop}};
        if (swim)
            group.push_back({"anchor_pos_y2", number(kCentre + 24.0f * kFigureScale)}); // the tail row of the bent body
        writeAnimationGroup(folder / name, group,
                            {{"a_limbs", std::move(limbs), {{"offset_z", kLimbHeight}}},
                             {"b_cloak", std::move(cloak), {{"offset_z", kCloakHeight}}},
                             {"c_head", std::move(head), {{"offset_z", kHeadHeight}, {"allow_bend", "0"}}}});
        if (swim)
            continue;
        const std::filesystem::path shadow = folder / (name + "shadow");
        writeMetadata(shadow / "anim.amf",
                      {{"anchor_pos_x", "0"}, {"anchor_pos_y", "0"}, {"anchor_pos_z", "0"}, {"scale3d", "1"}});
        for (int f = 0; f < spec.frames; ++f) {
            const Pose pose = poseFor(name, f, spec.frames);
            writeSom(shadow / "export" / "body" / frameFile(f, "som"),
                     shadowMesh(pose, name, progressOf(f, spec.frames)));
        }
    }
}

void generateAvatar(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path avatar = dataRoot / "animations" / "avatar";
    writeVariant(avatar / "01", 1);
    writeVariant(avatar / "02", 2);
    // The swimming figure takes its colours from the second palette of the avatar's table.
    writeMetadata(dataRoot / "colors" / "avatar_swim.clr", {{"x", "44"}, {"y", "1"}, {"w", "8"}, {"h", "1"}});
}

} // namespace

VELDRUNE_DATAGEN("avatar", generateAvatar);

// The snake seen from above: two animation groups under data/animations/snake/ (the
// slithering "walk", 24 frames of one wave running down the body, and the "attack",
// coiling back and striking), each with its shadow group of low tubes along the same
// body line (the ending also shows the walk's shadow figure as a silhouette), the
// overlay that swells at the mouth before a spit ("particles/snake/spitstart") and
// the snakes' colour tables. The figure faces the top of the picture; the body,
// its markings and the head are drawn in light greys with ink outlines so that the
// palette row gives each its colour: column 0 the body, 1 the markings, 2 the head,
// 4 (the second last) the spit. The mouth lies 90 ahead of the snake's position, as
// the game expects; the body bends between the position and 60 behind it.
#include "art_creature_colors.h"
#include "art_figure_meshes.h"
#include "datagen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace datagen::art;

constexpr float kPi = 3.14159265f;
constexpr Vec3 kUp{0.0f, 0.0f, 1.0f};

constexpr int kWidth = 72;             // pixels; one pixel is one world unit
constexpr int kHeight = 208;
constexpr float kAnchorX = 36.0f;      // the snake's position
constexpr float kAnchorY = 106.0f;
constexpr float kBendLength = 60.0f;   // the body bends from the position to this far behind
constexpr float kSnout = 98.0f;        // the snout tip, ahead of the position
constexpr float kTail = -96.0f;        // the tail tip
constexpr int kWalkFrames = 24;        // the game spits only on frames below 3 or above 19
constexpr int kAttackFrames = 10;
constexpr int kBodyPoints = 40;
constexpr int kSpitFrames = 8;
constexpr int kSpitWidth = 48;
constexpr int kSpitHeight = 124;
constexpr float kSpitAnchorY = 118.0f;
constexpr float kMouth = 90.0f;

const Style kBodyStyle{palette::kLight, palette::kInk, 2.2f, 0.22f};
const Style kHeadStyle{palette::kLight, palette::kInk, 2.2f, 0.2f};

// Half-widths of the body from the tail tip (0) to the snout (1).
struct Girth {
    float at, width;
};

constexpr Girth kGirth[] = {{0.0f, 0.8f}, {0.15f, 3.4f}, {0.3f, 6.0f}, {0.8f, 6.4f},
                            {0.88f, 5.0f}, {0.94f, 8.0f}, {0.985f, 6.2f}, {1.0f, 3.0f}};

float girth(float u)
{
    for (size_t i = 1; i < std::size(kGirth); ++i)
        if (u <= kGirth[i].at) {
            const Girth& a = kGirth[i - 1];
            const Girth& b = kGirth[i];
            return a.width + (b.width - a.width) * (u - a.at) / (b.at - a.at);
        }
    return kGirth[std::size(kGirth) - 1].width;
}

// A pose: the wave's phase, how far the snake is coiled back (0..1) and how far its
// head strikes forward (0..1).
struct Pose {
    float phase = 0.0f;
    float coil = 0.0f;
    float strike = 0.0f;
    bool tongue = false;
};

// A point of the body line: forward of and to the right of the position.
struct BodyPoint {
    float forward, side, width;
};

std::vector<BodyPoint> bodyLine(const Pose& pose)
{
    std::vector<BodyPoint> line;
    const float reach = -22.0f * pose.coil + 10.0f * pose.strike;
    for (int i = 0; i <= kBodyPoints; ++i) {
        const float u = static_cast<float>(i) / static_cast<float>(kBodyPoints);
        // The slither: a wave from the head to the tail, calm at the head.
        const float calm = 1.0f - 0.8f * u * u * u;
        const float wave = (3.0f + 12.0f * std::sin(kPi * u)) * calm *
            std::sin(2.0f * kPi * (1.75f * u + pose.phase)) * (1.0f - 0.6f * pose.coil);
        // Coiled: an S of the neck and fore body, pulled back.
        const float s = pose.coil * 18.0f * std::sin(3.0f * kPi * u) * std::sin(kPi * u);
        const float forward = kTail + (kSnout - kTail) * u + reach * u * u * (1.0f - 0.5f * pose.coil * (1.0f - u));
        line.push_back({forward, wave + s, girth(u)});
    }
    return line;
}

Vec2 at(float forward, float side)
{
    return {kAnchorX + side, kAnchorY - forward};
}

struct Frame {
    Canvas body{kWidth, kHeight};
    Canvas marks{kWidth, kHeight};
    Canvas head{kWidth, kHeight};
};

Frame drawSnake(const Pose& pose)
{
    Frame frame;
    const std::vector<BodyPoint> line = bodyLine(pose);
    const size_t neck = line.size() - 5; // the head covers the last points
    Shape body = capsule(at(line[0].forward, line[0].side), at(line[1].forward, line[1].side), line[0].width);
    for (size_t i = 1; i + 1 < neck + 1; ++i) {
        body = unite(body, capsule(at(line[i].forward, line[i].side), at(line[i + 1].forward, line[i + 1].side),
                               line[i].width));
    }
    frame.body.draw(body, kBodyStyle);
    // Markings: a diamond on the back every few points, smaller towards the tail.
    for (size_t i = 4; i < neck; i += 3) {
        const Vec2 a = at(line[i].forward, line[i].side);
        const Vec2 b = at(line[i + 1].forward, line[i + 1].side);
        const Vec2 middle = (a + b) * 0.5f;
        const float angle = std::atan2(b.y - a.y, b.x - a.x);
        frame.marks.fill(ellipse(middle, 0.75f * line[i].width, 0.45f * line[i].width, angle), palette::kWhite);
    }
    // The head: a broad wedge on the neck, eyes near its sides.
    const BodyPoint& n = line[neck - 1];
    const BodyPoint& tip = line.back();
    const Vec2 back = at(n.forward, n.side);
    const Vec2 front = at(tip.forward, tip.side);
    const float angle = std::atan2(front.y - back.y, front.x - back.x);
    const Vec2 centre = back + (front - back) * 0.55f;
    const float half = length(front - back) * 0.55f;
    frame.head.draw(unite(ellipse(centre, half, 8.5f, angle), capsule(back, centre, 5.5f)), kHeadStyle);
    const Vec2 ahead = rotate(Vec2{1.0f, 0.0f}, angle);
    const Vec2 across{-ahead.y, ahead.x};
    for (float s : {-1.0f, 1.0f})
        frame.head.fill(circle(centre + ahead * 3.0f + across * (5.5f * s), 1.8f), palette::kInk);
    if (pose.tongue) {
        const Vec2 root = front + ahead * 1.0f;
        const Vec2 fork = front + ahead * 9.0f;
        frame.head.fill(capsule(root, fork, 0.9f), palette::kInk);
        for (float s : {-1.0f, 1.0f})
            frame.head.fill(capsule(fork, fork + ahead * 4.0f + across * (2.5f * s), 0.7f), palette::kInk);
    }
    return frame;
}

Pose walkPose(int frame)
{
    Pose pose;
    pose.phase = static_cast<float>(frame) / static_cast<float>(kWalkFrames);
    pose.tongue = frame % 8 < 2;
    return pose;
}

// Coiling back over the first six frames, the strike on 7 and 8, back on 9.
Pose attackPose(int frame)
{
    constexpr std::array<float, kAttackFrames> kCoil = {0.15f, 0.35f, 0.55f, 0.75f, 0.9f, 1.0f, 0.4f, 0.0f, 0.0f,
        0.1f};
    constexpr std::array<float, kAttackFrames> kStrike = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.6f, 1.0f, 0.8f,
        0.3f};
    Pose pose;
    pose.coil = kCoil[static_cast<size_t>(frame)];
    pose.strike = kStrike[static_cast<size_t>(frame)];
    pose.tongue = frame >= 7;
    return pose;
}

// [SECTION] Shadow figures

// A tube along the body line (figure x forward, y to the left), three quarters as
// tall as it is wide, the forked tongue when it shows.
Mesh shadowMesh(const Pose& pose)
{
    Mesh mesh;
    std::vector<TubePoint> path;
    for (const BodyPoint& p : bodyLine(pose))
        path.push_back({{p.forward, -p.side, 0.75f * p.width}, p.width, 0.75f * p.width});
    addTube(mesh, path, 8, kUp);
    if (pose.tongue) {
        const Vec3 snout = path.back().at;
        const Vec3 before = path[path.size() - 2].at;
        const Vec3 ahead = snout - before;
        const float reach = 8.0f / std::sqrt(ahead.x * ahead.x + ahead.y * ahead.y);
        const Vec3 fork = snout + Vec3{ahead.x * reach, ahead.y * reach, 0.0f};
        for (float s : {-1.0f, 1.0f})
            addTube(mesh, {{snout, 0.9f, 0.9f}, {fork, 0.8f, 0.8f}, {fork + Vec3{4.0f, 2.5f * s, 0.0f}, 0.4f, 0.4f}},
                6, kUp);
    }
    return mesh;
}

// [SECTION] The spit overlay

// A glob of spit that swells at the mouth, with a bright rim and droplets, ready to
// leave on the last frame.
std::vector<Canvas> spitStart()
{
    std::vector<Canvas> frames;
    const Vec2 mouth{kSpitWidth * 0.5f, kSpitAnchorY - kMouth};
    for (int f = 0; f < kSpitFrames; ++f) {
        const float t = static_cast<float>(f) / static_cast<float>(kSpitFrames - 1);
        Canvas canvas(kSpitWidth, kSpitHeight);
        const float r = 3.0f + 8.0f * t;
        canvas.fill(circle(mouth, r + 3.0f), Rgba{255, 255, 255, 90});
        canvas.fill(circle(mouth, r), palette::kWhite);
        canvas.stroke(circle(mouth, r), palette::kLight, 1.4f);
        for (int d = 0; d < 5; ++d) {
            const float a = 2.0f * kPi * static_cast<float>(d) / 5.0f + 1.3f * t;
            const Vec2 drop = mouth + rotate(Vec2{r + 4.0f + 4.0f * t, 0.0f}, a);
            canvas.fill(circle(drop, 1.2f + 0.8f * t), palette::kWhite);
        }
        canvas.fade(0.55f + 0.45f * t);
        frames.push_back(std::move(canvas));
    }
    return frames;
}

// [SECTION] Folders

struct AnimSpec {
    const char* name;
    int frames;
    const char* frameTime; // seconds
    const char* loop;      // 0 play once (and hold), 1 wrap
    Pose (*pose)(int frame);
};

const AnimSpec kAnims[] = {
    {"walk", kWalkFrames, "0.06", "1", walkPose},
    {"attack", kAttackFrames, "0.05", "0", attackPose},
};

void writeSnake(const std::filesystem::path& folder)
{
    for (const AnimSpec& spec : kAnims) {
        std::vector<Canvas> body, marks, head;
        for (int f = 0; f < spec.frames; ++f) {
            Frame frame = drawSnake(spec.pose(f));
            body.push_back(std::move(frame.body));
            marks.push_back(std::move(frame.marks));
            head.push_back(std::move(frame.head));
        }
        const MetadataLines group{{"image_layer", "main_char"},
            {"anchor_pos_x", number(kAnchorX)},
            {"anchor_pos_y", number(kAnchorY)},
            {"anchor_pos_y2", number(kAnchorY + kBendLength)},
            {"frame_time", spec.frameTime},
            {"loop", spec.loop}};
        writeAnimationGroup(folder / spec.name, group,
            {{"a_body", std::move(body), {{"offset_z", "8"}}},
                {"b_marks", std::move(marks), {{"offset_z", "10"}}},
                {"c_head", std::move(head), {{"offset_z", "14"}}}});
        const std::filesystem::path shadow = folder / (std::string(spec.name) + "shadow");
        writeMetadata(shadow / "anim.amf", {{"anchor_pos_x", "0"},
                                            {"anchor_pos_y", "0"},
                                            {"anchor_pos_z", "0"},
                                            {"scale3d", "1"},
                                            {"allow_bend", "0"}});
        for (int f = 0; f < spec.frames; ++f)
            writeSom(shadow / "export" / "body" / somFrameName(f), shadowMesh(spec.pose(f)));
    }
}

void generateSnake(const std::filesystem::path& dataRoot)
{
    writeSnake(dataRoot / "animations" / "snake");
    writeImageFolder(dataRoot / "particles" / "snake" / "spitstart", spitStart(),
        {{"image_layer", "static"},
            {"anchor_pos_x", number(kSpitWidth * 0.5)},
            {"anchor_pos_y", number(kSpitAnchorY)},
            {"frame_time", "0.04"},
            {"loop", "0"}});
}

// [SECTION] Colour tables

constexpr int kPaletteColumns = 6; // body, markings, head, eyes, spit, a dark shade
constexpr int kPaletteRows = 4;
using Skin = std::array<Rgba, kPaletteColumns>;

// Meadow snakes: grass green, olive, sand and a banded brown; their spit a venom green.
constexpr std::array<Skin, kPaletteRows> kSkins{{
    {{{92, 150, 70, 255}, {222, 214, 120, 255}, {70, 126, 58, 255}, {30, 24, 20, 255}, {190, 255, 120, 255},
        {44, 72, 36, 255}}},
    {{{128, 132, 64, 255}, {60, 52, 36, 255}, {110, 114, 56, 255}, {28, 24, 20, 255}, {214, 250, 110, 255},
        {70, 70, 36, 255}}},
    {{{196, 168, 110, 255}, {110, 78, 52, 255}, {176, 146, 96, 255}, {36, 28, 24, 255}, {170, 240, 150, 255},
        {120, 96, 60, 255}}},
    {{{120, 82, 56, 255}, {236, 210, 150, 255}, {100, 66, 46, 255}, {24, 20, 18, 255}, {200, 250, 96, 255},
        {64, 44, 32, 255}}},
}};

// The small home-bound snakes: coral, crimson and black bands; their spit an orange glow.
constexpr std::array<Skin, kPaletteRows> kHomeSkins{{
    {{{226, 104, 74, 255}, {36, 30, 32, 255}, {206, 86, 64, 255}, {20, 16, 16, 255}, {255, 190, 90, 255},
        {120, 50, 40, 255}}},
    {{{190, 54, 62, 255}, {246, 220, 120, 255}, {170, 44, 54, 255}, {20, 16, 16, 255}, {255, 170, 80, 255},
        {96, 28, 32, 255}}},
    {{{48, 44, 52, 255}, {236, 120, 70, 255}, {40, 36, 44, 255}, {230, 210, 110, 255}, {255, 200, 110, 255},
        {24, 22, 28, 255}}},
    {{{236, 150, 60, 255}, {60, 40, 36, 255}, {214, 126, 50, 255}, {24, 18, 16, 255}, {255, 220, 120, 255},
        {128, 72, 32, 255}}},
}};

// On the dark cave ground the skins are lifted so the snakes still read.
Rgba liftForScheme(const std::string& scheme, Rgba c)
{
    if (scheme != "cave_dark")
        return c;
    auto up = [](uint8_t v) { return static_cast<uint8_t>(std::min(255.0f, static_cast<float>(v) * 1.3f + 12.0f)); };
    return {up(c.r), up(c.g), up(c.b), c.a};
}

Rgba snakeColor(const std::string& scheme, int column, int row)
{
    return liftForScheme(scheme, kSkins[static_cast<size_t>(row)][static_cast<size_t>(column)]);
}

Rgba homeSnakeColor(const std::string& scheme, int column, int row)
{
    return liftForScheme(scheme, kHomeSkins[static_cast<size_t>(row)][static_cast<size_t>(column)]);
}

const CreatureColorRegistration kSnakeTable{{"snake", 52, 4, kPaletteColumns, kPaletteRows, snakeColor}};
const CreatureColorRegistration kHomeSnakeTable{{"snake3", 58, 4, kPaletteColumns, kPaletteRows, homeSnakeColor}};

} // namespace

VELDRUNE_DATAGEN("snake", generateSnake);

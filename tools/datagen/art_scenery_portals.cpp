// Art of the special scenery: the drops and face glints of pyramids, spheres and the
// change object, the pearl's trail, the collectable pod's body (an animation group
// that rests on one of three closed poses and then opens) with its skin and spore
// flakes, and the water-lily leaves and flower. The liquid drops, flashes and glows
// these objects share with the avatar are the avatar's art. Light greys and white:
// the game tints everything. Fixed seeds, one random draw per statement.
#include "art_common.h"
#include "datagen.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace datagen::art;

constexpr float kTwoPi = 6.2831853f;
constexpr int kFrames = 8;
constexpr uint64_t kDropSeed = 0x44524f50u;
constexpr uint64_t kFlakeSeed = 0x464c414bu;
constexpr uint64_t kLilySeed = 0x4c494c59u;

std::string twoDigits(int n)
{
    return n < 10 ? "0" + std::to_string(n) : std::to_string(n);
}

MetadataLines playOnce(int size, const char* frameTime)
{
    return {{"image_layer", "static"},
        {"anchor_pos_x", number(size * 0.5)},
        {"anchor_pos_y", number(size * 0.5)},
        {"frame_time", frameTime},
        {"loop", "0"}};
}

float progress(int frame, int frames = kFrames)
{
    return static_cast<float>(frame) / static_cast<float>(frames - 1);
}

// A droplet of one of eight shapes that slides along and thins out.
std::vector<Canvas> drop(int size, ArtRandom& random)
{
    const float length = random.range(0.2f, 0.42f);
    const float width = random.range(0.05f, 0.1f);
    const float bend = random.range(-0.3f, 0.3f);
    std::vector<Canvas> frames;
    const Vec2 c{size * 0.5f, size * 0.5f};
    for (int f = 0; f < kFrames; ++f) {
        const float t = progress(f);
        Canvas canvas(size, size);
        const Vec2 head = c + Vec2{size * (t - 0.5f) * 0.3f, 0.0f};
        const Vec2 tail = head - rotate(Vec2{size * length, 0.0f}, bend);
        canvas.fill(leaf(tail, head, size * width * (1.0f - 0.5f * t) * 2.0f), palette::kWhite);
        canvas.fill(circle(head, size * width), palette::kLight);
        canvas.fade(1.0f - 0.8f * t);
        frames.push_back(std::move(canvas));
    }
    return frames;
}

// A glint that runs along a face's middle line.
std::vector<Canvas> faceLine(int size)
{
    std::vector<Canvas> frames;
    const Vec2 c{size * 0.5f, size * 0.5f};
    for (int f = 0; f < kFrames; ++f) {
        const float t = progress(f);
        Canvas canvas(size, size);
        canvas.fill(capsule(c - Vec2{size * 0.42f, 0.0f}, c + Vec2{size * 0.42f, 0.0f}, size * 0.02f),
            palette::kLight);
        canvas.fill(circle(c + Vec2{size * (t - 0.5f) * 0.8f, 0.0f}, size * 0.06f), palette::kWhite);
        frames.push_back(std::move(canvas));
    }
    return frames;
}

// A small dot of the pearl's trail that shrinks away.
std::vector<Canvas> trail(int size, float lumpiness)
{
    std::vector<Canvas> frames;
    const Vec2 c{size * 0.5f, size * 0.5f};
    for (int f = 0; f < kFrames; ++f) {
        const float t = progress(f);
        Canvas canvas(size, size);
        canvas.fill(blob(c, size * 0.3f * (1.0f - 0.7f * t), lumpiness, 4, t), palette::kWhite);
        canvas.fade(1.0f - 0.6f * t);
        frames.push_back(std::move(canvas));
    }
    return frames;
}

// A flake of the pod's skin that drops, turning, and fades.
std::vector<Canvas> skinFlake(int size, ArtRandom& random)
{
    const float turn = random.range(-1.2f, 1.2f);
    const float width = random.range(0.12f, 0.22f);
    std::vector<Canvas> frames;
    for (int f = 0; f < kFrames; ++f) {
        const float t = progress(f);
        Canvas canvas(size, size);
        const Vec2 c{size * 0.5f, size * (0.35f + 0.3f * t)};
        const Vec2 d = rotate(Vec2{size * 0.25f, 0.0f}, turn * t);
        canvas.draw(leaf(c - d, c + d, size * width), Style{palette::kLight, palette::kInk, 1.0f, 0.15f});
        canvas.fade(1.0f - 0.7f * t);
        frames.push_back(std::move(canvas));
    }
    return frames;
}

// A cloud of spores that spreads and rises.
std::vector<Canvas> spores(int size, ArtRandom& random)
{
    std::vector<Vec2> seeds;
    for (int i = 0; i < 7; ++i) {
        const float a = random.range(0.0f, kTwoPi);
        const float r = random.range(0.2f, 1.0f);
        seeds.push_back(Vec2{std::cos(a), std::sin(a)} * r);
    }
    std::vector<Canvas> frames;
    for (int f = 0; f < kFrames; ++f) {
        const float t = progress(f);
        Canvas canvas(size, size);
        const Vec2 c{size * 0.5f, size * (0.55f - 0.15f * t)};
        for (const Vec2& s : seeds)
            canvas.fill(circle(c + s * (size * 0.35f * (0.3f + 0.7f * t)), size * 0.04f), palette::kWhite);
        canvas.fade(1.0f - 0.8f * t);
        frames.push_back(std::move(canvas));
    }
    return frames;
}

// The pod's body: frames 0 to 2 are three closed poses (the resting kinds), then it
// opens petal by petal until frame 9. A pod stands about 80 units tall at the game's
// scale, so that it reads among the plants at the game camera's height.
constexpr int kBodyFrames = 10;
constexpr int kBodySize = 112;
constexpr float kPodLine = kBodySize / 48.0f; // outlines and small offsets scale with the pod

Canvas podShell(int frame)
{
    Canvas canvas(kBodySize, kBodySize);
    const Vec2 base{kBodySize * 0.5f, kBodySize * 0.72f};
    const float open = frame < 3 ? 0.0f : static_cast<float>(frame - 2) / static_cast<float>(kBodyFrames - 3);
    const float lean = frame < 3 ? (static_cast<float>(frame) - 1.0f) * 0.15f : 0.0f;
    for (int p = 0; p < 4; ++p) {
        const float side = static_cast<float>(p) - 1.5f;
        const float angle = -1.5708f + lean + side * (0.18f + 0.45f * open);
        const Vec2 tip = base + Vec2{std::cos(angle), std::sin(angle)} * (kBodySize * 0.42f);
        canvas.draw(leaf(base, tip, kBodySize * 0.24f), Style{palette::kLight, palette::kInk, 1.4f * kPodLine, 0.2f});
    }
    return canvas;
}

Canvas podStalk(int frame)
{
    Canvas canvas(kBodySize, kBodySize);
    const float sway = frame < 3 ? (static_cast<float>(frame) - 1.0f) * 2.0f * kPodLine : 0.0f;
    const Vec2 base{kBodySize * 0.5f, kBodySize * 0.95f};
    canvas.draw(capsule(base, base + Vec2{sway, -kBodySize * 0.25f}, 2.5f * kPodLine),
        Style{palette::kMid, palette::kInk, 1.2f * kPodLine, 0.1f});
    canvas.draw(ellipse(base + Vec2{0.0f, -2.0f * kPodLine}, kBodySize * 0.2f, kBodySize * 0.07f),
        Style{palette::kMid, palette::kInk, 1.2f * kPodLine, 0.1f});
    return canvas;
}

// The pod's fruit: it swells (frames 0 to 4, where a noticed pod holds it), splits
// (5 to 8, the pearl leaves at 8) and withers (to 11).
constexpr int kFruitFrames = 12;

Canvas podFruit(int frame)
{
    Canvas canvas(kBodySize, kBodySize);
    const Vec2 c{kBodySize * 0.5f, kBodySize * 0.45f};
    const float swell = std::min(static_cast<float>(frame), 4.0f) / 4.0f;
    const float split = std::clamp((static_cast<float>(frame) - 4.0f) / 4.0f, 0.0f, 1.0f);
    const float wither = std::clamp((static_cast<float>(frame) - 8.0f) / 3.0f, 0.0f, 1.0f);
    const float r = kBodySize * (0.12f + 0.08f * swell) * (1.0f - 0.5f * wither);
    for (int half = -1; half <= 1; half += 2) {
        const Vec2 at = c + Vec2{static_cast<float>(half) * r * 0.6f * split, r * 0.3f * wither};
        canvas.draw(ellipse(at, r * (1.0f - 0.4f * split), r, static_cast<float>(half) * 0.4f * split),
            Style{palette::kLight, palette::kInk, 1.3f * kPodLine, 0.22f});
    }
    if (frame < 8)
        canvas.fill(circle(c + Vec2{-r * 0.3f, -r * 0.3f}, r * 0.25f), palette::kWhite);
    return canvas;
}

// A round floating leaf with its notch, and its veins as a second layer.
std::vector<Canvas> lilyLeaf(int size, ArtRandom& random)
{
    const float notch = random.range(0.0f, kTwoPi);
    const float wobble = random.range(0.02f, 0.06f);
    const Vec2 c{size * 0.5f, size * 0.5f};
    const float r = size * 0.44f;
    const Vec2 notchTip = c + Vec2{std::cos(notch), std::sin(notch)} * (r * 1.1f);
    const Vec2 notchSide = Vec2{-std::sin(notch), std::cos(notch)} * (r * 0.25f);
    const Shape pad = subtract(blob(c, r, wobble, 5, notch), polygon({c, notchTip + notchSide, notchTip - notchSide}));
    Canvas body(size, size);
    body.draw(pad, Style{palette::kLight, palette::kInk, 1.6f, 0.2f});
    Canvas veins(size, size);
    for (int i = 1; i < 8; ++i) {
        const float a = notch + kTwoPi * static_cast<float>(i) / 8.0f;
        veins.fill(capsule(c, c + Vec2{std::cos(a), std::sin(a)} * (r * 0.8f), 0.8f), palette::kWhite);
    }
    return {std::move(body), std::move(veins)};
}

// The flower: outer petals, inner petals and the heart.
std::vector<Canvas> lilyFlower(int size)
{
    const Vec2 c{size * 0.5f, size * 0.5f};
    std::vector<Canvas> layers;
    for (int ring = 0; ring < 2; ++ring) {
        Canvas canvas(size, size);
        const int petals = ring == 0 ? 8 : 6;
        const float reach = size * (ring == 0 ? 0.46f : 0.3f);
        for (int p = 0; p < petals; ++p) {
            const float a = kTwoPi * static_cast<float>(p) / static_cast<float>(petals) + 0.3f * static_cast<float>(ring);
            canvas.draw(leaf(c, c + Vec2{std::cos(a), std::sin(a)} * reach, reach * 0.45f),
                Style{palette::kLight, palette::kInk, 1.3f, 0.2f});
        }
        layers.push_back(std::move(canvas));
    }
    Canvas heart(size, size);
    heart.draw(circle(c, size * 0.08f), Style{palette::kWhite, palette::kInk, 1.2f, 0.2f});
    layers.push_back(std::move(heart));
    return layers;
}

void generateSpecialScenery(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path particles = dataRoot / "particles";
    ArtRandom drops(kDropSeed);
    for (int i = 1; i <= 8; ++i)
        writeImageFolder(particles / "pyramid" / "drop" / twoDigits(i), drop(32, drops), playOnce(32, "0.12"));
    writeImageFolder(particles / "pyramid" / "line" / "01", faceLine(96), playOnce(96, "0.12"));
    for (int i = 1; i <= 3; ++i)
        writeImageFolder(particles / "snake" / "trail" / twoDigits(i), trail(24, 0.1f * static_cast<float>(i)),
            playOnce(24, "0.1"));

    const std::filesystem::path collectable = dataRoot / "animations" / "collectable";
    ArtRandom flakes(kFlakeSeed);
    for (int i = 1; i <= 5; ++i)
        writeImageFolder(collectable / "skin" / twoDigits(i), skinFlake(40, flakes), playOnce(40, "0.12"));
    for (int i = 1; i <= 4; ++i)
        writeImageFolder(collectable / "spores" / twoDigits(i), spores(48, flakes), playOnce(48, "0.12"));
    std::vector<Canvas> shell;
    std::vector<Canvas> stalk;
    for (int f = 0; f < kBodyFrames; ++f) {
        shell.push_back(podShell(f));
        stalk.push_back(podStalk(f));
    }
    // Played once: the rest poses are picked as frames, the opening runs to the end.
    writeAnimationGroup(collectable / "body",
        {{"image_layer", "static"},
            {"anchor_pos_x", number(kBodySize * 0.5)},
            {"anchor_pos_y", number(kBodySize * 0.9)},
            {"frame_time", "0.08"},
            {"loop", "0"}},
        {{"stalk", stalk, {{"offset_z", "-0.2"}}}, {"shell", shell, {}}});

    std::vector<Canvas> fruit;
    for (int f = 0; f < kFruitFrames; ++f)
        fruit.push_back(podFruit(f));
    writeAnimationGroup(collectable / "fruit",
        {{"image_layer", "static"},
            {"anchor_pos_x", number(kBodySize * 0.5)},
            {"anchor_pos_y", number(kBodySize * 0.9)},
            {"frame_time", "0.08"},
            {"loop", "0"}},
        {{"pod", fruit, {{"offset_z", "0.3"}}}});

    const std::filesystem::path lilies = dataRoot / "static" / "waterlilies";
    ArtRandom leaves(kLilySeed);
    for (int i = 1; i <= 3; ++i)
        writeStaticGroup(lilies / "leaf" / twoDigits(i), lilyLeaf(96, leaves), "static", {0, 1});
    writeStaticGroup(lilies / "flower" / "01", lilyFlower(64), "static", {2, 6, 10});
}

} // namespace

VELDRUNE_DATAGEN("scenery_special", generateSpecialScenery);

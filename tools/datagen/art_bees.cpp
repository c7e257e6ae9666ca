// The bees of the bee swarms, seen from above and facing the top of their pictures
// (data/particles/bee/): four hovering animations that beat their wings at different
// paces and poses ("01" plain, "04" with the legs hanging, "05" a quicker beat, "06"
// rocking from side to side), all looping, and the cruise "01b", wings swept back.
// Each bee is one picture the game tints with a colour of the "bees" table: the body
// in light grey with inked stripes, the wings pale and see-through. Anchored at the
// body's middle; the shadow pass draws the same pictures in white.
#include "art_common.h"
#include "art_palette_band.h"
#include "datagen.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace datagen::art;

constexpr float kTwoPi = 6.2831853f;
constexpr int kSize = 24;          // pixels, square
constexpr float kCentre = 12.0f;

struct BeePose {
    float wing = 0.0f;   // radians the wings open from lying along the back
    float rock = 0.0f;   // radians the whole bee turns
    bool legs = false;
};

Vec2 place(const BeePose& pose, Vec2 local)
{
    const Vec2 turned = rotate(local, pose.rock);
    return {kCentre + turned.x, kCentre + turned.y};
}

Canvas drawBee(const BeePose& pose)
{
    Canvas canvas(kSize, kSize);
    if (pose.legs) {
        for (float side : {-1.0f, 1.0f}) {
            canvas.fill(capsule(place(pose, {1.5f * side, 1.0f}), place(pose, {4.0f * side, 4.5f}), 0.5f),
                palette::kInk);
        }
    }
    // Body: abdomen behind, thorax, head ahead; stripes across the abdomen.
    const Shape abdomen = ellipse(place(pose, {0.0f, 3.0f}), 3.2f, 4.6f, pose.rock);
    const Shape thorax = circle(place(pose, {0.0f, -1.8f}), 2.6f);
    const Shape head = circle(place(pose, {0.0f, -5.0f}), 1.9f);
    canvas.draw(unite(unite(abdomen, thorax), head), Style{palette::kLight, palette::kInk, 1.0f, 0.25f});
    for (float y : {1.8f, 4.2f})
        canvas.fill(intersect(capsule(place(pose, {-4.0f, y}), place(pose, {4.0f, y}), 0.7f), abdomen), palette::kInk);
    // Wings from the thorax, opening outwards; pale and see-through.
    Canvas wings(kSize, kSize);
    for (float side : {-1.0f, 1.0f}) {
        const Vec2 root = place(pose, {0.8f * side, -1.6f});
        const Vec2 dir = rotate(Vec2{0.0f, 1.0f}, pose.rock - side * pose.wing);
        wings.draw(ellipse(root + dir * 4.2f, 2.4f, 4.4f, pose.rock - side * pose.wing),
            Style{palette::kWhite, palette::kMid, 0.8f, 0.0f});
    }
    wings.fade(0.7f);
    canvas.paint(wings, 0, 0);
    return canvas;
}

MetadataLines beeMetadata(const char* frameTime)
{
    return {{"image_layer", "static"},
        {"anchor_pos_x", number(kCentre)},
        {"anchor_pos_y", number(kCentre)},
        {"frame_time", frameTime},
        {"loop", "1"}};
}

std::vector<Canvas> hoverFrames(int frames, float open, float rock, bool legs)
{
    std::vector<Canvas> out;
    for (int f = 0; f < frames; ++f) {
        const float phase = kTwoPi * static_cast<float>(f) / static_cast<float>(frames);
        BeePose pose;
        pose.wing = 0.35f + open * (0.5f + 0.5f * std::cos(phase));
        pose.rock = rock * std::sin(phase);
        pose.legs = legs;
        out.push_back(drawBee(pose));
    }
    return out;
}

// The four hover animations and the cruise.
void generateBees(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path folder = dataRoot / "particles" / "bee";
    writeImageFolder(folder / "01", hoverFrames(4, 1.1f, 0.0f, false), beeMetadata("0.04"));
    writeImageFolder(folder / "04", hoverFrames(4, 1.0f, 0.0f, true), beeMetadata("0.045"));
    writeImageFolder(folder / "05", hoverFrames(3, 0.9f, 0.0f, false), beeMetadata("0.03"));
    writeImageFolder(folder / "06", hoverFrames(6, 1.1f, 0.25f, false), beeMetadata("0.04"));
    std::vector<Canvas> cruise;
    for (int f = 0; f < 3; ++f) {
        BeePose pose;
        pose.wing = 0.2f + 0.25f * static_cast<float>(f % 2);
        cruise.push_back(drawBee(pose));
    }
    writeImageFolder(folder / "01b", cruise, beeMetadata("0.03"));

    // Amber to golden bees, darker in the first rows; the swarm takes the first colour
    // of a row for each bee and any for its stings.
    const std::array<PaletteTable, 1> tables{{
        {"bees", 4, 4, {236, 170, 40, 255}, {255, 214, 90, 255}, {206, 130, 30, 255}, {250, 236, 150, 255}},
    }};
    appendPaletteBand(dataRoot, tables, 0.0f);
}

} // namespace

// After "colors" and "scenery_palettes", which write the schemes it adds to.
VELDRUNE_DATAGEN("species_bees", generateBees);

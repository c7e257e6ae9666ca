// The world map's art under data/gui/map: the symbol set "icons" (drawn by index:
// the avatar, animals, gates, spheres, link ends, rocks of blocked cells, ...), the
// plain image "areas" whose centre texel the ground fills sample, and the line
// animations that are stretched along cell edges (lines, lines_shade), pattern links
// (lines_pattern) and link dashes (lines_dash). Symbols are light or white where the
// map tints them and carry ink outlines; line frames hang from their top centre, so a
// frame stretched from one point runs to the other.
#include "art_common.h"
#include "datagen.h"

#include <cmath>
#include <functional>

namespace {

using namespace datagen::art;

constexpr uint64_t kIconSeed = 0x4d415049u; // fixed seeds: same art every run
constexpr uint64_t kLineSeed = 0x4d41504cu;
constexpr int kIconSize = 48;     // pixels, square
constexpr int kIconCount = 37;    // indices 0..36
constexpr int kLineWidth = 16;    // pixels across a line frame
constexpr int kLineLength = 42;   // pixels along a line frame (the map stretches by length / 42)
constexpr int kLineFrames = 3;
constexpr int kLineVariants = 4;
constexpr float kTwoPi = 6.2831853f;

const Vec2 kMid{24.0f, 24.0f};

Rgba rgb(uint8_t r, uint8_t g, uint8_t b)
{
    return Rgba{r, g, b, 255};
}

Shape star(Vec2 centre, float outer, float inner, int points, float phase)
{
    std::vector<Vec2> corners;
    for (int i = 0; i < points * 2; ++i) {
        const float a = phase + kTwoPi * static_cast<float>(i) / static_cast<float>(points * 2);
        const float r = (i % 2 == 0) ? outer : inner;
        corners.push_back(centre + Vec2{r * std::cos(a), r * std::sin(a)});
    }
    return polygon(corners);
}

Shape regular(Vec2 centre, float radius, int sides, float phase)
{
    std::vector<Vec2> corners;
    for (int i = 0; i < sides; ++i) {
        const float a = phase + kTwoPi * static_cast<float>(i) / static_cast<float>(sides);
        corners.push_back(centre + Vec2{radius * std::cos(a), radius * std::sin(a)});
    }
    return polygon(corners);
}

// A four-legged animal seen from above: body, head, legs; the fill tells the species.
Canvas animal(Rgba fill, float bodyLength, float bodyWidth)
{
    Canvas c(kIconSize, kIconSize);
    const Style body{fill, palette::kInk, 1.6f, 0.18f};
    for (const float side : {-1.0f, 1.0f}) {
        c.draw(capsule(kMid + Vec2{-bodyLength * 0.4f, side * bodyWidth * 0.5f},
                   kMid + Vec2{-bodyLength * 0.4f, side * (bodyWidth * 0.5f + 5.0f)}, 2.0f), body);
        c.draw(capsule(kMid + Vec2{bodyLength * 0.4f, side * bodyWidth * 0.5f},
                   kMid + Vec2{bodyLength * 0.4f, side * (bodyWidth * 0.5f + 5.0f)}, 2.0f), body);
    }
    c.draw(ellipse(kMid, bodyLength * 0.55f, bodyWidth * 0.5f), body);
    c.draw(circle(kMid + Vec2{bodyLength * 0.6f, 0.0f}, bodyWidth * 0.42f), body);
    return c;
}

Canvas symbol(const Shape& shape, Rgba fill)
{
    Canvas c(kIconSize, kIconSize);
    c.draw(shape, Style{fill, palette::kInk, 1.8f, 0.2f});
    return c;
}

Canvas rock(ArtRandom& random)
{
    Canvas c(kIconSize, kIconSize);
    // One draw per statement: the order of a call's arguments differs between compilers.
    const float radius = 15.0f + random.range(0.0f, 3.0f);
    const float turn = random.range(0.0f, 6.28f);
    c.draw(blob(kMid, radius, 0.12f, 5, turn), Style{rgb(92, 40, 64), palette::kInk, 1.6f, 0.3f});
    c.draw(blob(kMid + Vec2{-4.0f, -4.0f}, 6.0f, 0.1f, 3, random.range(0.0f, 6.28f)),
        Style{rgb(128, 62, 88), rgb(128, 62, 88), 0.0f, 0.2f});
    return c;
}

// The symbol of each index; indices the map never draws stay small grey dots.
Canvas icon(int index, ArtRandom& random)
{
    const Rgba light = palette::kLight;
    switch (index) {
    case 0: // avatar, base
    case 27:
        return symbol(circle(kMid, 12.0f), index == 0 ? rgb(250, 236, 200) : rgb(200, 236, 250));
    case 29: // avatar, blinking ring
    case 28: {
        Canvas c(kIconSize, kIconSize);
        c.stroke(circle(kMid, 19.0f), index == 29 ? rgb(255, 240, 120) : rgb(140, 230, 255), 3.0f);
        return c;
    }
    case 1: return animal(rgb(196, 142, 84), 26.0f, 12.0f);  // deer
    case 2: return animal(rgb(220, 220, 210), 16.0f, 10.0f); // rabbit
    case 3: {                                                // bee swarm
        Canvas c(kIconSize, kIconSize);
        for (int i = 0; i < 5; ++i)
            c.draw(ellipse(kMid + Vec2{random.range(-10.0f, 10.0f), random.range(-10.0f, 10.0f)}, 4.0f, 3.0f),
                Style{rgb(250, 210, 40), palette::kInk, 1.2f, 0.1f});
        return c;
    }
    case 4: return symbol(regular(kMid, 15.0f, 3, -kTwoPi / 4.0f), rgb(230, 200, 120)); // pyramid
    case 6: return symbol(star(kMid, 17.0f, 7.0f, 5, 0.0f), light);                       // pattern secret
    case 7: return animal(rgb(120, 120, 140), 24.0f, 11.0f);                              // wolf
    case 8: return symbol(regular(kMid, 13.0f, 6, 0.0f), rgb(96, 150, 90));               // turtle
    case 9: {                                                                             // bird
        Canvas c(kIconSize, kIconSize);
        c.draw(leaf(kMid, kMid + Vec2{-16.0f, 8.0f}, 7.0f), Style{rgb(110, 170, 230), palette::kInk, 1.4f, 0.1f});
        c.draw(leaf(kMid, kMid + Vec2{16.0f, 8.0f}, 7.0f), Style{rgb(110, 170, 230), palette::kInk, 1.4f, 0.1f});
        return c;
    }
    case 10: return symbol(capsule(kMid + Vec2{-14.0f, -4.0f}, kMid + Vec2{14.0f, 4.0f}, 4.0f), rgb(90, 170, 70));
    case 11: return symbol(star(kMid, 16.0f, 9.0f, 8, 0.0f), rgb(240, 200, 250)); // storytellers
    case 30: return symbol(star(kMid, 16.0f, 9.0f, 6, 0.0f), rgb(200, 250, 230));
    case 36: return symbol(star(kMid, 16.0f, 9.0f, 4, 0.0f), rgb(250, 230, 190));
    case 17: return symbol(star(kMid, 14.0f, 10.0f, 10, 0.0f), rgb(230, 230, 230));
    case 12: return animal(rgb(245, 245, 240), 22.0f, 14.0f); // sheep
    case 13: return symbol(circle(kMid, 13.0f), rgb(120, 220, 255)); // sphere, open
    case 14: return symbol(circle(kMid, 15.0f), light);              // sphere secret (tinted)
    case 15: return symbol(circle(kMid, 11.0f), rgb(160, 160, 170)); // sphere, spent
    case 18:                                                          // link ends
    case 19: {
        Canvas c(kIconSize, kIconSize);
        c.draw(regular(kMid, index == 18 ? 12.0f : 10.0f, index == 18 ? 4 : 5, 0.3f),
            Style{palette::kWhite, palette::kInk, 1.6f, 0.1f});
        return c;
    }
    case 20: return symbol(roundedBox(kMid, Vec2{10.0f, 15.0f}, 4.0f), rgb(200, 140, 255)); // gate
    case 21: return symbol(ellipse(kMid, 14.0f, 9.0f), rgb(70, 50, 60));                     // sub-entrance
    case 34: return symbol(ellipse(kMid, 14.0f, 9.0f), rgb(150, 110, 60));
    case 23: return symbol(circle(kMid, 8.0f), palette::kWhite); // pattern point
    case 24:
    case 25:
    case 26:
        return rock(random);
    case 31: { // one-way slope arrow, tinted by its height
        Canvas c(kIconSize, kIconSize);
        c.fill(polygon({{24.0f, 6.0f}, {40.0f, 30.0f}, {29.0f, 30.0f}, {29.0f, 42.0f}, {19.0f, 42.0f},
                   {19.0f, 30.0f}, {8.0f, 30.0f}}),
            palette::kWhite);
        return c;
    }
    case 32: return symbol(circle(kMid, 7.0f), rgb(255, 240, 160));                   // collectable
    case 33: return symbol(blob(kMid, 13.0f, 0.2f, 6, 0.0f), rgb(160, 255, 200));     // teleport bush
    case 35: return symbol(blob(kMid, 12.0f, 0.15f, 5, 1.0f), rgb(180, 230, 120));    // jump plants
    default: return symbol(circle(kMid, 5.0f), palette::kMid);
    }
}

// One line frame: a rough ink band from the top centre down the whole length.
Canvas lineFrame(ArtRandom& random, float width, bool soft)
{
    Canvas c(kLineWidth, kLineLength);
    const float centre = static_cast<float>(kLineWidth) * 0.5f;
    const float wobble = random.range(-1.0f, 1.0f);
    Canvas band(kLineWidth, kLineLength);
    band.fill(polygon({{centre - width * 0.5f, 0.0f}, {centre + width * 0.5f, 0.0f},
                  {centre + width * 0.5f + wobble, static_cast<float>(kLineLength)},
                  {centre - width * 0.5f + wobble, static_cast<float>(kLineLength)}}),
        palette::kWhite);
    if (soft)
        band.fade(0.6f);
    c.paint(band, 0, 0);
    return c;
}

std::vector<Canvas> lineFrames(ArtRandom& random, float width, bool soft)
{
    std::vector<Canvas> frames;
    for (int f = 0; f < kLineFrames; ++f) {
        const float frameWidth = width + random.range(-0.6f, 0.6f); // drawn before the frame's own draws
        frames.push_back(lineFrame(random, frameWidth, soft));
    }
    return frames;
}

void generateMapArt(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path map = dataRoot / "gui" / "map";
    ArtRandom iconRandom(kIconSeed);
    std::vector<Canvas> icons;
    for (int i = 0; i < kIconCount; ++i)
        icons.push_back(icon(i, iconRandom));
    writeImageFolder(map / "icons", icons, {{"image_layer", "map"}, {"anchor_center", "1"}}, "set.amf");

    Canvas area(8, 8);
    area.fill(roundedBox({4.0f, 4.0f}, {4.0f, 4.0f}, 0.0f), palette::kWhite);
    writeImageFolder(map / "areas", {area}, {{"image_layer", "map"}, {"anchor_center", "1"}}, "set.amf");

    const MetadataLines lineKeys{{"image_layer", "map"}, {"anchor_pos_x", number(kLineWidth / 2)},
        {"anchor_pos_y", "0"}};
    ArtRandom lineRandom(kLineSeed);
    for (int v = 1; v <= kLineVariants; ++v) {
        const std::string name = "0" + std::to_string(v);
        writeImageFolder(map / "lines" / name, lineFrames(lineRandom, 5.0f + static_cast<float>(v), false), lineKeys);
        writeImageFolder(map / "lines_shade" / name, lineFrames(lineRandom, 9.0f, true), lineKeys);
    }
    writeImageFolder(map / "lines_pattern" / "01", lineFrames(lineRandom, 3.0f, false), lineKeys);
    writeImageFolder(map / "lines_dash" / "01", lineFrames(lineRandom, 4.0f, false), lineKeys);
}

} // namespace

VELDRUNE_DATAGEN("gui_map", generateMapArt);

// The game's own marks: the lettering of its name, drawn as strokes (the title
// image, the supporters' page of the intro, the launch screen), and the emblem, a
// leaf crossed by a rune, whose two rows of tiles the intro's grid leaves standing.
#include "art_common.h"
#include "datagen.h"

#include <cmath>
#include <vector>

namespace {

using namespace datagen::art;

constexpr float kPi = 3.14159265f;
constexpr int kTileWidth = 26;  // the intro's tiles, pixels
constexpr int kTileHeight = 32;
constexpr int kTileCount = 12;  // images 6..11 the emblem's upper row, 0..5 its lower row
constexpr Rgba kTileLight{236, 236, 236, 255};
constexpr Rgba kCreamInk{255, 248, 226, 255};
constexpr Rgba kDeepViolet{52, 20, 58, 255};
constexpr Rgba kEmber{232, 96, 40, 255};
constexpr int kTitleTextRoom = 110; // pixels of the title image below the name

// One letter of the name as strokes in a box one unit high (x from 0 to its width).
struct Glyph {
    float width;
    std::vector<std::vector<Vec2>> strokes; // polylines
};

std::vector<Vec2> arc(Vec2 centre, float rx, float ry, float from, float to, int steps)
{
    std::vector<Vec2> points;
    for (int i = 0; i <= steps; ++i) {
        const float a = from + (to - from) * static_cast<float>(i) / static_cast<float>(steps);
        points.push_back({centre.x + rx * std::cos(a), centre.y + ry * std::sin(a)});
    }
    return points;
}

Glyph glyphFor(char c)
{
    switch (c) {
    case 'V': return {0.72f, {{{0.0f, 0.0f}, {0.36f, 1.0f}, {0.72f, 0.0f}}}};
    case 'E': return {0.52f, {{{0.52f, 0.0f}, {0.0f, 0.0f}, {0.0f, 1.0f}, {0.52f, 1.0f}}, {{0.0f, 0.5f}, {0.42f, 0.5f}}}};
    case 'L': return {0.5f, {{{0.0f, 0.0f}, {0.0f, 1.0f}, {0.5f, 1.0f}}}};
    case 'D': {
        std::vector<Vec2> bowl{{0.0f, 0.0f}, {0.2f, 0.0f}};
        for (const Vec2& p : arc({0.2f, 0.5f}, 0.42f, 0.5f, -kPi / 2, kPi / 2, 16))
            bowl.push_back(p);
        bowl.push_back({0.0f, 1.0f});
        bowl.push_back({0.0f, 0.0f});
        return {0.64f, {bowl}};
    }
    case 'R': {
        std::vector<Vec2> bowl{{0.0f, 1.0f}, {0.0f, 0.0f}, {0.28f, 0.0f}};
        for (const Vec2& p : arc({0.28f, 0.26f}, 0.28f, 0.26f, -kPi / 2, kPi / 2, 12))
            bowl.push_back(p);
        bowl.push_back({0.0f, 0.52f});
        return {0.6f, {bowl, {{0.26f, 0.52f}, {0.6f, 1.0f}}}};
    }
    case 'U': {
        std::vector<Vec2> cup{{0.0f, 0.0f}, {0.0f, 0.66f}};
        for (const Vec2& p : arc({0.31f, 0.66f}, 0.31f, 0.34f, kPi, 0.0f, 16))
            cup.push_back(p);
        cup.push_back({0.62f, 0.0f});
        return {0.62f, {cup}};
    }
    case 'N': return {0.64f, {{{0.0f, 1.0f}, {0.0f, 0.0f}, {0.64f, 1.0f}, {0.64f, 0.0f}}}};
    default: return {0.4f, {}};
    }
}

// Draws the text with its top-left at origin, letters `height` pixels high,
// `spacing` (of the height) between them; returns the width used.
float drawLettering(Canvas& canvas, const char* text, Vec2 origin, float height, float spacing, float weight,
                    Rgba color)
{
    float x = origin.x;
    for (const char* c = text; *c != '\0'; ++c) {
        const Glyph glyph = glyphFor(*c);
        for (const std::vector<Vec2>& stroke : glyph.strokes)
            for (size_t i = 1; i < stroke.size(); ++i) {
                const Vec2 a{x + stroke[i - 1].x * height, origin.y + stroke[i - 1].y * height};
                const Vec2 b{x + stroke[i].x * height, origin.y + stroke[i].y * height};
                canvas.fill(capsule(a, b, weight), color);
            }
        x += (glyph.width + spacing) * height;
    }
    return x - origin.x - spacing * height;
}

float letteringWidth(const char* text, float height, float spacing)
{
    float width = 0.0f;
    for (const char* c = text; *c != '\0'; ++c)
        width += (glyphFor(*c).width + spacing) * height;
    return width - spacing * height;
}

// The emblem in a box of `width` x `height` pixels: a leaf lying across it, its vein
// crossed by the strokes of a rune.
void drawEmblem(Canvas& canvas, Vec2 origin, float width, float height, Rgba leafColor, Rgba runeColor)
{
    const Vec2 centre{origin.x + width / 2.0f, origin.y + height / 2.0f};
    canvas.fill(leaf(Vec2{origin.x + width * 0.04f, centre.y}, Vec2{origin.x + width * 0.96f, centre.y}, height * 0.92f),
                leafColor);
    const float w = std::max(1.5f, height * 0.05f);
    canvas.fill(capsule({origin.x + width * 0.1f, centre.y}, {origin.x + width * 0.9f, centre.y}, w), runeColor);
    for (int i = 0; i < 3; ++i) {
        const float x = origin.x + width * (0.3f + 0.2f * static_cast<float>(i));
        canvas.fill(capsule({x - height * 0.16f, centre.y - height * 0.28f}, {x + height * 0.16f, centre.y + height * 0.28f}, w),
                    runeColor);
    }
}

// The intro's tiles: the emblem on a 2 x 6 grid of 26 x 32 pixels, each piece inside a
// soft tile frame. The game tints them (grey, then pink for the emblem's block).
std::vector<Canvas> introTiles()
{
    const int width = kTileWidth * 6;
    const int height = kTileHeight * 2;
    Canvas emblem(width, height);
    drawEmblem(emblem, {2.0f, 4.0f}, static_cast<float>(width) - 4.0f, static_cast<float>(height) - 8.0f,
               Rgba{255, 255, 255, 255}, Rgba{120, 120, 120, 255});
    std::vector<Canvas> tiles;
    for (int index = 0; index < kTileCount; ++index) {
        const int column = index % 6;
        const int row = index < 6 ? 1 : 0; // images 0..5 the lower row
        Canvas tile(kTileWidth, kTileHeight);
        tile.fill(roundedBox({kTileWidth / 2.0f, kTileHeight / 2.0f}, {kTileWidth / 2.0f - 1.0f, kTileHeight / 2.0f - 1.0f}, 3.0f),
                  Rgba{kTileLight.r, kTileLight.g, kTileLight.b, 70});
        Canvas piece(kTileWidth, kTileHeight);
        piece.paint(emblem, -column * kTileWidth, -row * kTileHeight);
        tile.paint(piece, 0, 0);
        tiles.push_back(tile);
    }
    return tiles;
}

void generateLogo(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path gui = dataRoot / "gui";
    writeImageFolder(gui / "intro", introTiles(), {{"image_layer", "gui"}, {"anchor_center", "1"}}, "set.amf");

    // The supporters' page of the intro shows our own mark: the emblem over the name.
    {
        Canvas logo(1200, 560);
        drawEmblem(logo, {340.0f, 40.0f}, 520.0f, 220.0f, kCreamInk, kDeepViolet);
        const float height = 150.0f;
        const float width = letteringWidth("VELDRUNE", height, 0.22f);
        drawLettering(logo, "VELDRUNE", {(1200.0f - width) / 2.0f, 340.0f}, height, 0.22f, 9.0f, kCreamInk);
        logo.writePng(gui / "funding" / "funding-logos-2_dark.png");
    }
    // The title: the name in our lettering, cream over a soft dark shadow, with room
    // below it where the screen lays the press-any-key line over the image.
    {
        const float height = 170.0f;
        const float width = letteringWidth("VELDRUNE", height, 0.2f);
        Canvas title(static_cast<int>(width) + 60, static_cast<int>(height) + 60 + kTitleTextRoom);
        Canvas shadow(title.width(), title.height());
        drawLettering(shadow, "VELDRUNE", {34.0f, 36.0f}, height, 0.2f, 14.0f, Rgba{20, 0, 18, 255});
        shadow.fade(0.55f);
        title.paint(shadow, 0, 0);
        drawLettering(title, "VELDRUNE", {28.0f, 28.0f}, height, 0.2f, 10.0f, kCreamInk);
        title.writePng(gui / "menu" / "veldrune_title_kerned.png");
    }
    // The launch screen: the emblem and the name in violet on the loading screen's
    // cream, with a small flame where the embers rise.
    {
        Canvas launch(900, 560);
        launch.fill(leaf(Vec2{450.0f, 76.0f}, Vec2{450.0f, 24.0f}, 26.0f), kEmber);
        drawEmblem(launch, {230.0f, 90.0f}, 440.0f, 190.0f, kDeepViolet, kCreamInk);
        const float height = 110.0f;
        const float width = letteringWidth("VELDRUNE", height, 0.22f);
        drawLettering(launch, "VELDRUNE", {(900.0f - width) / 2.0f, 360.0f}, height, 0.22f, 7.0f, kDeepViolet);
        launch.writePng(dataRoot / "demo" / "launch_screen.png");
    }
}

VELDRUNE_DATAGEN("art_logo", generateLogo);

} // namespace

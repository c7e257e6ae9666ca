// Colour tables of the scenery (trees, bushes, ferns, ground plants, grass, rocks,
// stones) and their colours in every colour scheme. Each table gets a rectangle in
// a band that this generator adds below whatever the scheme images already hold, so
// the ground's own tables keep their places; one column per layer of the static
// groups the table colours (bottom layer first), one row per palette. Each scheme
// tints the scenery slightly toward its own mean colour, so that a scene's plants
// and rocks belong to its light. Runs after the generators that write the schemes.
#include "art_palette_band.h"
#include "datagen.h"

#include <array>

namespace {

using datagen::art::PaletteTable;

constexpr float kSchemeTint = 0.15f;    // share of the scheme's mean colour in every scenery colour

// clang-format off
const std::array<PaletteTable, 23> kSceneryTables{{
    // Trees: dark lower boughs, light tips.
    {"treecone", 6, 4, {38, 84, 62, 255}, {132, 188, 116, 255}, {52, 78, 48, 255}, {164, 180, 96, 255}},
    {"treecone_pattern", 6, 2, {46, 74, 96, 255}, {140, 196, 206, 255}, {64, 60, 104, 255}, {176, 160, 220, 255}},
    {"treeround", 5, 4, {96, 70, 52, 255}, {170, 214, 110, 255}, {86, 66, 60, 255}, {236, 196, 96, 255}},
    {"treecone_danger", 5, 3, {70, 40, 58, 255}, {216, 112, 98, 255}, {58, 46, 70, 255}, {196, 86, 140, 255}},
    // Low plants.
    {"groundplant", 2, 6, {70, 120, 64, 255}, {150, 196, 104, 255}, {96, 112, 52, 255}, {214, 170, 92, 255}},
    {"grass", 3, 6, {82, 128, 58, 255}, {176, 210, 112, 255}, {110, 138, 60, 255}, {214, 206, 120, 255}},
    // Bushes.
    {"bushround_pink", 4, 3, {150, 70, 110, 255}, {246, 170, 200, 255}, {132, 60, 120, 255}, {236, 150, 220, 255}},
    {"bushround_green", 4, 3, {46, 100, 56, 255}, {150, 210, 120, 255}, {58, 96, 44, 255}, {178, 206, 96, 255}},
    {"bushround_yellow", 4, 3, {132, 120, 40, 255}, {250, 230, 120, 255}, {140, 100, 36, 255}, {250, 206, 96, 255}},
    {"bushscatter_blue", 4, 3, {48, 76, 126, 255}, {140, 180, 236, 255}, {62, 64, 130, 255}, {166, 160, 240, 255}},
    {"bushround_pattern", 4, 3, {90, 60, 140, 255}, {200, 170, 250, 255}, {60, 90, 140, 255}, {160, 210, 250, 255}},
    {"bushsparse", 4, 3, {78, 96, 60, 255}, {168, 190, 130, 255}, {96, 92, 62, 255}, {196, 186, 128, 255}},
    {"bushjump", 4, 2, {40, 110, 110, 255}, {140, 230, 210, 255}, {50, 100, 130, 255}, {150, 220, 240, 255}},
    {"bushteleport", 4, 2, {96, 50, 130, 255}, {220, 160, 255, 255}, {60, 60, 140, 255}, {180, 190, 255, 255}},
    // Ferns: three layers, dark to light.
    {"ormbunke", 3, 6, {40, 96, 58, 255}, {150, 214, 122, 255}, {70, 100, 40, 255}, {190, 210, 100, 255}},
    {"ormbunke_pattern", 3, 4, {110, 60, 40, 255}, {240, 170, 90, 255}, {120, 50, 70, 255}, {240, 140, 140, 255}},
    {"ormbunke_jump", 3, 2, {36, 104, 96, 255}, {130, 226, 196, 255}, {40, 90, 110, 255}, {140, 210, 230, 255}},
    // Rocks and stones: greys with a little colour.
    {"rock", 3, 6, {104, 100, 104, 255}, {196, 192, 184, 255}, {96, 92, 84, 255}, {186, 178, 160, 255}},
    // A gate's ring glows violet and ice blue, so that it shows among the grey rocks.
    {"rock_gate", 3, 3, {84, 58, 168, 255}, {160, 226, 255, 255}, {70, 80, 176, 255}, {206, 176, 255, 255}},
    {"rockjump", 3, 2, {110, 90, 80, 255}, {220, 190, 160, 255}, {100, 96, 80, 255}, {210, 200, 150, 255}},
    {"rocksquare", 2, 4, {100, 96, 92, 255}, {170, 166, 158, 255}, {92, 96, 104, 255}, {160, 166, 178, 255}},
    {"rocksquare_top", 2, 4, {132, 128, 120, 255}, {214, 210, 200, 255}, {124, 130, 140, 255}, {206, 212, 224, 255}},
    // The stones of a stones pattern glow until they leave the marked ground; then
    // they blend to "stone1" (the same width, so that the blend can pair the rows).
    {"stone_pattern", 4, 8, {236, 120, 80, 255}, {255, 214, 120, 255}, {120, 110, 236, 255}, {170, 236, 255, 255}},
}};
// clang-format on

void generateSceneryPalettes(const std::filesystem::path& dataRoot)
{
    datagen::art::appendPaletteBand(dataRoot, kSceneryTables, kSchemeTint);
}

} // namespace

// After "colors" (and any other scheme writer whose name sorts before this one).
VELDRUNE_DATAGEN("scenery_palettes", generateSceneryPalettes);

// Colour tables of the special scenery (pyramids, spheres, gates, the bucky sphere,
// the change object, sub-entrances, water lilies and their flowers) and their colours
// in every colour scheme: a band added below whatever the scheme images already hold
// (runs after the scenery palettes, whose name sorts before this one). One column per
// colour the object reads (a pyramid's idle and active colour, a lily's layers), one
// row per palette. The lit lily table has the rows of the lily table, since a lily
// lights up in its own row.
#include "art_palette_band.h"
#include "datagen.h"

#include <array>

namespace {

using datagen::art::PaletteTable;

// clang-format off
const std::array<PaletteTable, 10> kTables{{
    // Pyramids: column 0 idle, column 1 active.
    {"pyramid", 2, 4, {70, 66, 96, 255}, {255, 214, 120, 255}, {60, 86, 96, 255}, {140, 236, 255, 255}},
    {"sphere", 2, 2, {255, 200, 200, 255}, {180, 180, 255, 255}, {240, 210, 180, 255}, {200, 180, 255, 255}},
    {"gate", 3, 2, {92, 96, 120, 255}, {180, 186, 214, 255}, {86, 104, 110, 255}, {170, 196, 200, 255}},
    {"spherebucky", 2, 2, {255, 51, 121, 255}, {30, 30, 35, 255}, {236, 70, 140, 255}, {36, 30, 40, 255}},
    {"changeobject", 2, 2, {10, 10, 10, 255}, {33, 33, 33, 255}, {14, 12, 16, 255}, {40, 36, 44, 255}},
    {"subentrance", 2, 2, {60, 56, 70, 255}, {150, 146, 170, 255}, {56, 66, 70, 255}, {140, 160, 170, 255}},
    // Lilies: dark leaf, light veins; lit, they turn to bright water colours.
    {"waterlily", 2, 4, {40, 110, 70, 255}, {150, 210, 130, 255}, {50, 96, 90, 255}, {170, 220, 170, 255}},
    {"waterlily_activated", 2, 4, {120, 220, 230, 255}, {240, 255, 255, 255}, {150, 200, 255, 255}, {250, 250, 255, 255}},
    {"waterlily_flower", 3, 4, {255, 170, 210, 255}, {255, 240, 160, 255}, {210, 170, 255, 255}, {255, 250, 200, 255}},
    {"waterlily_flower2", 3, 4, {110, 70, 96, 255}, {140, 120, 70, 255}, {90, 70, 120, 255}, {130, 126, 90, 255}},
}};
// clang-format on

void generateSpecialPalettes(const std::filesystem::path& dataRoot)
{
    datagen::art::appendPaletteBand(dataRoot, kTables, 0.0f);
}

} // namespace

VELDRUNE_DATAGEN("scenery_special_palettes", generateSpecialPalettes);

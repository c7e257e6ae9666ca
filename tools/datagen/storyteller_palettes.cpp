// Colour tables of the storytellers' bodies and of their text, and their colours in
// every colour scheme: a band added below whatever the scheme images already hold
// (runs after the scenery's palettes, whose names sort before this one). One column
// per layer of the body's sprite group, bottom layer first; a body row has one more
// colour than the body has layers, and its last three colours tint the particles a
// storyteller bursts into. One row per palette: a storyteller's visual seed chooses
// its rows. The colours are a little tinted toward each scheme's own.
#include "art_palette_band.h"
#include "datagen.h"

#include <array>

namespace {

using datagen::art::PaletteTable;

constexpr float kSchemeTint = 0.1f; // share of the scheme's mean colour in every storyteller colour

// clang-format off
const std::array<PaletteTable, 9> kTables{{
    // Wolf: fur, mane, face, eyes; grey-brown to moonlit blue.
    {"wolf_rhetorbody", 4, 5, {96, 92, 104, 255}, {255, 214, 96, 255}, {70, 84, 120, 255}, {170, 236, 255, 255}},
    {"wolf_rhetortail", 2, 5, {92, 88, 100, 255}, {214, 210, 220, 255}, {66, 80, 116, 255}, {200, 220, 250, 255}},
    // Deer: hide, spots, head, antlers; warm browns to dusky rose.
    {"deer_rhetor", 4, 5, {170, 112, 70, 255}, {250, 236, 200, 255}, {150, 96, 110, 255}, {236, 214, 240, 255}},
    // Cat: head (fur, ears, eyes), body (fur, stripes, paws, chest), tail (fur, rings).
    {"cat_rhetorhead", 3, 5, {84, 70, 96, 255}, {150, 255, 170, 255}, {210, 150, 80, 255}, {120, 200, 255, 255}},
    {"cat_rhetorbody", 4, 5, {84, 70, 96, 255}, {236, 200, 250, 255}, {210, 150, 80, 255}, {255, 236, 190, 255}},
    {"cat_rhetortail", 2, 5, {84, 70, 96, 255}, {50, 40, 60, 255}, {210, 150, 80, 255}, {140, 86, 40, 255}},
    // Rabbit: fur, belly, ears, eyes; fawn to silver.
    {"rabbit_rhetorbody", 4, 5, {180, 150, 120, 255}, {120, 230, 150, 255}, {170, 176, 190, 255}, {236, 250, 170, 255}},
    {"rabbit_rhetortail", 2, 5, {240, 236, 226, 255}, {200, 190, 176, 255}, {250, 250, 255, 255}, {210, 214, 226, 255}},
    // The text: a soft light and its shade.
    {"rhetor_text", 2, 4, {236, 232, 220, 255}, {150, 146, 140, 255}, {220, 226, 240, 255}, {130, 140, 160, 255}},
}};
// clang-format on

void generateStorytellerPalettes(const std::filesystem::path& dataRoot)
{
    datagen::art::appendPaletteBand(dataRoot, kTables, kSchemeTint);
}

} // namespace

VELDRUNE_DATAGEN("storyteller_palettes", generateStorytellerPalettes);

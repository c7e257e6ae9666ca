// The second colour table of the bushes of a birds pattern: while a node's bird is in
// the air its bush blends toward these warm, bright colours and keeps them once the
// pattern is solved. As wide and as tall as "bushround_pattern", so the blend pairs
// the rows. In a band of its own below all the others.
#include "art_palette_band.h"
#include "datagen.h"

#include <array>

namespace {

using datagen::art::PaletteTable;

constexpr float kSchemeTint = 0.1f; // share of the scheme's mean colour

const std::array<PaletteTable, 1> kTables{{
    {"bushround_pattern_lit", 4, 3, {220, 120, 60, 255}, {255, 236, 150, 255}, {210, 80, 110, 255},
        {255, 210, 170, 255}},
}};

void generateBirdBushPalettes(const std::filesystem::path& dataRoot)
{
    datagen::art::appendPaletteBand(dataRoot, kTables, kSchemeTint);
}

} // namespace

// The last band of the schemes: after the scenery, creature and storyteller bands, whose
// places it leaves as they are.
VELDRUNE_DATAGEN("world_tint_palettes", generateBirdBushPalettes);

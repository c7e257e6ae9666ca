// Colour tables added to every colour scheme as a band below what the scheme images
// already hold, so that the tables written before keep their places: each table gets
// a rectangle in the band (shelf packing in table order) and a ".clr" file naming it.
#pragma once

#include "art_common.h"

#include <filesystem>
#include <span>

namespace datagen::art {

// A table: its name, colours per palette (w) and palettes (h), and the colours at its
// four corners (first column / last column, first row / last row); the cells between
// are blended.
struct PaletteTable {
    const char* name;
    int w, h;
    Rgba firstTop, lastTop, firstBottom, lastBottom;
};

// Appends the band of tables to every "colors/00_schemes/*.png" under the data root
// and writes each table's "colors/<name>.clr". schemeTint is the share of each
// scheme's mean colour mixed into its colours (0: the tables' own colours). Throws
// when there is no scheme to add to.
void appendPaletteBand(const std::filesystem::path& dataRoot, std::span<const PaletteTable> tables, float schemeTint);

} // namespace datagen::art

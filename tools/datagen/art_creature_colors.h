// Colour tables of the creatures: each creature's art file registers its table (a
// rectangle of the scheme images, free of the other tables) with a colour for every
// cell in every scheme; the colour generator (art_colors.cpp) writes the ".clr" file
// and paints the cells. Tables are kept in name order, so the data set does not depend
// on the order the files register in.
#pragma once

#include "art_common.h"

#include <string>
#include <vector>

namespace datagen::art {

struct CreatureColorTable {
    const char* name; // the ".clr" file name without extension
    int x, y, w, h;   // cells of the scheme image: w colours per palette, h palettes
    // The colour of a cell in the named scheme.
    Rgba (*color)(const std::string& scheme, int column, int row);
};

struct CreatureColorRegistration {
    explicit CreatureColorRegistration(const CreatureColorTable& table);
};

// Every registered table, in name order.
const std::vector<CreatureColorTable>& creatureColorTables();

} // namespace datagen::art

// Colour tables of the creatures, picked cell by cell per colour scheme (like the
// avatar's) so that a creature stands off that scheme's ground. A creature's art file
// registers its tables; the colours generator writes each ".clr" file and paints the
// cells into every scheme image.
#pragma once

#include "art_common.h"

#include <string>
#include <vector>

namespace datagen::art {

struct CreaturePalette {
    const char* name; // the ".clr" file name without extension
    int x, y, w, h;   // the rectangle in the scheme image: w colours per row, h rows
    // The colour of a cell in the named scheme.
    Rgba (*color)(const std::string& scheme, int column, int row);
};

// Every registered table, in registration order.
const std::vector<CreaturePalette>& creaturePalettes();

struct CreaturePaletteRegistration {
    explicit CreaturePaletteRegistration(const CreaturePalette& palette);
};

} // namespace datagen::art

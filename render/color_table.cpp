// Reading ".clr" colour tables (see color_table.h).
#include "render/color_table.h"

#include "core/key_value_map.h"
#include "core/paths.h"

XKColorTable* XKColorTable::loadFromFile(const std::string& name)
{
    XKKeyValueMap values;
    const bool read = values.loadFile(makeDataPath(name), true);
    const int32_t x = values.getInt("x");
    const int32_t y = values.getInt("y");
    const int32_t w = values.getInt("w");
    const int32_t h = values.getInt("h");
    // A table must always have a row to pick and a colour to read: anything less
    // than a whole rectangle falls back to the one cell at the scheme's corner. A
    // negative size counts as none: users pick rows modulo h and read w colours.
    XKColorTable* table = (read && w > 0 && h > 0) ? new XKColorTable(x, y, w, h) : new XKColorTable();
    table->setName(name);
    return table;
}

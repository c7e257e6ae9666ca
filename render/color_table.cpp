// Reading ".clr" colour tables (see color_table.h).
#include "render/color_table.h"

#include "core/key_value_map.h"
#include "core/log.h"
#include "core/paths.h"

XKColorTable* XKColorTable::loadFromFile(const std::string& name)
{
    XKKeyValueMap values;
    const std::string path = makeDataPath(name);
    const bool read = values.loadFile(path, true);
    for (const auto& [key, value] : values.entries()) {
        if (key != "x" && key != "y" && key != "w" && key != "h")
            logError("Unknown key in colour table, ignored: '%s' in %s\n", printableForLog(key).c_str(), path.c_str());
    }
    const int32_t x = values.getInt("x");
    const int32_t y = values.getInt("y");
    const int32_t w = values.getInt("w");
    const int32_t h = values.getInt("h");
    // A table must always have a row to pick and a colour to read: anything less
    // than a whole rectangle falls back to the one cell at the scheme's corner. A
    // negative size counts as none: users pick rows modulo h and read w colours.
    // The corner may be missing (0), never negative.
    const char* bad = w <= 0 ? "w" : h <= 0 ? "h" : x < 0 ? "x" : y < 0 ? "y" : nullptr;
    XKColorTable* table = (read && bad == nullptr) ? new XKColorTable(x, y, w, h) : new XKColorTable();
    table->setName(name);
    // One line names what is wrong; an empty name is how users ask for the one cell.
    if (!read && !name.empty()) {
        logError("Colour table not read, one cell used: %s\n", path.c_str());
    } else if (read && bad != nullptr) {
        const auto found = values.entries().find(bad);
        int32_t number = 0;
        if (found == values.entries().end())
            logError("Colour table value missing, one cell used: %s, %s\n", path.c_str(), bad);
        else if (parseIntValue(found->second, number)) // a value that is no number was logged by the read
            logError("Colour table value out of range, one cell used: %s, %s (%d)\n", path.c_str(), bad, number);
    }
    return table;
}

// A colour table (".clr" file): a rectangle of the world's colour-scheme image whose
// rows are palettes. Objects pick a row and read its colours from the scheme image
// of the current world segment; the table itself only holds the rectangle.
#pragma once

#include <cstdint>
#include <string>

#include "core/ref_counted.h"

class XKColorTable : public XKRefCounted {
public:
    XKColorTable() = default;
    XKColorTable(int32_t x, int32_t y, int32_t w, int32_t h) : m_x(x), m_y(y), m_w(w), m_h(h) {}
    ~XKColorTable() override = default;

    // Reads the ".clr" file `name` (data-relative): integer keys "x", "y", "w", "h",
    // a missing key reading as 0. A file that cannot be read, or whose w or h is 0
    // or negative or whose x or y is negative, gives the one-cell table at (0, 0),
    // so every user always has a row to pick and a colour to read; one error line
    // names the file and the key (none for the empty name, which asks for the one
    // cell).
    // Never null; count 0 and the name set. The resource manager caches the result.
    static XKColorTable* loadFromFile(const std::string& name);

    int32_t getX() const { return m_x; } // top-left cell in the scheme image, pixels
    int32_t getY() const { return m_y; }
    int32_t getW() const { return m_w; } // colours per palette
    int32_t getH() const { return m_h; } // number of palettes
    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }

private:
    int32_t m_x = 0;
    int32_t m_y = 0;
    int32_t m_w = 1;
    int32_t m_h = 1;
    std::string m_name;
};

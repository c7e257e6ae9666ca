// A read-only view of a grid of packed colours (red in the lowest byte), such as a
// scene's colour-scheme image or its water colours. The pixels belong to whoever
// made the grid; the grid only samples them.
#pragma once

#include "core/color.h"

#include <cstdint>

class XKColorGrid {
public:
    XKColorGrid() = default;
    // rowLength is the distance between rows in pixels (at least width).
    XKColorGrid(const uint32_t* pixels, int32_t width, int32_t height, int32_t rowLength);

    void set(const uint32_t* pixels, int32_t width, int32_t height, int32_t rowLength);

    const uint32_t* pixels() const { return m_pixels; }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    int32_t rowLength() const { return m_rowLength; }
    bool isEmpty() const { return m_pixels == nullptr || m_width <= 0 || m_height <= 0; }

    // Column x clamped to the grid, row (height x t truncated toward zero) clamped.
    Color sampleColumn(int32_t x, float t) const;
    // Column (width x u) and row (height x v), each truncated and clamped: u = v = 1
    // gives the last pixel of the last row. An empty grid gives kColorNone.
    Color sampleNormalized(float u, float v) const;
    // The pixel at (x, y); outside the grid kColorNone.
    Color getColorAt(int32_t x, int32_t y) const;

private:
    const uint32_t* m_pixels = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_rowLength = 0;
};

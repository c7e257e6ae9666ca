// Ground for tests: gives a world segment a cell grid whose ground samples come
// from a height function, without voronoi cells, brushes or colours. The object
// quad tree is left as the test set it up (setRect).
#pragma once

#include "segment/world_segment.h"

#include <cmath>
#include <cstdint>
#include <functional>

namespace segmenttest {

// columns x rows cells of cellSize units centred on the origin, each with a
// resolution x resolution grid; every sample's height is height(x, y) at its lower
// corner (truncated to whole units, as the ground stores heights).
inline void fillGround(AWorldSegment& segment, int32_t columns, int32_t rows, float cellSize, int32_t resolution,
    const std::function<float(float, float)>& height)
{
    segment.m_cellSize = cellSize;
    segment.m_gridResolution = resolution;
    segment.setGridSize(columns, rows);
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t column = 0; column < columns; ++column) {
            AGroundGrid* grid = segment.createGroundGrid(column, row);
            const glm::vec2 origin = grid->getOrigin();
            const float step = cellSize / static_cast<float>(resolution);
            for (int32_t r = 0; r < resolution; ++r) {
                for (int32_t c = 0; c < resolution; ++c) {
                    const float h = height(origin.x + step * static_cast<float>(c), origin.y + step * static_cast<float>(r));
                    grid->sampleAt(c, r).height = static_cast<int16_t>(std::trunc(h));
                }
            }
        }
    }
}

// A flat ground at one height.
inline void fillFlatGround(AWorldSegment& segment, int32_t columns, int32_t rows, float cellSize, int32_t resolution,
    float height)
{
    fillGround(segment, columns, rows, cellSize, resolution, [height](float, float) { return height; });
}

} // namespace segmenttest

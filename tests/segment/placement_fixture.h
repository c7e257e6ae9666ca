// A small scene for the water and placement tests: a segment with real voronoi
// cells over a few ground cells, all open and flat, a descriptor folder of the
// test's own ("pebble" radius 10, "rock" radius 30, "boulder" radius 60, all
// static), and helpers to mark water, lay a straight trodden path, count objects
// and digest a scene.
#pragma once

#include "core/hash.h"
#include "objects/game_object.h"
#include "objects/object_helpers.h"
#include "objects/object_desc_manager.h"
#include "segment/world_segment.h"
#include "support/test_files.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace placementtest {

constexpr const char* kDescFolder = "placement_test_desc/";

inline std::string descriptor(int radius)
{
    const std::string r = std::to_string(radius);
    return "class=ASlopeBlocker\ntype=static\ncoll_type=kStatic\ncoll_radius=" + r + "\ncoll_height=10\naabb_radius=" +
        r + "\n";
}

struct DescFolder {
    DescFolder()
    {
        std::filesystem::create_directories(kDescFolder);
        fixtures::writeText(std::string(kDescFolder) + "pebble.ohh", descriptor(10));
        fixtures::writeText(std::string(kDescFolder) + "rock.ohh", descriptor(30));
        fixtures::writeText(std::string(kDescFolder) + "boulder.ohh", descriptor(60));
    }
    ~DescFolder() { std::filesystem::remove_all(kDescFolder); }
};

struct Scene {
    DescFolder folder;
    XKServiceScope<AObjectDescManager> descriptors{kDescFolder};
    std::unique_ptr<AWorldSegment> segment;

    explicit Scene(int32_t seed = 4242, int32_t columns = 4, int32_t rows = 4, float height = 0.0f,
        float density = 4.0f)
        : segment(std::make_unique<AWorldSegment>(seed))
    {
        segment->setupGround(columns, rows, kSegmentCellSize, kSegmentGridResolution, density, 11u, 12u,
            kSceneFlagVis, 0, true);
        segment->useBuiltInColors();
        for (AVoronoiCell& cell : segment->m_voronoiGraph.getCells()) {
            cell.m_cellFlags = 0;
            cell.m_height = height;
        }
        refreshCells();
        fixtures::clearErrorLog();
    }

    void refreshCells()
    {
        for (AVoronoiCell& cell : segment->m_voronoiGraph.getCells())
            cell.updateEdgeFlags();
        for (AVoronoiCell& cell : segment->m_voronoiGraph.getCells())
            segment->applyCellToGroundGrids(cell);
        segment->splitCellsByBlocking();
    }

    std::vector<AVoronoiCell>& cells() { return segment->m_voronoiGraph.getCells(); }
    AVoronoiCell& cellAt(glm::vec2 p) { return *segment->m_voronoiGraph.findNearestCell(p); }

    size_t objectCount() const
    {
        return segment->getStaticObjects().size() + segment->getDynamicObjects().size();
    }

    std::vector<AGameObject*> objects() const
    {
        std::vector<AGameObject*> out;
        out = segment->getStaticObjects().objects();
        const std::vector<AGameObject*>& dynamic = segment->getDynamicObjects().objects();
        out.insert(out.end(), dynamic.begin(), dynamic.end());
        return out;
    }

    // Marks every cell whose centre lies within [inner, outer) of the point as water.
    void markWaterRing(glm::vec2 centre, float inner, float outer, uint8_t extraFlags = 0)
    {
        for (AVoronoiCell& cell : cells()) {
            const float d = glm::distance(cell.m_centre, centre);
            if (d >= inner && d < outer)
                cell.m_cellFlags |= kCellFlagWater | extraFlags;
        }
    }

    // A straight trodden path from `from` to `to`, cut into short pieces, each kept
    // by the cell that holds its middle, as the path builder keeps its curve.
    void layStraightPath(glm::vec2 from, glm::vec2 to, int32_t pieces = 48)
    {
        for (int32_t i = 0; i < pieces; ++i) {
            const glm::vec2 a = from + (to - from) * (static_cast<float>(i) / static_cast<float>(pieces));
            const glm::vec2 b = from + (to - from) * (static_cast<float>(i + 1) / static_cast<float>(pieces));
            ACubicCurve piece;
            piece.c = b - a;
            piece.d = a;
            cellAt((a + b) * 0.5f).m_pathSegments.push_back(piece);
        }
    }

    // How far the nearest solid body's edge stands from the segment from `from` to `to`.
    float solidClearanceOf(glm::vec2 from, glm::vec2 to) const
    {
        float nearest = 1e9f;
        for (AGameObject* object : objects()) {
            if (object->m_body.kind != kStatic)
                continue;
            const glm::vec2 p(object->m_body.x, object->m_body.y);
            nearest = std::min(nearest, distanceToSegment(from, to, p) - object->m_body.radius);
        }
        return nearest;
    }

    // Positions, radii and names of the objects, heights and kinds of the samples.
    uint32_t digest() const
    {
        std::string bytes;
        auto add = [&bytes](const void* data, size_t size) { bytes.append(static_cast<const char*>(data), size); };
        for (AGameObject* object : objects()) {
            add(&object->m_position, sizeof(object->m_position));
            add(&object->m_body.radius, sizeof(float));
        }
        for (const std::unique_ptr<AGroundGrid>& grid : segment->m_groundGrids) {
            if (grid->samples() != nullptr)
                add(grid->samples(), sizeof(AGroundPoint) * static_cast<size_t>(grid->getWidth() * grid->getHeight()));
            for (const AGroundDecal& decal : grid->m_waterDecals)
                add(&decal, sizeof(decal));
        }
        for (const AVoronoiCell& cell : segment->m_voronoiGraph.getCells())
            add(&cell.m_height, sizeof(float));
        return fnv1a32(bytes.data(), bytes.size());
    }
};

} // namespace placementtest

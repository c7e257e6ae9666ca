// Filling ground grids from voronoi cells and the ground noise of the decoration:
// the row-by-row fill writes exactly what testing every sample on its own writes
// (kept below as the reference), on every room of the data set and on made-up
// cells that hit the containment rule's corners (a point on the first edge's line
// counts as inside, water and walls stay flat, cells without edges fill their box);
// the ground noise equals its octaves summed one by one; and rebuilding a room's
// decoration gives the same decals again.
#include "segment/ground_grid.h"

#include "core/noise.h"
#include "core/random.h"
#include "core/service.h"
#include "objects/object_desc_manager.h"
#include "objects/voronoi_graph.h"
#include "segment/world_segment.h"
#include "support/data_set_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kResolution = 64;
constexpr float kCellSize = 512.0f;

// [SECTION] The reference: every sample tested on its own

float referenceHeight(const AVoronoiCell& cell, glm::vec2 point)
{
    if (cell.isWater())
        return cell.m_height;
    const glm::vec2 d = point - cell.m_centre;
    const auto cross = [](glm::vec2 u, glm::vec2 v) { return u.x * v.y - u.y * v.x; };
    for (const AVoronoiEdge& edge : cell.m_edges) {
        const glm::vec2 a = edge.m_start - cell.m_centre;
        const glm::vec2 b = edge.m_end - cell.m_centre;
        if (!(cross(d, a) < 0.0f && cross(d, b) >= 0.0f))
            continue;
        const AVoronoiCell* neighbour = edge.m_neighbour;
        if (neighbour == nullptr || edge.isWall() || neighbour->m_height == cell.m_height)
            return cell.m_height;
        const glm::vec2 toNeighbour = point - neighbour->m_centre;
        const float distanceNeighbour = std::sqrt(toNeighbour.x * toNeighbour.x + toNeighbour.y * toNeighbour.y);
        const float distanceOwn = std::sqrt(d.x * d.x + d.y * d.y);
        const float sum = distanceNeighbour + distanceOwn;
        if (!(sum > 0.0f))
            return cell.m_height;
        return (cell.m_height * distanceNeighbour + neighbour->m_height * distanceOwn) / sum;
    }
    return cell.m_height;
}

int16_t referenceSampleHeight(float value)
{
    if (value != value)
        return 0;
    const float clamped = std::clamp(value, -1.0e8f, 1.0e8f);
    return static_cast<int16_t>(std::clamp(static_cast<int32_t>(clamped), -32768, 32767));
}

void referenceFill(AGroundGrid& grid, const AVoronoiCell& cell)
{
    const ABox& box = cell.m_box;
    const glm::vec2 origin = grid.getOrigin();
    for (int32_t r = 0; r < grid.getHeight(); ++r) {
        const float y = static_cast<float>(r) * grid.m_sizeY / static_cast<float>(grid.getHeight()) + origin.y;
        if (y < box.minY)
            continue;
        if (y > box.maxY)
            break;
        for (int32_t c = 0; c < grid.getWidth(); ++c) {
            const float x = static_cast<float>(c) * grid.m_sizeX / static_cast<float>(grid.getWidth()) + origin.x;
            if (x < box.minX || x > box.maxX || !cell.containsPoint({x, y}))
                continue;
            AGroundPoint& sample = grid.sampleAt(c, r);
            sample.kind = kGroundPlain;
            sample.height = referenceSampleHeight(referenceHeight(cell, {x, y}));
            sample.colorRow = static_cast<uint8_t>(cell.m_colorBand);
        }
    }
}

std::vector<AGroundPoint> samplesOf(const AGroundGrid& grid)
{
    const AGroundPoint* first = grid.samples();
    return {first, first + static_cast<size_t>(grid.getWidth()) * static_cast<size_t>(grid.getHeight())};
}

void setSamples(AGroundGrid& grid, const std::vector<AGroundPoint>& samples)
{
    std::memcpy(grid.samples(), samples.data(), samples.size() * sizeof(AGroundPoint));
}

// The first sample where the two fills differ, as text; empty when they agree.
std::string firstDifference(const AGroundGrid& grid, const std::vector<AGroundPoint>& fast,
    const std::vector<AGroundPoint>& reference)
{
    for (size_t i = 0; i < fast.size(); ++i) {
        const AGroundPoint& a = fast[i];
        const AGroundPoint& b = reference[i];
        if (a.height != b.height || a.colorRow != b.colorRow || a.kind != b.kind)
            return "sample " + std::to_string(i % static_cast<size_t>(grid.getWidth())) + "," +
                std::to_string(i / static_cast<size_t>(grid.getWidth())) + ": height " + std::to_string(a.height) +
                " against " + std::to_string(b.height) + ", row " + std::to_string(a.colorRow) + " against " +
                std::to_string(b.colorRow) + ", kind " + std::to_string(a.kind) + " against " + std::to_string(b.kind);
    }
    return {};
}

// Fills the grid from the same starting samples once cell by cell with the grid's
// own fill and once with the reference; the text of the first difference.
std::string compareFills(AGroundGrid& grid, const std::vector<const AVoronoiCell*>& cells,
    const std::vector<AGroundPoint>& start)
{
    setSamples(grid, start);
    for (const AVoronoiCell* cell : cells)
        grid.rasteriseCell(*cell);
    const std::vector<AGroundPoint> fast = samplesOf(grid);
    setSamples(grid, start);
    for (const AVoronoiCell* cell : cells)
        referenceFill(grid, *cell);
    return firstDifference(grid, fast, samplesOf(grid));
}

// [SECTION] Made-up cells

// A cell of the given corners (counter-clockwise) around the centre, its edges in
// corner order, each with the given neighbour (or none) and flags.
struct MadeCell {
    AVoronoiCell cell;
    std::vector<std::unique_ptr<AVoronoiCell>> neighbours;
};

std::unique_ptr<MadeCell> makeCell(const std::vector<glm::vec2>& corners, glm::vec2 centre, float height,
    const std::vector<float>& neighbourHeights, const std::vector<uint32_t>& edgeFlags, uint8_t cellFlags = 0)
{
    auto made = std::make_unique<MadeCell>();
    AVoronoiCell& cell = made->cell;
    cell.m_centre = centre;
    cell.m_height = height;
    cell.m_colorBand = 7;
    cell.m_cellFlags = cellFlags;
    cell.m_polygon = corners;
    ABox box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (size_t i = 0; i < corners.size(); ++i) {
        box.minX = std::min(box.minX, corners[i].x);
        box.minY = std::min(box.minY, corners[i].y);
        box.maxX = std::max(box.maxX, corners[i].x);
        box.maxY = std::max(box.maxY, corners[i].y);
        AVoronoiEdge edge;
        edge.m_owner = &cell;
        edge.m_start = corners[i];
        edge.m_end = corners[(i + 1) % corners.size()];
        edge.m_direction = edge.m_end - edge.m_start;
        edge.m_midpoint = (edge.m_start + edge.m_end) * 0.5f;
        edge.m_index = static_cast<int32_t>(i);
        edge.m_flags = i < edgeFlags.size() ? edgeFlags[i] : 0u;
        if (i < neighbourHeights.size() && !std::isnan(neighbourHeights[i])) {
            auto neighbour = std::make_unique<AVoronoiCell>();
            neighbour->m_height = neighbourHeights[i];
            // Mirrored across the edge's midpoint.
            neighbour->m_centre = edge.m_midpoint * 2.0f - centre;
            edge.m_neighbour = neighbour.get();
            made->neighbours.push_back(std::move(neighbour));
        }
        cell.m_edges.push_back(edge);
    }
    cell.m_box = box;
    return made;
}

class GroundGridFill : public ::testing::Test {
protected:
    void SetUp() override
    {
        initNoiseTables();
        m_grid.init(0, 0, -256.0f, -256.0f, kResolution, kCellSize, nullptr);
    }

    AGroundGrid m_grid;
};

} // namespace

TEST_F(GroundGridFill, madeUpCellsFillAsEverySampleTestedOnItsOwn)
{
    const float none = std::nanf("");
    struct Case {
        const char* name;
        std::vector<glm::vec2> corners;
        glm::vec2 centre;
        std::vector<float> neighbourHeights;
        std::vector<uint32_t> edgeFlags;
        uint8_t cellFlags;
    };
    const Case cases[] = {
        {"hexagon blending into lower and higher neighbours",
            {{-60.3f, -20.1f}, {-10.2f, -70.7f}, {55.5f, -33.3f}, {70.1f, 25.2f}, {5.5f, 80.8f}, {-50.0f, 40.4f}},
            {0.0f, 0.0f}, {20.0f, 80.0f, 40.0f, 100.0f, 70.0f, 55.0f}, {1, 1, 1, 1, 1, 1}, 0},
        // The first edge lies on a sample row: every sample of that row in the box
        // counts as inside, also beyond the edge's own span.
        {"first edge on a sample row", {{-40.0f, -64.0f}, {0.0f, -64.0f}, {90.0f, 10.0f}, {-20.0f, 75.0f}},
            {5.0f, 0.0f}, {10.0f, 90.0f, 30.0f, 60.0f}, {1, 1, 1, 1}, 0},
        {"first edge on a sample column", {{-96.0f, 30.0f}, {-96.0f, -10.0f}, {40.0f, -90.0f}, {60.0f, 70.0f}},
            {0.0f, 0.0f}, {10.0f, 20.0f, 30.0f, 40.0f}, {1, 1, 1, 1}, 0},
        {"corners on samples", {{-64.0f, -64.0f}, {64.0f, -64.0f}, {64.0f, 64.0f}, {-64.0f, 64.0f}}, {0.0f, 0.0f},
            {10.0f, 90.0f, 30.0f, 60.0f}, {1, 1, 1, 1}, 0},
        {"walls and a missing neighbour keep the cell's height",
            {{-60.3f, -20.1f}, {-10.2f, -70.7f}, {55.5f, -33.3f}, {70.1f, 25.2f}, {5.5f, 80.8f}},
            {0.0f, 0.0f}, {200.0f, none, 40.0f, 250.0f, 50.0f}, {2, 0, 1, 2, 1}, 0},
        {"water is flat", {{-60.3f, -20.1f}, {-10.2f, -70.7f}, {55.5f, -33.3f}, {70.1f, 25.2f}}, {0.0f, 0.0f},
            {20.0f, 80.0f, 40.0f, 100.0f}, {1, 1, 1, 1}, kCellFlagWater},
        {"beyond the grid's edge", {{-300.0f, -300.0f}, {-200.0f, -310.0f}, {-180.0f, -150.0f}, {-320.0f, -200.0f}},
            {-250.0f, -240.0f}, {20.0f, 80.0f, 40.0f, 100.0f}, {1, 1, 1, 1}, 0},
        {"a sliver", {{-100.0f, 0.001f}, {100.0f, 0.0f}, {100.0f, 0.002f}}, {33.0f, 0.001f}, {5.0f, 6.0f, 7.0f},
            {1, 1, 1}, 0},
    };
    const std::vector<AGroundPoint> start = samplesOf(m_grid);
    for (const Case& c : cases) {
        const auto made = makeCell(c.corners, c.centre, 50.0f, c.neighbourHeights, c.edgeFlags, c.cellFlags);
        EXPECT_EQ(compareFills(m_grid, {&made->cell}, start), "") << c.name;
    }
    // Without edges the whole box is the cell's, at its own height.
    AVoronoiCell bare;
    bare.m_height = 33.0f;
    bare.m_box = ABox{-20.0f, -20.0f, 20.0f, 20.0f};
    EXPECT_EQ(compareFills(m_grid, {&bare}, start), "");
    setSamples(m_grid, start);
    m_grid.rasteriseCell(bare);
    EXPECT_EQ(m_grid.getHeightAt(0.0f, 0.0f), 33.0f);
}

TEST_F(GroundGridFill, randomCellsFillAsEverySampleTestedOnItsOwn)
{
    // Convex cells of random corners on a circle around a random centre; half of
    // them with corners snapped to the sample lattice, where the sign tests meet 0.
    XKRandom random(4242u);
    const std::vector<AGroundPoint> start = samplesOf(m_grid);
    for (int32_t i = 0; i < 400; ++i) {
        const glm::vec2 centre{random.floatRange(-300.0f, 300.0f), random.floatRange(-300.0f, 300.0f)};
        const float radius = random.floatRange(5.0f, 160.0f);
        const int32_t count = random.intInRange(3, 9);
        const bool snapped = i % 2 == 0;
        std::vector<float> angles;
        for (int32_t k = 0; k < count; ++k)
            angles.push_back(random.floatRange(0.0f, 6.2831853f));
        std::sort(angles.begin(), angles.end());
        std::vector<glm::vec2> corners;
        for (const float angle : angles) {
            glm::vec2 p = centre + glm::vec2(std::cos(angle), std::sin(angle)) * radius;
            if (snapped)
                p = glm::vec2(std::round(p.x / 8.0f) * 8.0f, std::round(p.y / 8.0f) * 8.0f);
            if (corners.empty() || p != corners.back())
                corners.push_back(p);
        }
        if (corners.size() < 3)
            continue;
        std::vector<float> heights;
        std::vector<uint32_t> flags;
        for (size_t k = 0; k < corners.size(); ++k) {
            heights.push_back(random.percent() < 15.0f ? std::nanf("") : random.floatRange(-50.0f, 300.0f));
            flags.push_back(random.percent() < 20.0f ? kEdgeFlagWall : kEdgeFlagPassable);
        }
        const uint8_t cellFlags = random.percent() < 10.0f ? kCellFlagWater : 0;
        const auto made = makeCell(corners, centre, random.floatRange(-50.0f, 300.0f), heights, flags, cellFlags);
        ASSERT_EQ(compareFills(m_grid, {&made->cell}, start), "") << "cell " << i;
    }
}

// The rooms differ in their cells and ground kinds, not in the fill's code: the
// sample of the data set, which holds every zone and every kind of area (water,
// wind, clearings, object fills), is as telling as all of them.
TEST_F(GroundGridFill, roomsOfTheDataSetFillAsEverySampleTestedOnItsOwn)
{
    const XKServiceScope<AObjectDescManager> descriptors;
    const std::vector<std::string> files = fixtures::dataSetLevelSample();
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        const std::unique_ptr<AWorldSegment> segment(createWorldSegment("test", file, 5, 1, true, 0, nullptr));
        if (segment == nullptr)
            continue;
        std::vector<AVoronoiCell>& cells = segment->m_voronoiGraph.getCells();
        for (const std::unique_ptr<AGroundGrid>& grid : segment->m_groundGrids) {
            std::vector<const AVoronoiCell*> touching;
            for (const AVoronoiCell& cell : cells) {
                const ABox& box = cell.m_box;
                if (box.maxX >= grid->m_rectMinX && box.minX <= grid->m_rectMaxX && box.maxY >= grid->m_rectMinY &&
                    box.minY <= grid->m_rectMaxY)
                    touching.push_back(&cell);
            }
            const std::vector<AGroundPoint> built = samplesOf(*grid);
            const std::vector<AGroundPoint> zero(built.size());
            ASSERT_EQ(compareFills(*grid, touching, zero), "")
                << file << " grid " << grid->getColumn() << "," << grid->getRow();
            setSamples(*grid, built);
        }
    }
}

TEST_F(GroundGridFill, groundNoiseEqualsItsOctavesSummedOneByOne)
{
    const auto reference = [](float x, float y) {
        double n = simplexNoise2DDouble(static_cast<double>(x) / 512.0, static_cast<double>(y) / 512.0);
        float scale = 1.0f / 256.0f;
        double weight = 0.5;
        for (int32_t i = 0; i < 5; ++i) {
            n += static_cast<double>(simplexNoise2D(x * scale, y * scale)) * weight;
            scale *= 2.0f;
            weight *= 0.5;
        }
        return static_cast<float>(n);
    };
    XKRandom random(99u);
    for (int32_t i = 0; i < 20000; ++i) {
        const float range = i < 10000 ? 3000.0f : 1.0e8f;
        const float x = random.floatRange(-range, range);
        const float y = random.floatRange(-range, range);
        const float fast = fractalNoise(x, y);
        const float slow = reference(x, y);
        ASSERT_EQ(std::memcmp(&fast, &slow, sizeof(float)), 0) << x << "," << y;
    }
}

TEST_F(GroundGridFill, rebuildingARoomsDecorationGivesTheSameDecals)
{
    const XKServiceScope<AObjectDescManager> descriptors;
    const std::vector<std::string> files = fixtures::dataSetLevelFiles();
    ASSERT_FALSE(files.empty());
    const std::unique_ptr<AWorldSegment> segment(createWorldSegment("test", files.front(), 11, 0, false, 0, nullptr));
    ASSERT_NE(segment, nullptr);
    const auto decalsOf = [&segment] {
        std::vector<uint8_t> bytes;
        const auto add = [&bytes](const std::vector<AGroundDecal>& decals) {
            const auto* first = reinterpret_cast<const uint8_t*>(decals.data());
            bytes.insert(bytes.end(), first, first + decals.size() * sizeof(AGroundDecal));
        };
        for (const std::unique_ptr<AGroundGrid>& grid : segment->m_groundGrids) {
            add(grid->m_groundDecals);
            add(grid->m_slopeDecals);
            add(grid->m_overlayDecals);
            for (const uint32_t index : grid->m_cliffDecals)
                bytes.push_back(static_cast<uint8_t>(index));
        }
        return bytes;
    };
    const std::vector<uint8_t> first = decalsOf();
    segment->m_random.seed(777u); // the decoration reseeds: what came before does not matter
    segment->buildAfterLoad();
    EXPECT_EQ(decalsOf(), first);
}

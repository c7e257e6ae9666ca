// The voronoi cell graph: the build from drawn sites (site count, corner cells,
// tiling, links, determinism, too few sites), the rebuild from stored sites (same
// cells, damaged sites), edge flags, the nearest-cell and wall-edge queries, A*
// against a plain Dijkstra on random graphs, the best-effort search behind walls and
// through water, the greedy walk and path carving on a graph with a dead-end loop,
// the carving's heights and banks, the wall-edge walk, and the cell operations.
// Searches must not allocate once warmed up.
#include "objects/voronoi_graph.h"

#include "core/log.h"
#include "core/random.h"
#include "objects/game_object.h"
#include "objects/object_helpers.h"
#include "support/allocation_counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <queue>
#include <random>
#include <string>
#include <vector>

using allocations::countAllocations;

namespace {

const ABox kRoom{-2560.0f, -2560.0f, 2560.0f, 2560.0f};

struct ErrorLines : XKErrorLogSink {
    ErrorLines() { addErrorLogSink(this); }
    ~ErrorLines() { removeErrorLogSink(this); }
    void onErrorLogged(const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

float distanceBetween(glm::vec2 a, glm::vec2 b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

AVoronoiEdge* edgeTo(AVoronoiCell& cell, const AVoronoiCell* neighbour)
{
    for (AVoronoiEdge& edge : cell.m_edges) {
        if (edge.m_neighbour == neighbour)
            return &edge;
    }
    return nullptr;
}

// Removes the link between two cells (both sides), as if their shared side were
// the outside of the graph.
void cutLink(AVoronoiCell& a, AVoronoiCell& b)
{
    for (AVoronoiEdge* edge : {edgeTo(a, &b), edgeTo(b, &a)}) {
        ASSERT_NE(edge, nullptr);
        edge->m_neighbour = nullptr;
        edge->m_reverse = nullptr;
        edge->m_flags = 0;
    }
}

void updateAllEdgeFlags(AVoronoiGraph& graph)
{
    for (AVoronoiCell& cell : graph.getCells())
        cell.updateEdgeFlags();
}

// A lattice of square cells: sites every `spacing` units over [-half, half]^2, the
// four corners first as the graph wants them.
struct Lattice {
    AVoronoiGraph graph;
    float half;
    float spacing;

    Lattice(float halfSize, float step) : half(halfSize), spacing(step)
    {
        std::vector<float> xs = {-half, half, -half, half};
        std::vector<float> ys = {-half, -half, half, half};
        const int32_t steps = static_cast<int32_t>(2.0f * half / spacing);
        for (int32_t i = 0; i <= steps; ++i) {
            for (int32_t j = 0; j <= steps; ++j) {
                const bool corner = (i == 0 || i == steps) && (j == 0 || j == steps);
                if (!corner) {
                    xs.push_back(-half + spacing * static_cast<float>(i));
                    ys.push_back(-half + spacing * static_cast<float>(j));
                }
            }
        }
        const bool built =
            graph.rebuildFromSites({-half, -half, half, half}, static_cast<int32_t>(xs.size()), xs.data(), ys.data());
        EXPECT_TRUE(built);
        updateAllEdgeFlags(graph);
    }

    AVoronoiCell& at(float x, float y)
    {
        AVoronoiCell* cell = graph.findNearestCell({x, y});
        EXPECT_NE(cell, nullptr) << x << "," << y;
        return *cell;
    }
};

// Shortest path lengths over passable edges from one cell, with the same edge costs
// as A* (centre to midpoint to centre), summed in double.
std::vector<double> dijkstra(AVoronoiGraph& graph, const AVoronoiCell& start)
{
    std::vector<double> distance(graph.getCellCount(), std::numeric_limits<double>::infinity());
    using Entry = std::pair<double, int32_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    distance[start.m_index] = 0.0;
    queue.push({0.0, start.m_index});
    while (!queue.empty()) {
        const auto [d, index] = queue.top();
        queue.pop();
        if (d > distance[index])
            continue;
        const AVoronoiCell& cell = graph.getCell(index);
        for (const AVoronoiEdge& edge : cell.m_edges) {
            if (!edge.isPassable())
                continue;
            const double next = d + distanceBetween(cell.m_centre, edge.m_midpoint) +
                                distanceBetween(edge.m_midpoint, edge.m_neighbour->m_centre);
            if (next < distance[edge.m_neighbour->m_index]) {
                distance[edge.m_neighbour->m_index] = next;
                queue.push({next, edge.m_neighbour->m_index});
            }
        }
    }
    return distance;
}

// A path is a chain of linked cells from start to its end, through passable edges
// (or water cells when allowed); returns its length.
double checkPath(const ACellPath& path, const AVoronoiCell* start, bool allowWater, const std::string& label)
{
    double length = 0.0;
    EXPECT_EQ(path.m_cells.front(), start) << label;
    for (size_t i = 0; i + 1 < path.m_cells.size(); ++i) {
        AVoronoiEdge* edge = edgeTo(*path.m_cells[i], path.m_cells[i + 1]);
        EXPECT_NE(edge, nullptr) << label << " step " << i;
        if (edge == nullptr)
            return length;
        EXPECT_TRUE(edge->isPassable() || (allowWater && path.m_cells[i + 1]->isWater())) << label << " step " << i;
        length += edge->travelCost();
    }
    return length;
}

} // namespace

// [SECTION] Building

TEST(VoronoiGraph, buildMakesOneLinkedCellPerSiteTilingTheRoom)
{
    struct Case {
        ABox rect;
        float density;
        uint32_t seed;
        int32_t cells;
    };
    const Case kCases[] = {
        {kRoom, 4.0f, 1, 400},                                   // int(5120 x 4 x 5120 x 2^-18)
        {kRoom, 4.0f, 2, 400},
        {{-2560.0f, -1280.0f, 2560.0f, 1280.0f}, 4.0f, 3, 200},
        {{-5120.0f, -5120.0f, 5120.0f, 5120.0f}, 2.5f, 4, 1000},
        {{-256.0f, -256.0f, 256.0f, 256.0f}, 4.0f, 5, 4},        // the corners alone
        {{-512.0f, -256.0f, 512.0f, 256.0f}, 4.0f, 6, 8},
        {{-1024.0f, -1024.0f, 1024.0f, 1024.0f}, 4.0f, 7, 64},
    };
    for (const Case& c : kCases) {
        const std::string label = std::to_string(c.cells) + " cells, seed " + std::to_string(c.seed);
        XKRandom random(c.seed);
        AVoronoiGraph graph;
        ASSERT_TRUE(graph.build(c.rect, c.density, random)) << label;
        ASSERT_EQ(graph.getCellCount(), c.cells) << label;
        const float width = c.rect.maxX - c.rect.minX;
        const float height = c.rect.maxY - c.rect.minY;
        double area = 0.0;
        for (int32_t i = 0; i < graph.getCellCount(); ++i) {
            AVoronoiCell& cell = graph.getCell(i);
            EXPECT_EQ(cell.m_index, i) << label;
            area += cell.m_area;
            EXPECT_NEAR(cell.m_radius, std::sqrt(cell.m_area / 3.14159265f), 1e-2f) << label;
            EXPECT_EQ(cell.m_height, 0.0f) << label;
            EXPECT_EQ(cell.m_flags, 0u) << label; // the quad-tree item's object flags stay clear
            EXPECT_GE(cell.m_box.minX, c.rect.minX) << label;
            EXPECT_LE(cell.m_box.maxX, c.rect.maxX) << label;
            const bool border = cell.m_box.minX == c.rect.minX || cell.m_box.maxX == c.rect.maxX ||
                                cell.m_box.minY == c.rect.minY || cell.m_box.maxY == c.rect.maxY;
            EXPECT_EQ((cell.m_cellFlags & kCellFlagBorder) != 0, border) << label << " cell " << i;
            ASSERT_EQ(cell.m_edges.size(), cell.m_polygon.size()) << label;
            ASSERT_GE(cell.m_edges.size(), 3u) << label;
            EXPECT_TRUE(cell.containsPoint(cell.m_centre)) << label << " cell " << i;
            for (size_t k = 0; k < cell.m_edges.size(); ++k) {
                const AVoronoiEdge& edge = cell.m_edges[k];
                EXPECT_EQ(edge.m_owner, &cell) << label;
                EXPECT_EQ(edge.m_index, static_cast<int32_t>(k)) << label;
                EXPECT_EQ(edge.m_start, cell.m_polygon[k]) << label;
                EXPECT_EQ(edge.m_end, cell.m_polygon[(k + 1) % cell.m_polygon.size()]) << label;
                EXPECT_NEAR(std::hypot(edge.m_normal.x, edge.m_normal.y), 1.0f, 1e-4f) << label;
                // The normal points into the owner.
                EXPECT_GT((cell.m_centre.x - edge.m_midpoint.x) * edge.m_normal.x +
                              (cell.m_centre.y - edge.m_midpoint.y) * edge.m_normal.y,
                    0.0f)
                    << label << " cell " << i;
                EXPECT_EQ(edge.m_flags, 0u) << label;
                if (edge.m_neighbour == nullptr) {
                    // Only sides on the rectangle's border stay unlinked.
                    const bool onBorder = (edge.m_start.x == c.rect.minX && edge.m_end.x == c.rect.minX) ||
                                          (edge.m_start.x == c.rect.maxX && edge.m_end.x == c.rect.maxX) ||
                                          (edge.m_start.y == c.rect.minY && edge.m_end.y == c.rect.minY) ||
                                          (edge.m_start.y == c.rect.maxY && edge.m_end.y == c.rect.maxY);
                    EXPECT_TRUE(onBorder) << label << " cell " << i << " edge " << k;
                    continue;
                }
                ASSERT_NE(edge.m_reverse, nullptr) << label;
                EXPECT_EQ(edge.m_reverse->m_owner, edge.m_neighbour) << label;
                EXPECT_EQ(edge.m_reverse->m_neighbour, &cell) << label;
                EXPECT_EQ(edge.m_reverse->m_reverse, &edge) << label;
                EXPECT_EQ(edge.m_reverse->m_start, edge.m_end) << label;
            }
        }
        EXPECT_NEAR(area, double(width) * height, double(width) * height * 1e-5) << label;
        // The corner cells hold their corner and are centred on their edges' midpoints.
        const glm::vec2 corners[4] = {
            {c.rect.minX, c.rect.minY}, {c.rect.maxX, c.rect.minY}, {c.rect.minX, c.rect.maxY}, {c.rect.maxX, c.rect.maxY}};
        for (int32_t i = 0; i < 4; ++i) {
            const AVoronoiCell& cell = graph.getCell(i);
            EXPECT_NE(std::find(cell.m_polygon.begin(), cell.m_polygon.end(), corners[i]), cell.m_polygon.end()) << label;
            glm::vec2 mean{0.0f};
            for (const AVoronoiEdge& edge : cell.m_edges)
                mean += edge.m_midpoint;
            mean /= static_cast<float>(cell.m_edges.size());
            EXPECT_FLOAT_EQ(cell.m_centre.x, mean.x) << label;
            EXPECT_FLOAT_EQ(cell.m_centre.y, mean.y) << label;
            EXPECT_EQ(cell.m_edges[0].m_startFromCentre, cell.m_edges[0].m_start - corners[i]) << label;
        }
    }
}

// The same generator state gives the same cells (worlds are rebuilt from seeds);
// another seed gives others. The graph can be built again after clear.
TEST(VoronoiGraph, buildIsReproducibleFromTheSeed)
{
    const auto snapshot = [](const AVoronoiGraph& graph) {
        std::vector<float> values;
        for (int32_t i = 0; i < graph.getCellCount(); ++i) {
            const AVoronoiCell& cell = graph.getCell(i);
            values.push_back(cell.m_centre.x);
            values.push_back(cell.m_centre.y);
            values.push_back(cell.m_area);
            for (const glm::vec2& p : cell.m_polygon) {
                values.push_back(p.x);
                values.push_back(p.y);
            }
            for (const AVoronoiEdge& edge : cell.m_edges)
                values.push_back(edge.m_neighbour != nullptr ? static_cast<float>(edge.m_neighbour->m_index) : -1.0f);
        }
        return values;
    };
    AVoronoiGraph first;
    AVoronoiGraph second;
    XKRandom randomA(77);
    XKRandom randomB(77);
    ASSERT_TRUE(first.build(kRoom, 4.0f, randomA));
    ASSERT_TRUE(second.build(kRoom, 4.0f, randomB));
    const std::vector<float> a = snapshot(first);
    const std::vector<float> b = snapshot(second);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);

    XKRandom other(78);
    second.clear();
    EXPECT_EQ(second.getCellCount(), 0);
    ASSERT_TRUE(second.build(kRoom, 4.0f, other));
    EXPECT_NE(snapshot(second), a);
}

// Fewer than four sites leave no room for the corners: one error line, no cells.
TEST(VoronoiGraph, buildNeedsFourSites)
{
    struct Case {
        ABox rect;
        float density;
    };
    const Case kCases[] = {
        {{-256.0f, -256.0f, 256.0f, 256.0f}, 1.0f}, // one site
        {{-256.0f, -128.0f, 256.0f, 128.0f}, 4.0f}, // two
        {kRoom, 0.0f},
        {kRoom, -4.0f},
        {kRoom, std::numeric_limits<float>::quiet_NaN()},
        {kRoom, 1e9f},                              // beyond the bound
        {{0.0f, 0.0f, 0.0f, 0.0f}, 4.0f},
    };
    for (const Case& c : kCases) {
        ErrorLines errors;
        XKRandom random(1);
        AVoronoiGraph graph;
        EXPECT_FALSE(graph.build(c.rect, c.density, random)) << c.density;
        EXPECT_EQ(graph.getCellCount(), 0) << c.density;
        EXPECT_EQ(errors.lines.size(), 1u) << c.density;
    }
}

// Rebuilding from the stored centres gives the very same cells; damaged sites fail
// with one line.
TEST(VoronoiGraph, rebuildFromStoredSites)
{
    XKRandom random(9);
    AVoronoiGraph built;
    ASSERT_TRUE(built.build(kRoom, 4.0f, random));
    std::vector<float> xs;
    std::vector<float> ys;
    for (int32_t i = 0; i < built.getCellCount(); ++i) {
        xs.push_back(built.getCell(i).m_centre.x);
        ys.push_back(built.getCell(i).m_centre.y);
    }
    {
        std::vector<float> x = xs;
        std::vector<float> y = ys;
        AVoronoiGraph rebuilt;
        ASSERT_TRUE(rebuilt.rebuildFromSites(kRoom, static_cast<int32_t>(x.size()), x.data(), y.data()));
        EXPECT_EQ(x[1], kRoom.maxX); // the corners were written back
        EXPECT_EQ(y[1], kRoom.minY);
        ASSERT_EQ(rebuilt.getCellCount(), built.getCellCount());
        for (int32_t i = 0; i < built.getCellCount(); ++i) {
            EXPECT_EQ(rebuilt.getCell(i).m_centre, built.getCell(i).m_centre) << i;
            EXPECT_EQ(rebuilt.getCell(i).m_polygon, built.getCell(i).m_polygon) << i;
        }
    }
    struct Case {
        const char* label;
        int32_t place;
        float x, y;
        int32_t count;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case kCases[] = {
        {"site outside the rectangle", 40, 3000.0f, 0.0f, 400},
        {"site not a number", 41, nan, 0.0f, 400},
        {"site equal to another", 42, 0.0f, 0.0f, 400}, // set to site 43 below
        {"too few sites", 0, 0.0f, 0.0f, 3},
    };
    for (const Case& c : kCases) {
        std::vector<float> x = xs;
        std::vector<float> y = ys;
        x[c.place] = c.x;
        y[c.place] = c.y;
        if (std::string(c.label) == "site equal to another") {
            x[42] = x[43];
            y[42] = y[43];
        }
        ErrorLines errors;
        AVoronoiGraph rebuilt;
        EXPECT_FALSE(rebuilt.rebuildFromSites(kRoom, c.count, x.data(), y.data())) << c.label;
        EXPECT_EQ(rebuilt.getCellCount(), 0) << c.label;
        EXPECT_EQ(errors.lines.size(), 1u) << c.label;
    }
}

// [SECTION] Edge flags and queries

TEST(VoronoiGraph, edgeFlagsFollowHeightsBlockingAndWater)
{
    struct Case {
        const char* label;
        float ownHeight, neighbourHeight;
        uint8_t neighbourFlags;
        uint32_t expected;
    };
    const Case kCases[] = {
        {"level", 0.0f, 0.0f, 0, kEdgeFlagPassable},
        {"step of 99.9", 0.0f, 99.9f, 0, kEdgeFlagPassable},
        {"step of exactly 100 up", 0.0f, 100.0f, 0, kEdgeFlagWall},
        {"step of exactly 100 down", 100.0f, 0.0f, 0, kEdgeFlagWall},
        {"blocked neighbour", 0.0f, 10.0f, kCellFlagBlocked, 0},
        {"water neighbour", 0.0f, 10.0f, kCellFlagWater, 0},
        {"wall to a blocked neighbour", 0.0f, -150.0f, kCellFlagBlocked, kEdgeFlagWall},
        {"hard-blocked alone does not block", 0.0f, 0.0f, kCellFlagHardBlocked, kEdgeFlagPassable},
    };
    Lattice lattice(256.0f, 128.0f);
    AVoronoiCell& own = lattice.at(0, 0);
    AVoronoiCell& neighbour = lattice.at(128, 0);
    AVoronoiEdge* edge = edgeTo(own, &neighbour);
    ASSERT_NE(edge, nullptr);
    for (const Case& c : kCases) {
        own.m_height = c.ownHeight;
        neighbour.m_height = c.neighbourHeight;
        neighbour.m_cellFlags = c.neighbourFlags;
        edge->m_flags = kEdgeFlagOneWay | kEdgeFlagPassable | kEdgeFlagWall; // other users' bit stays
        own.updateEdgeFlags();
        EXPECT_EQ(edge->m_flags, c.expected | kEdgeFlagOneWay) << c.label;
        edge->m_flags = 0;
        edge->updateFlags();
        EXPECT_EQ(edge->m_flags, c.expected) << c.label;
    }
    // Border sides have no neighbour and no flags.
    AVoronoiCell& corner = lattice.at(-256, -256);
    corner.updateEdgeFlags();
    for (const AVoronoiEdge& side : corner.m_edges) {
        if (side.m_neighbour == nullptr) {
            EXPECT_EQ(side.m_flags, 0u);
        }
    }

    // updateEdgeFlagsAround recomputes the neighbours' sides too.
    own.m_height = 0.0f;
    neighbour.m_height = 0.0f;
    neighbour.m_cellFlags = 0;
    updateAllEdgeFlags(lattice.graph);
    own.m_height = 500.0f;
    own.updateEdgeFlagsAround();
    EXPECT_TRUE(edgeTo(neighbour, &own)->isWall());
    EXPECT_TRUE(edgeTo(own, &neighbour)->isWall());
}

TEST(VoronoiGraph, nearestCellAndWallEdgeQueriesMatchAFullScan)
{
    XKRandom random(21);
    AVoronoiGraph graph;
    ASSERT_TRUE(graph.build(kRoom, 4.0f, random));
    std::mt19937 draw(4);
    for (AVoronoiCell& cell : graph.getCells())
        cell.m_height = static_cast<float>(draw() % 4) * 120.0f;
    updateAllEdgeFlags(graph);

    for (int i = 0; i < 2000; ++i) {
        const glm::vec2 point{static_cast<float>(draw() * 0x1p-32 * 5400.0 - 2700.0),
            static_cast<float>(draw() * 0x1p-32 * 5400.0 - 2700.0)};
        const AVoronoiCell* expected = nullptr;
        float best = 0.0f;
        for (const AVoronoiCell& cell : graph.getCells()) {
            const ABox& box = cell.m_box;
            if (point.x < box.minX || point.x > box.maxX || point.y < box.minY || point.y > box.maxY)
                continue;
            const float d = (cell.m_centre.x - point.x) * (cell.m_centre.x - point.x) +
                            (cell.m_centre.y - point.y) * (cell.m_centre.y - point.y);
            if (expected == nullptr || d < best) {
                expected = &cell;
                best = d;
            }
        }
        const AVoronoiCell* found = graph.findNearestCell(point);
        const bool inside = point.x >= kRoom.minX && point.x <= kRoom.maxX && point.y >= kRoom.minY && point.y <= kRoom.maxY;
        EXPECT_EQ(found == nullptr, !inside) << point.x << "," << point.y;
        if (found != nullptr && expected != nullptr) {
            EXPECT_EQ(found->m_centre, expected->m_centre) << point.x << "," << point.y;
        }

        const float halfSize = 150.0f;
        const AVoronoiEdge* nearestWall = nullptr;
        float nearestDistance = 0.0f;
        size_t walls = 0;
        for (const AVoronoiCell& cell : graph.getCells()) {
            const ABox& box = cell.m_box;
            if (box.maxX < point.x - halfSize || box.minX > point.x + halfSize || box.maxY < point.y - halfSize ||
                box.minY > point.y + halfSize)
                continue;
            for (const AVoronoiEdge& edge : cell.m_edges) {
                if (!edge.isWall())
                    continue;
                ++walls;
                const float d = distanceSqToSegment(edge.m_start, edge.m_end, point);
                if (nearestWall == nullptr || d < nearestDistance) {
                    nearestWall = &edge;
                    nearestDistance = d;
                }
            }
        }
        const AVoronoiEdge* wall = graph.findNearestWallEdge(point, halfSize);
        ASSERT_EQ(wall == nullptr, nearestWall == nullptr) << point.x << "," << point.y;
        if (wall != nullptr) {
            EXPECT_EQ(distanceSqToSegment(wall->m_start, wall->m_end, point), nearestDistance);
        }
        std::vector<AVoronoiEdge*> collected;
        graph.collectWallEdges({point.x - halfSize, point.y - halfSize, point.x + halfSize, point.y + halfSize}, collected);
        EXPECT_EQ(collected.size(), walls);
        std::vector<AVoronoiEdge*> again;
        graph.collectWallEdges2({point.x - halfSize, point.y - halfSize, point.x + halfSize, point.y + halfSize}, again);
        EXPECT_EQ(again, collected);
        for (const AVoronoiEdge* edge : collected)
            EXPECT_TRUE(edge->isWall());
    }
}

// [SECTION] Path searches

// A* finds the shortest path over passable edges on random graphs (random heights
// make walls, random cells are blocked or water), as long as a plain Dijkstra finds;
// it reports -1 exactly where Dijkstra finds nothing.
TEST(VoronoiGraph, aStarMatchesDijkstraOnRandomGraphs)
{
    int32_t reached = 0;
    int32_t unreachable = 0;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        XKRandom random(seed);
        AVoronoiGraph graph;
        ASSERT_TRUE(graph.build(kRoom, 3.0f + static_cast<float>(seed), random));
        std::mt19937 draw(seed);
        for (AVoronoiCell& cell : graph.getCells()) {
            cell.m_height = static_cast<float>(draw() % 3) * 70.0f;
            const uint32_t kind = draw() % 10;
            cell.m_cellFlags = kind == 0 ? kCellFlagBlocked : (kind == 1 ? kCellFlagWater : 0);
        }
        updateAllEdgeFlags(graph);
        ACellPath path;
        for (int pair = 0; pair < 40; ++pair) {
            AVoronoiCell* start = &graph.getCell(static_cast<int32_t>(draw() % graph.getCellCount()));
            AVoronoiCell* goal = &graph.getCell(static_cast<int32_t>(draw() % graph.getCellCount()));
            const std::string label = "seed " + std::to_string(seed) + " from " + std::to_string(start->m_index) +
                                      " to " + std::to_string(goal->m_index);
            const double shortest = dijkstra(graph, *start)[goal->m_index];
            graph.findPath(start, goal, &path);
            if (std::isinf(shortest)) {
                EXPECT_EQ(path.m_cost, -1.0f) << label;
                EXPECT_TRUE(path.m_cells.empty()) << label;
                ++unreachable;
                continue;
            }
            ++reached;
            ASSERT_FALSE(path.m_cells.empty()) << label;
            EXPECT_EQ(path.m_cells.back(), goal) << label;
            const double length = checkPath(path, start, false, label);
            EXPECT_NEAR(path.m_cost, shortest, 1e-4 * (shortest + 1.0)) << label;
            EXPECT_NEAR(length, shortest, 1e-4 * (shortest + 1.0)) << label;
        }
    }
    EXPECT_GT(reached, 100);
    EXPECT_GT(unreachable, 5);
}

TEST(VoronoiGraph, aStarEdgeCases)
{
    Lattice lattice(320.0f, 64.0f);
    AVoronoiGraph& graph = lattice.graph;
    AVoronoiCell& cell = lattice.at(0, 0);
    ACellPath path;
    path.m_cells = {&cell, &cell};
    path.m_cost = 5.0f;
    graph.findPath(&cell, &cell, &path);
    ASSERT_EQ(path.m_cells.size(), 1u); // to itself: one cell, cost 0
    EXPECT_EQ(path.m_cells[0], &cell);
    EXPECT_EQ(path.m_cost, 0.0f);

    // Null arguments leave the path alone.
    path.m_cost = 7.0f;
    graph.findPath(nullptr, &cell, &path);
    graph.findPath(&cell, nullptr, &path);
    graph.findPathAllowMarked(nullptr, &cell, &path, true);
    graph.findPath(&cell, &cell, nullptr);
    EXPECT_EQ(path.m_cost, 7.0f);
    EXPECT_EQ(path.m_cells.size(), 1u);

    // Along a row of square cells: the straight path, 64 units a step.
    AVoronoiCell& goal = lattice.at(256, 0);
    graph.findPath(&cell, &goal, &path);
    ASSERT_EQ(path.m_cells.size(), 5u);
    EXPECT_FLOAT_EQ(path.m_cost, 256.0f);
    for (size_t i = 0; i < path.m_cells.size(); ++i)
        EXPECT_EQ(path.m_cells[i]->m_centre.y, 0.0f) << i;

    // A wall across the row sends A* round it; the walls cost nothing but detour.
    for (float y = -320.0f; y <= 192.0f; y += 64.0f)
        lattice.at(128, y).m_height = 300.0f;
    updateAllEdgeFlags(graph);
    graph.findPath(&cell, &goal, &path);
    ASSERT_FALSE(path.m_cells.empty());
    for (const AVoronoiCell* step : path.m_cells)
        EXPECT_NE(step->m_height, 300.0f);
    EXPECT_FLOAT_EQ(path.m_cost, 256.0f + 2.0f * 256.0f);
}

// The goal behind walls: A* gives up (-1); the best-effort search ends at the cell
// nearest to the goal that it reached, and with water allowed it steps into water
// cells, walls or not.
TEST(VoronoiGraph, bestEffortSearchWhenTheGoalIsWalledOff)
{
    Lattice lattice(320.0f, 64.0f);
    AVoronoiGraph& graph = lattice.graph;
    // A raised ring around the goal at (192, 0).
    for (float x = 128.0f; x <= 256.0f; x += 64.0f) {
        for (float y = -64.0f; y <= 64.0f; y += 64.0f) {
            if (x != 192.0f || y != 0.0f)
                lattice.at(x, y).m_height = 400.0f;
        }
    }
    AVoronoiCell& goal = lattice.at(192, 0);
    goal.m_height = 0.0f;
    updateAllEdgeFlags(graph);
    AVoronoiCell& start = lattice.at(-256, 0);

    ACellPath path;
    graph.findPath(&start, &goal, &path);
    EXPECT_EQ(path.m_cost, -1.0f);
    EXPECT_TRUE(path.m_cells.empty());

    graph.findPathAllowMarked(&start, &goal, &path, false);
    ASSERT_FALSE(path.m_cells.empty());
    const AVoronoiCell* end = path.m_cells.back();
    EXPECT_NE(end, &goal);
    EXPECT_FLOAT_EQ(distanceBetween(end->m_centre, goal.m_centre), 128.0f); // just outside the ring
    EXPECT_FLOAT_EQ(path.m_cost, static_cast<float>(checkPath(path, &start, false, "best effort")));
    EXPECT_EQ(path.m_cost, end->m_searchG);

    // Water in the ring: with water allowed the search crosses the wall into it and
    // on to the goal (water cells are not passable, so only the allowance helps).
    AVoronoiCell& water = lattice.at(128, 0);
    water.m_cellFlags = kCellFlagWater;
    goal.m_cellFlags = kCellFlagWater;
    updateAllEdgeFlags(graph);
    graph.findPathAllowMarked(&start, &goal, &path, true);
    ASSERT_FALSE(path.m_cells.empty());
    EXPECT_EQ(path.m_cells.back(), &goal);
    EXPECT_NE(std::find(path.m_cells.begin(), path.m_cells.end(), &water), path.m_cells.end());
    checkPath(path, &start, true, "through water");
    graph.findPathAllowMarked(&start, &goal, &path, false);
    EXPECT_NE(path.m_cells.back(), &goal);

    // Nothing reached at all: a cell whose every side is a wall.
    AVoronoiCell& pit = lattice.at(-128, -128);
    pit.m_height = -500.0f;
    pit.updateEdgeFlagsAround();
    graph.findPathAllowMarked(&pit, &goal, &path, false);
    EXPECT_TRUE(path.m_cells.empty());
    EXPECT_EQ(path.m_cost, -1.0f);
}

// A U of cut links between the start and the goal: the greedy walk would go back
// and forth between two cells for ever. It ends, at its closest approach; carving a
// path the same way ends too, logged, and still ends with the goal.
TEST(VoronoiGraph, greedyWalkAndCarvingEndOnADeadEndLoop)
{
    Lattice lattice(320.0f, 64.0f);
    AVoronoiGraph& graph = lattice.graph;
    for (float y = -64.0f; y <= 64.0f; y += 64.0f)
        cutLink(lattice.at(0, y), lattice.at(64, y));
    AVoronoiCell& start = lattice.at(0, 0);
    AVoronoiCell& goal = lattice.at(128, 0);

    ACellPath path;
    path.m_cost = 3.0f;
    graph.findGreedyPath(&start, &goal, &path);
    EXPECT_EQ(path.m_cost, 0.0f);
    ASSERT_FALSE(path.m_cells.empty());
    EXPECT_EQ(path.m_cells.front(), &start);
    EXPECT_NE(path.m_cells.back(), &goal);
    EXPECT_EQ(path.m_cells.back(), &start); // no visited cell came closer

    ErrorLines errors;
    goal.m_cellFlags = kCellFlagBlocked;
    start.m_cellFlags = kCellFlagBlocked | kCellFlagArea | kCellFlagHardBlocked;
    createPathBetweenCells(&start, &goal, 0);
    EXPECT_EQ(errors.lines.size(), 1u);
    EXPECT_EQ(goal.m_cellFlags, 0);
    EXPECT_EQ(start.m_cellFlags, kCellFlagHardBlocked);

    // Without the cut the greedy walk goes straight there (walls and flags ignored).
    Lattice open(320.0f, 64.0f);
    open.at(64, 0).m_height = 1000.0f;
    updateAllEdgeFlags(open.graph);
    open.graph.findGreedyPath(&open.at(0, 0), &open.at(128, 0), &path);
    ASSERT_EQ(path.m_cells.size(), 3u);
    EXPECT_EQ(path.m_cells[1], &open.at(64, 0));
    EXPECT_EQ(path.m_cost, 0.0f);

    // A start without neighbours: no path.
    AVoronoiCell& island = open.at(-192, -192);
    for (AVoronoiEdge& edge : island.m_edges)
        edge.m_neighbour = nullptr;
    open.graph.findGreedyPath(&island, &open.at(128, 0), &path);
    EXPECT_TRUE(path.m_cells.empty());
    errors.lines.clear();
    createPathBetweenCells(&island, &open.at(128, 0), 2);
    ASSERT_EQ(errors.lines.size(), 1u);
    EXPECT_EQ(errors.lines[0].find("createPathBetweenCells, reached edge of screen!"), 0u) << errors.lines[0];
}

// [SECTION] Carving

TEST(VoronoiGraph, carvedPathsGradeTheirHeightsAndOpenTheirBanks)
{
    struct Case {
        const char* label;
        float fromX, toX; // along the row y = 0
        int32_t width;
        bool belowOpened, aboveOpened;
    };
    const Case kCases[] = {
        {"no banks", -192.0f, 192.0f, 0, false, false},
        {"one bank", -192.0f, 192.0f, 1, true, false},
        {"both banks", -192.0f, 192.0f, 2, true, true},
        {"both banks, wide", -192.0f, 192.0f, 5, true, true},
    };
    for (const Case& c : kCases) {
        Lattice lattice(320.0f, 64.0f);
        for (AVoronoiCell& cell : lattice.graph.getCells()) {
            cell.m_cellFlags = kCellFlagBlocked | kCellFlagArea;
            cell.m_height = -50.0f;
        }
        AVoronoiCell& from = lattice.at(c.fromX, 0);
        AVoronoiCell& to = lattice.at(c.toX, 0);
        from.m_height = 0.0f;
        to.m_height = 60.0f;
        createPathBetweenCells(&from, &to, c.width);
        // The chain is the row between them, graded linearly.
        const int32_t steps = static_cast<int32_t>((c.toX - c.fromX) / 64.0f);
        for (int32_t k = 0; k <= steps; ++k) {
            AVoronoiCell& cell = lattice.at(c.fromX + 64.0f * static_cast<float>(k), 0);
            EXPECT_EQ(cell.m_cellFlags, 0) << c.label << " chain " << k;
            EXPECT_NEAR(cell.m_height, 60.0f * static_cast<float>(k) / static_cast<float>(steps), 1e-4f)
                << c.label << " chain " << k;
            AVoronoiCell& below = lattice.at(cell.m_centre.x, -64);
            AVoronoiCell& above = lattice.at(cell.m_centre.x, 64);
            // One bank runs beside every chain cell but the last.
            const bool belowOpened = c.belowOpened && (c.width >= 2 || k < steps);
            EXPECT_EQ(below.m_cellFlags == 0, belowOpened) << c.label << " below " << k;
            EXPECT_EQ(above.m_cellFlags == 0, c.aboveOpened) << c.label << " above " << k;
            if (belowOpened) {
                EXPECT_NEAR(below.m_height, cell.m_height, 1e-4f) << c.label << " below " << k;
            }
        }
        // The ends' outer neighbours: opened with both banks, their height the end's.
        AVoronoiCell& beyond = lattice.at(c.toX + 64.0f, 0);
        EXPECT_EQ(beyond.m_cellFlags == 0, c.width >= 2) << c.label;
        if (c.width >= 2) {
            EXPECT_FLOAT_EQ(beyond.m_height, 60.0f) << c.label;
        }
        // Cells two rows away stay as they were.
        EXPECT_EQ(lattice.at(0, 128).m_cellFlags, kCellFlagBlocked | kCellFlagArea) << c.label;
        EXPECT_EQ(lattice.at(0, -128).m_cellFlags, kCellFlagBlocked | kCellFlagArea) << c.label;
    }
}

TEST(VoronoiGraph, carvingEdgeCases)
{
    Lattice lattice(320.0f, 64.0f);
    for (AVoronoiCell& cell : lattice.graph.getCells()) {
        cell.m_cellFlags = kCellFlagBlocked;
        cell.m_height = -10.0f;
    }
    AVoronoiCell& cell = lattice.at(0, 0);
    cell.m_height = 30.0f;

    // From a cell to itself with width 1: only that cell (one bank needs a next cell).
    createPathBetweenCells(&cell, &cell, 1);
    EXPECT_EQ(cell.m_cellFlags, 0);
    for (const AVoronoiEdge& edge : cell.m_edges)
        EXPECT_EQ(edge.m_neighbour->m_cellFlags, kCellFlagBlocked);

    // With width 2: the cell and all its neighbours, which take its height.
    createPathBetweenCells(&cell, &cell, 2);
    for (const AVoronoiEdge& edge : cell.m_edges) {
        EXPECT_EQ(edge.m_neighbour->m_cellFlags, 0);
        EXPECT_FLOAT_EQ(edge.m_neighbour->m_height, 30.0f);
    }

    // A chain of two cells keeps both heights.
    AVoronoiCell& a = lattice.at(-256, -256);
    AVoronoiCell& b = lattice.at(-192, -256);
    a.m_height = 5.0f;
    b.m_height = 95.0f;
    createPathBetweenCells(&a, &b, 0);
    EXPECT_EQ(a.m_height, 5.0f);
    EXPECT_EQ(b.m_height, 95.0f);
    EXPECT_EQ(a.m_cellFlags, 0);

    createPathBetweenCells(nullptr, &b, 2); // nothing
}

// [SECTION] Wall chains

// Round a raised block of cells the wall edges form a closed chain: nextWallEdge
// walks it with the block on its left, each edge starting where the last ended,
// back to the first; previousWallEdge walks it the other way.
TEST(VoronoiGraph, wallEdgeWalkGoesRoundARaisedBlock)
{
    XKRandom random(31);
    AVoronoiGraph graph;
    ASSERT_TRUE(graph.build(kRoom, 4.0f, random));
    for (AVoronoiCell& cell : graph.getCells()) {
        if (std::fabs(cell.m_centre.x) < 700.0f && std::fabs(cell.m_centre.y - 200.0f) < 500.0f)
            cell.m_height = 250.0f;
    }
    updateAllEdgeFlags(graph);
    AVoronoiEdge* first = nullptr;
    size_t raisedWalls = 0;
    for (AVoronoiCell& cell : graph.getCells()) {
        for (AVoronoiEdge& edge : cell.m_edges) {
            if (edge.isWall() && cell.m_height > 0.0f) {
                ++raisedWalls;
                if (first == nullptr)
                    first = &edge;
            }
        }
    }
    ASSERT_NE(first, nullptr);
    AVoronoiEdge* edge = first;
    size_t steps = 0;
    do {
        AVoronoiEdge* next = edge->nextWallEdge();
        ASSERT_NE(next, nullptr) << steps;
        EXPECT_TRUE(next->isWall());
        EXPECT_GT(next->m_owner->m_height, 0.0f);
        EXPECT_EQ(next->m_start, edge->m_end) << steps;
        EXPECT_EQ(next->previousWallEdge(), edge) << steps;
        edge = next;
        ++steps;
    } while (edge != first && steps <= raisedWalls);
    EXPECT_EQ(edge, first);
    EXPECT_EQ(steps, raisedWalls); // one block, one loop

    // The downhill normal of a raised cell's wall points out of it, down the step;
    // the low side's wall keeps its normal (pointing into the low cell, away from
    // the block).
    EXPECT_EQ(first->downhillNormal(), -first->m_normal);
    EXPECT_EQ(first->m_reverse->downhillNormal(), first->m_reverse->m_normal);
    EXPECT_NEAR(first->travelCost(),
        distanceBetween(first->m_owner->m_centre, first->m_midpoint) +
            distanceBetween(first->m_midpoint, first->m_neighbour->m_centre),
        1e-3f);
}

// [SECTION] Cell operations

TEST(VoronoiGraph, randomNeighboursDrawOneWordOrNone)
{
    Lattice lattice(320.0f, 64.0f);
    AVoronoiCell& cell = lattice.at(0, 0);
    AVoronoiCell& right = lattice.at(64, 0);
    AVoronoiCell& above = lattice.at(0, 64);
    AVoronoiCell& border = lattice.at(-320, 0); // beside (-256, 0)
    // Block all neighbours but one; make another one water.
    for (AVoronoiEdge& edge : cell.m_edges) {
        if (edge.m_neighbour != &right)
            edge.m_neighbour->m_cellFlags = kCellFlagBlocked;
    }
    above.m_cellFlags = kCellFlagWater;
    updateAllEdgeFlags(lattice.graph);
    seedRandom(5);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(cell.randomPassableNeighbour(), &right);
        EXPECT_EQ(cell.randomOpenNeighbour(), &right);
        EXPECT_EQ(cell.randomMarkedNeighbour(), &above);
    }
    // The draws are word mod candidates, in edge order.
    AVoronoiCell& free = lattice.at(-128, -128);
    seedRandom(11);
    const uint32_t word = randomUInt32();
    std::vector<AVoronoiCell*> candidates;
    for (const AVoronoiEdge& edge : free.m_edges)
        candidates.push_back(edge.m_neighbour);
    seedRandom(11);
    EXPECT_EQ(free.randomPassableNeighbour(), candidates[word % candidates.size()]);

    // No candidate: null, and nothing drawn.
    AVoronoiCell& boxed = lattice.at(256, 256);
    for (AVoronoiEdge& edge : boxed.m_edges) {
        if (edge.m_neighbour != nullptr)
            edge.m_neighbour->m_cellFlags = kCellFlagBlocked;
    }
    updateAllEdgeFlags(lattice.graph);
    seedRandom(13);
    const uint32_t firstWord = randomUInt32();
    seedRandom(13);
    EXPECT_EQ(boxed.randomPassableNeighbour(), nullptr);
    EXPECT_EQ(boxed.randomOpenNeighbour(), nullptr);
    EXPECT_EQ(boxed.randomMarkedNeighbour(), nullptr);
    EXPECT_EQ(randomUInt32(), firstWord);

    // An open neighbour is never a border cell (its outer sides are not passable).
    AVoronoiCell& nearBorder = lattice.at(-256, 0);
    for (int i = 0; i < 50; ++i) {
        AVoronoiCell* open = nearBorder.randomOpenNeighbour();
        EXPECT_NE(open, &border);
        if (open != nullptr) {
            EXPECT_EQ(open->m_cellFlags & kCellFlagBorder, 0);
        }
    }

    EXPECT_TRUE(free.hasTwoOpenNeighbours());
    EXPECT_TRUE(cell.hasTwoOpenNeighbours()); // the right one and the water above (water is not blocked)
    EXPECT_FALSE(boxed.hasTwoOpenNeighbours());
    free.m_cellFlags = kCellFlagBlocked;
    EXPECT_FALSE(free.hasTwoOpenNeighbours()); // a blocked cell itself
}

TEST(VoronoiGraph, cellGeometryOperations)
{
    Lattice lattice(320.0f, 64.0f);
    AVoronoiCell& cell = lattice.at(64, 64); // the square [32, 96] x [32, 96]
    ASSERT_EQ(cell.m_edges.size(), 4u);
    EXPECT_FLOAT_EQ(cell.m_area, 4096.0f);

    struct PointCase {
        glm::vec2 point;
        bool inside;
    };
    const PointCase kPoints[] = {{{64, 64}, true}, {{33, 95}, true}, {{32, 64}, true}, {{20, 64}, false},
        {{64, 100}, false}, {{200, 200}, false}};
    for (const PointCase& c : kPoints)
        EXPECT_EQ(cell.containsPoint(c.point), c.inside) << c.point.x << "," << c.point.y;

    struct EllipseCase {
        const char* label;
        glm::vec2 centre, halfAxes;
        bool meets;
    };
    const EllipseCase kEllipses[] = {
        {"holds the centre", {70, 70}, {10, 10}, true},
        {"inside the cell, small", {40, 40}, {2, 2}, true},
        {"reaches an edge", {110, 64}, {15, 5}, true},
        {"short of the edge", {110, 64}, {13, 50}, false},
        {"far away", {300, 300}, {50, 50}, false},
        {"wide and flat over the cell", {64, 20}, {500, 13}, true},
    };
    for (const EllipseCase& c : kEllipses)
        EXPECT_EQ(cell.intersectsEllipse(c.centre, c.halfAxes), c.meets) << c.label;

    // Pushing out from the centre.
    glm::vec2 point{70, 64};
    EXPECT_TRUE(pushPointOutOfPolygon(cell, point, 10.0f));
    EXPECT_FLOAT_EQ(point.x, 80.0f);
    EXPECT_FLOAT_EQ(point.y, 64.0f);
    EXPECT_FALSE(pushPointOutOfPolygon(cell, point, 20.0f));
    EXPECT_FLOAT_EQ(point.x, 100.0f);

    // Edges by direction: the right side for +x; when it is not passable, the
    // previous one (the bottom side) first.
    for (AVoronoiEdge& edge : cell.m_edges)
        edge.m_flags = kEdgeFlagPassable;
    AVoronoiEdge* right = cell.findEdgeInDirection({1.0f, 0.2f}, false);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->m_neighbour, &lattice.at(128, 64));
    right->m_flags = 0;
    ASSERT_EQ(right->m_index, 1); // bottom, right, top, left
    AVoronoiEdge* instead = cell.findEdgeInDirection({1.0f, 0.2f}, false);
    ASSERT_NE(instead, nullptr);
    EXPECT_EQ(instead->m_index, 0);
    // Water on both sides lets the search take the side anyway.
    cell.m_cellFlags = kCellFlagWater;
    right->m_neighbour->m_cellFlags = kCellFlagWater;
    EXPECT_EQ(cell.findEdgeInDirection({1.0f, 0.2f}, true), right);
    for (AVoronoiEdge& edge : cell.m_edges)
        edge.m_flags = 0;
    cell.m_cellFlags = 0;
    EXPECT_EQ(cell.findEdgeInDirection({1.0f, 0.2f}, false), nullptr);

    // Nearest wall edge of the cell.
    EXPECT_EQ(cell.findNearestWallEdge({64, 64}), nullptr);
    for (AVoronoiEdge& edge : cell.m_edges)
        edge.m_flags = kEdgeFlagWall;
    const AVoronoiEdge* wall = cell.findNearestWallEdge({90, 60});
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->m_neighbour, &lattice.at(128, 64));

    // Random points inside: from the outline; the centre while it is empty.
    XKRandom random(3);
    EXPECT_EQ(cell.randomPointInside(random), cell.m_centre);
    XKRandom fresh(3);
    EXPECT_EQ(random.nextUInt32(), fresh.nextUInt32()); // nothing was drawn
    cell.m_outline = cell.m_polygon;
    for (int i = 0; i < 200; ++i) {
        const glm::vec2 p = cell.randomPointInside(random);
        EXPECT_TRUE(p.x >= 32.0f && p.x <= 96.0f && p.y >= 32.0f && p.y <= 96.0f) << p.x << "," << p.y;
    }

    // The cache state: centre, height, band and flags; restore leaves the centre.
    cell.m_height = 12.5f;
    cell.m_colorBand = 17;
    cell.m_cellFlags = kCellFlagWater | kCellFlagBlocked;
    AVoronoiCellState state;
    cell.saveState(state);
    EXPECT_EQ(state.centreX, 64.0f);
    EXPECT_EQ(state.centreY, 64.0f);
    EXPECT_EQ(state.padding[0] | state.padding[1] | state.padding[2], 0);
    AVoronoiCell& other = lattice.at(-64, -64);
    other.restoreState(state);
    EXPECT_EQ(other.m_height, 12.5f);
    EXPECT_EQ(other.m_colorBand, 17);
    EXPECT_EQ(other.m_cellFlags, kCellFlagWater | kCellFlagBlocked);
    EXPECT_EQ(other.m_centre, glm::vec2(-64.0f, -64.0f));
}

TEST(VoronoiGraph, unblockCellsUnderAnObject)
{
    Lattice lattice(320.0f, 64.0f);
    for (AVoronoiCell& cell : lattice.graph.getCells())
        cell.m_cellFlags = kCellFlagBlocked | kCellFlagArea | kCellFlagHardBlocked;
    updateAllEdgeFlags(lattice.graph);
    AGameObject object;
    object.m_aabbRadius = 100.0f;
    object.m_body.radius = 70.0f;
    object.setPosition({0.0f, 0.0f, 0.0f});
    lattice.graph.unblockCellsUnder(object);
    int32_t opened = 0;
    for (AVoronoiCell& cell : lattice.graph.getCells()) {
        const bool near = distanceBetween(cell.m_centre, {0.0f, 0.0f}) <= 71.0f;
        EXPECT_EQ(cell.m_cellFlags, near ? kCellFlagHardBlocked : kCellFlagBlocked | kCellFlagArea | kCellFlagHardBlocked)
            << cell.m_centre.x << "," << cell.m_centre.y;
        opened += near;
    }
    EXPECT_EQ(opened, 5); // the centre cell and its four sides, 64 away
    // The opened cells' sides toward each other are passable now.
    EXPECT_TRUE(edgeTo(lattice.at(0, 0), &lattice.at(64, 0))->isPassable());
    EXPECT_FALSE(edgeTo(lattice.at(64, 0), &lattice.at(128, 0))->isPassable());
}

// Searches and queries reuse the graph's storage: once warmed up they allocate
// nothing (a running frame allocates nothing).
TEST(VoronoiGraph, searchesAllocateNothingOnceWarm)
{
    XKRandom random(41);
    AVoronoiGraph graph;
    ASSERT_TRUE(graph.build(kRoom, 4.0f, random));
    updateAllEdgeFlags(graph);
    ACellPath path;
    path.m_cells.reserve(graph.getCellCount());
    std::vector<AVoronoiEdge*> walls;
    walls.reserve(64);
    AVoronoiCell* from = &graph.getCell(10);
    AVoronoiCell* to = &graph.getCell(300);
    const auto work = [&]() {
        graph.findPath(from, to, &path);
        graph.findPathAllowMarked(to, from, &path, true);
        graph.findGreedyPath(from, to, &path);
        graph.findNearestCell({100.0f, 200.0f});
        graph.findNearestWallEdge({100.0f, 200.0f}, 300.0f);
        graph.collectWallEdges({0.0f, 0.0f, 500.0f, 500.0f}, walls);
        walls.clear();
    };
    work();
    EXPECT_EQ(countAllocations(work), 0u);

    // A path its owner keeps for its searches (a deer's routes) takes its room at its
    // first search: a longer route in a later frame allocates nothing.
    ACellPath reused;
    graph.findPath(from, from, &reused);
    ASSERT_EQ(reused.m_cells.size(), 1u);
    EXPECT_EQ(countAllocations([&] { graph.findPath(from, to, &reused); }), 0u);
    EXPECT_GT(reused.m_cells.size(), 2u);
}

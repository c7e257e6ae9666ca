// The ground cells of a world segment and the navigation over them. AVoronoiGraph
// owns the cells (the relaxed voronoi diagram of random sites over the segment's
// rectangle, made by ADelaunayTriangulator), files them in a quad tree, links each
// cell to its neighbours through shared edges, and answers the navigation questions:
// the cell under a point, passable and wall edges, random neighbours, a greedy walk,
// A* and a best-effort A*. createPathBetweenCells carves the level paths.
// Distances are Euclidean in the plane; all arithmetic is single precision.
#pragma once

#include "objects/object_helpers.h"
#include "objects/quad_tree_item.h"
#include "segment/quad_tree.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <vector>

class ADelaunayTriangulator;
class AGameObject;
class AVoronoiCell;
class XKRandom;

// Cell flags (AVoronoiCell::m_cellFlags); stored in scene caches.
constexpr uint8_t kCellFlagBlocked = 0x1;     // nothing walks in
constexpr uint8_t kCellFlagHardBlocked = 0x2; // set by level areas with kCellFlagBlocked; openings leave it
constexpr uint8_t kCellFlagWater = 0x4;
constexpr uint8_t kCellFlagShallowWater = 0x8;  // set with kCellFlagWater by a shallow water area
constexpr uint8_t kCellFlagSquareWater = 0x10;  // set with kCellFlagWater by a square water area
constexpr uint8_t kCellFlagArea = 0x20;       // set and cleared by level areas; cleared by every opening
constexpr uint8_t kCellFlagBorder = 0x40;     // the cell reaches the rectangle's border (set at build)
constexpr uint8_t kCellFlagsOpened = kCellFlagBlocked | kCellFlagArea; // what an opening clears

// Edge flags (AVoronoiEdge::m_flags). The graph recomputes only passable and wall;
// other bits belong to other users and are kept.
constexpr uint32_t kEdgeFlagPassable = 1u << 0;
constexpr uint32_t kEdgeFlagWall = 1u << 1;
constexpr uint32_t kEdgeFlagOneWay = 1u << 2; // downhill only (set by the segment)

constexpr float kWallHeightStep = 100.0f;        // world units: a height step this large or more is a wall
constexpr uint32_t kVoronoiIndexLevels = 5;      // levels of the cell quad tree
constexpr int32_t kVoronoiRelaxationPasses = 5;  // the last one builds the cells
constexpr int32_t kVoronoiMinSites = 4;          // the rectangle's corners
constexpr int32_t kVoronoiMaxSites = 1 << 20;    // a bound on density x area
constexpr int32_t kCellPathSideWalkLimit = 64;   // edges walked for one bank of a carved path

// One side of a cell, from its start to its end corner (counter-clockwise).
struct AVoronoiEdge {
    AVoronoiCell* m_neighbour = nullptr; // across the edge; null at the graph's border
    AVoronoiCell* m_owner = nullptr;
    AVoronoiEdge* m_reverse = nullptr;   // the same side as an edge of the neighbour
    glm::vec2 m_start{0.0f};
    glm::vec2 m_end{0.0f};
    glm::vec2 m_midpoint{0.0f};
    glm::vec2 m_direction{0.0f};       // end - start, not normalised
    glm::vec2 m_normal{0.0f};          // unit, pointing into the owner (unless shorter than 1e-8)
    glm::vec2 m_startFromCentre{0.0f}; // start - owner's centre when the edge was made
    glm::vec2 m_endFromCentre{0.0f};
    int32_t m_index = 0;               // in the owner's edge list
    uint32_t m_flags = 0;              // kEdgeFlag... bits

    bool isPassable() const { return (m_flags & kEdgeFlagPassable) != 0; }
    bool isWall() const { return (m_flags & kEdgeFlagWall) != 0; }
    // Recomputes the passable and wall bits: nothing without a neighbour; a wall
    // when the heights differ by kWallHeightStep or more; else passable unless the
    // neighbour is blocked or water.
    void updateFlags();
    // Owner's centre to the midpoint, plus midpoint to the neighbour's centre.
    float travelCost() const;
    // The next edge of a chain of walls: the owner's next edge when it is a wall;
    // else the neighbour's edge just before the reverse, when that is a wall, its
    // reverse; else null. previousWallEdge is the mirror image.
    AVoronoiEdge* nextWallEdge() const;
    AVoronoiEdge* previousWallEdge() const;
    // The normal, reversed (pointing out of the owner) when the edge has both its
    // cells and the neighbour is not higher than the owner: the way down the step.
    glm::vec2 downhillNormal() const;
};

// The 20-byte state of a cell in the scene cache (little-endian floats and words).
struct AVoronoiCellState {
    float centreX = 0.0f;
    float centreY = 0.0f;
    float height = 0.0f;
    int32_t colorBand = 0;
    uint8_t flags = 0;
    uint8_t padding[3] = {0, 0, 0};
};
static_assert(sizeof(AVoronoiCellState) == 20, "the cell record is 20 bytes");

// One ground cell. Its quad-tree box is the box of its polygon; its collision body
// stays zero. Cells live by value in the graph's array and never move.
class AVoronoiCell : public AQuadTreeItem {
public:
    AVoronoiCell();
    ~AVoronoiCell() override = default;

    bool isBlocked() const { return (m_cellFlags & kCellFlagBlocked) != 0; }
    bool isWater() const { return (m_cellFlags & kCellFlagWater) != 0; }

    // Recomputes the passable and wall bits of every edge.
    void updateEdgeFlags();
    // For each edge in order: that edge, then every edge of its neighbour.
    void updateEdgeFlagsAround();

    // Uniform picks with one word of the calling thread's global generator (word mod
    // the candidate count, candidates in edge order); no draw and null when there is
    // no candidate. Passable: across a passable edge. Open: the same, and every edge
    // of the neighbour is passable. Marked: a water neighbour, whatever the edge.
    AVoronoiCell* randomPassableNeighbour() const;
    AVoronoiCell* randomOpenNeighbour() const;
    AVoronoiCell* randomMarkedNeighbour() const;
    // Not blocked, and at least two neighbours not blocked.
    bool hasTwoOpenNeighbours() const;

    // The centre lies in the ellipse, or the cell holds the ellipse's centre, or the
    // point of some edge nearest to the ellipse's centre lies in the ellipse.
    bool intersectsEllipse(glm::vec2 centre, glm::vec2 halfAxes) const;
    // True without edges; else the point is on the same side of every edge line as
    // of the first (or on a line).
    bool containsPoint(glm::vec2 point) const;
    // The wall edge whose segment is nearest to the point (the first on a tie), or null.
    AVoronoiEdge* findNearestWallEdge(glm::vec2 point) const;
    // The edge whose sector (seen from the centre the edges were made with) holds the
    // direction, when it is passable, or, with allowWater, when this cell and the
    // neighbour are both water; otherwise the nearest such edge before or after it,
    // the previous one first, outward without wrapping round. Null when none.
    AVoronoiEdge* findEdgeInDirection(glm::vec2 direction, bool allowWater) const;
    // A point uniform in the triangle of the centre and outline points i, i + 1 (the
    // last wraps to the first), with u1, u2 and then i = word mod the outline size
    // drawn from the generator. The centre, and no draw, while the outline is empty.
    glm::vec2 randomPointInside(XKRandom& random) const;

    void saveState(AVoronoiCellState& out) const;
    // Sets height, colour band and flags; the centre is rebuilt from the sites.
    void restoreState(const AVoronoiCellState& in);

    glm::vec2 m_centre{0.0f};      // the site (corner cells: the mean of their edge midpoints)
    float m_height = 0.0f;         // ground height
    int32_t m_colorBand = 0;       // 0..31, or 255 for blocked cells of sub-scenes; set by the segment
    std::vector<glm::vec2> m_polygon; // corners in counter-clockwise order, none repeated
    uint8_t m_cellFlags = 0;       // kCellFlag... bits
    std::vector<AVoronoiEdge> m_edges; // one per polygon side, in polygon order
    std::vector<glm::vec2> m_outline;  // points around the cell, filled by the segment's ground code
    std::vector<ACubicCurve> m_pathSegments; // the pieces of the segment's path curves made for this cell
    int32_t m_index = -1;          // position in the graph's array
    float m_area = 0.0f;
    float m_radius = 0.0f;         // sqrt(area / pi)

    // Scratch of the path searches; every search resets it for all cells first.
    AVoronoiCell* m_searchParent = nullptr;
    float m_searchG = 0.0f; // cost from the start
    float m_searchF = 0.0f; // g + straight-line distance to the goal
    bool m_searchOpen = false;
    bool m_searchClosed = false;
};

// The result of a path search: start first, goal (or the best cell) last.
struct ACellPath {
    std::vector<AVoronoiCell*> m_cells;
    float m_cost = 0.0f; // path length for A* (-1 when it found nothing), 0 for a greedy path
};

class AVoronoiGraph {
public:
    AVoronoiGraph() = default;
    ~AVoronoiGraph();
    AVoronoiGraph(const AVoronoiGraph&) = delete;
    AVoronoiGraph& operator=(const AVoronoiGraph&) = delete;

    // Makes the cells of int(width x density x height x 2^-18) sites drawn from the
    // generator (the segment passes its own), relaxed four times (rectangle corners
    // put back first each time, each site moved to the mean of its cell's corners).
    // False, with no cells, when the cells do not come out one per site (the caller
    // retries with the next draws); fewer than kVoronoiMinSites or more than
    // kVoronoiMaxSites sites fail with one error line.
    bool build(const ABox& rect, float density, XKRandom& random);
    // The same from stored sites, without relaxation. Writes the rectangle's corners
    // into the first four entries of the arrays. Sites outside the rectangle (a
    // damaged cache) or equal to another fail the rebuild with one error line.
    bool rebuildFromSites(const ABox& rect, int32_t count, float* xs, float* ys);
    // Destroys all cells (each leaves the index).
    void clear();

    // The cell under the point: of the cells whose box holds it, the one with the
    // nearest centre (the first in the index's order on a tie); null outside them.
    AVoronoiCell* findNearestCell(glm::vec2 point) const;

    // A* over passable edges; the open set is ordered by f, then by cell index.
    // Nothing when an argument is null; cost -1 and no cells when the goal cannot be
    // reached.
    void findPath(AVoronoiCell* start, AVoronoiCell* goal, ACellPath* path);
    // A* that may also step into water cells (allowWater, walls included) and, when
    // the goal cannot be reached, ends at the reached cell nearest to the goal.
    void findPathAllowMarked(AVoronoiCell* start, AVoronoiCell* goal, ACellPath* path, bool allowWater);
    // A walk that steps to the neighbour (through any edge) with the least distance
    // to the goal plus travel cost. No cells when it meets a cell without
    // neighbours. A walk that would step back onto a cell it visited (and so circle
    // for ever) ends there, cut back to its visited cell nearest to the goal.
    void findGreedyPath(AVoronoiCell* start, AVoronoiCell* goal, ACellPath* path);

    // Appends every wall edge of every cell whose box overlaps the rectangle (cells
    // in the index's order, edges in edge order). collectWallEdges2 is the same.
    void collectWallEdges(const ABox& rect, std::vector<AVoronoiEdge*>& out) const;
    void collectWallEdges2(const ABox& rect, std::vector<AVoronoiEdge*>& out) const;
    // Among the wall edges of the cells whose boxes overlap the square point +-
    // halfSize, the one nearest to the point (the first on a tie), or null.
    AVoronoiEdge* findNearestWallEdge(glm::vec2 point, float halfSize) const;
    // Opens the cells whose boxes overlap the object's box and whose centres lie
    // within its body radius + 1 of its body centre, and recomputes their edges.
    void unblockCellsUnder(const AGameObject& object);

    const ABox& getRect() const { return m_rect; }
    int32_t getCellCount() const { return static_cast<int32_t>(m_cells.size()); }
    AVoronoiCell& getCell(int32_t index) { return m_cells[static_cast<size_t>(index)]; }
    const AVoronoiCell& getCell(int32_t index) const { return m_cells[static_cast<size_t>(index)]; }
    std::vector<AVoronoiCell>& getCells() { return m_cells; }
    const AQuadTree& getCellIndex() const { return m_cellIndex; }

private:
    struct AOpenEntry {
        float f;
        int32_t index;
    };
    bool createCells(const ADelaunayTriangulator& triangulator, int32_t count);
    void resetSearch();
    void pushOpen(AVoronoiCell& cell);
    AVoronoiCell* popOpen();
    void tracePath(AVoronoiCell* last, ACellPath* path) const;
    void runSearch(AVoronoiCell* start, AVoronoiCell* goal, ACellPath* path, bool bestEffort, bool allowWater);

    ABox m_rect;
    std::vector<AVoronoiCell> m_cells; // never grows after a build: pointers stay valid
    AQuadTree m_cellIndex;             // every cell by its box
    // Reused by the searches and queries, so that a running frame allocates nothing.
    std::vector<AOpenEntry> m_open;    // binary heap, least (f, index) first
    mutable std::vector<AQuadTreeItem*> m_query;
};

// Carves a level path: opens `to` and a chain of cells from `from` walked greedily
// toward it (ending with `to` always), grades the chain's heights linearly between
// the two ends, and with width 1 opens the cells along one bank, with width 2 or
// more every neighbour of the chain, giving each the mean height of the chain cells
// next to it. A walk that meets a cell without neighbours, or would step back onto
// its own chain, stops there with one error line. Nothing when a cell is null.
void createPathBetweenCells(AVoronoiCell* from, AVoronoiCell* to, int32_t width);

// Moves the point away from the cell's centre by `distance` (along centre to point;
// a point on the centre stays) and tells whether it is still inside the cell, as
// containsPoint tells.
bool pushPointOutOfPolygon(const AVoronoiCell& cell, glm::vec2& point, float distance);

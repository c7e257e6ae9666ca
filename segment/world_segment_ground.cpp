// Ground set-up of a world segment (see world_segment.h): the cell grid, quad tree,
// voronoi cells, brush sets, colour scheme, ground grids and ambient wind; then the
// cells' rasterising, edge flags, one-way slopes, slope-blocker removal and the
// placement cell lists.
#include "segment/world_segment.h"

#include "core/log.h"
#include "objects/object_desc_manager.h"
#include "objects/one_way_slope.h"
#include "render/color_table.h"
#include "render/image_set.h"
#include "render/resource_mgr.h"
#include "segment/segment_images.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

// With the first build, the voronoi graph is built at most 17 times before setupGround gives up.
constexpr int32_t kVoronoiRetries = 16;       // rebuilds after a failed voronoi build
constexpr int32_t kMaxGridCells = 64;         // cells per side a scene may have
constexpr int32_t kMaxGridResolution = 256;   // samples per ground-grid side
constexpr float kShortSlopeEdge = 200.0f;     // one-way slopes on shorter wall edges take a longer neighbour edge
constexpr float kSlopeTargetReach = 0.7f;     // the target lies this far beyond the low cell's centre
// Radius, in world units, of the quad-tree query in removeSlopeBlockersNear.
constexpr float kSlopeBlockerReach = 35.0f;

// Folders of the eight brush sets (AGroundBrushSet order) and the files of the
// seven colour rectangles (AGroundColorView order).
constexpr const char* kBrushFolders[kBrushSetCount] = {
    "data/ground/brushes_03/topview",
    "data/ground/brushes_03/shadow",
    "data/ground/brushes_slope",
    "data/ground/brushes_slope_deco",
    "data/ground/brushes_path/topview",
    "data/ground/brushes_path/shadow",
    "data/ground/brushes_beach",
    "data/ground/brushes_water",
};
// Each table gives an x, y, w, h rectangle in the scheme image, and index i of this array fills
// m_colorScheme.views[i].
constexpr const char* kColorTableFiles[kColorViewCount] = {
    "data/colors/ground.clr",
    "data/colors/ground_slope.clr",
    "data/colors/ground_path.clr",
    "data/colors/ground_pattern.clr",
    "data/colors/ground_pattern2.clr",
    "data/colors/ground_water.clr",
    "data/colors/wind.clr",
};

// The one colour of the built-in scheme: a muted green ground.
constexpr uint32_t kBuiltInSchemeColor = 0xFF5A8A6Eu;
// Kept in an array so that every view can point at it as a 1 x 1 grid with a row stride of 1.
const uint32_t kBuiltInSchemePixel[1] = {kBuiltInSchemeColor};

float lengthOf(glm::vec2 v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// trunc(value) clamped to 0 .. count - 1; anything not a number gives 0.
int32_t clampCell(float value, int32_t count)
{
    // The negated test also catches NaN and negatives. With count 8: 0.7 gives 0, 3.9 gives 3, 8.2
    // gives 7 and NaN gives 0.
    if (!(value >= 1.0f))
        return 0;
    if (value >= static_cast<float>(count))
        return count - 1;
    return static_cast<int32_t>(value);
}

// Twice the signed area of triangle a, b, c: positive when c lies left of a->b, negative when it
// lies right, zero when collinear.
float orientation(glm::vec2 a, glm::vec2 b, glm::vec2 c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

} // namespace

// The segments cross when each one's endpoints lie on opposite sides of the other's line. For
// example, p1 (0,0), p2 (2,0), p3 (1,-1), p4 (1,1): the orientations are -2 and 2, and -2 and 2
// again, both products are -4, so the result is true.
bool segmentsIntersect(glm::vec2 p1, glm::vec2 p2, glm::vec2 p3, glm::vec2 p4)
{
    // Products at or above this count as "same side". A zero product (an endpoint on the other
    // line) falls below it, so touching segments count as crossing.
    constexpr float kSameSide = 1e-8f;
    if (orientation(p1, p2, p3) * orientation(p1, p2, p4) >= kSameSide)
        return false;
    return orientation(p3, p4, p1) * orientation(p3, p4, p2) < kSameSide;
}

// [SECTION] Set-up

bool AWorldSegment::setupGround(int32_t columns, int32_t rows, float cellSize, int32_t resolution, float density,
    uint32_t groundSeed, uint32_t secondGroundSeed, uint32_t sceneFlags, int32_t sceneCm, bool buildCells)
{
    // Columns and rows must be 1..64, resolution 1..256, and cellSize positive and finite; the
    // negated comparison also rejects a NaN size. A refusal changes no member.
    if (columns < 1 || rows < 1 || columns > kMaxGridCells || rows > kMaxGridCells || resolution < 1 ||
        resolution > kMaxGridResolution || !(cellSize > 0.0f) || !std::isfinite(cellSize)) {
        logError("Ground of %d x %d cells of %g units at %d samples refused: %s\n", columns, rows,
            static_cast<double>(cellSize), resolution, m_definitionName.c_str());
        return false;
    }
    m_voronoiDensity = density;
    m_groundSeed = groundSeed;
    m_secondGroundSeed = secondGroundSeed;
    m_flags = sceneFlags;
    m_sceneCm = sceneCm;
    m_cellSize = cellSize;
    m_gridResolution = resolution;
    setGridSize(columns, rows);
    // The quad tree spans m_worldWidth by m_worldHeight and is read only after setGridSize has
    // run.
    m_quadTree.init(kSegmentQuadTreeLevels, m_worldWidth, m_worldHeight);
    if (buildCells) {
        const ABox rect{m_rect.x, m_rect.y, m_rect.z, m_rect.w};
        // Each retry passes the same m_random again, so any rebuild draws from wherever the
        // generator has got to.
        bool built = m_voronoiGraph.build(rect, density, m_random);
        for (int32_t retry = 0; !built && retry < kVoronoiRetries; ++retry) {
            logError("Failed to create voroi cells, trying again with different seed.\n");
            built = m_voronoiGraph.build(rect, density, m_random);
        }
        // On this failure the grid size and quad tree are already set, but no brushes are loaded
        // and no ground grids are created.
        if (!built) {
            logError("Failed to create voronoi cells for this WS. Will crash. \n");
            return false;
        }
    }
    loadGroundBrushes();
    // One ground grid per grid cell, created row by row after the brush sets are in place.
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t column = 0; column < columns; ++column)
            createGroundGrid(column, row);
    }
    // Sub and vis scenes return here, keeping whatever m_ambientWind held and drawing no random
    // number for it.
    if ((m_flags & (kSceneFlagSub | kSceneFlagVis)) != 0)
        return true;
    // k is 1..10. Values 1-2 give 0.4, 3-4 give 0.5-0.6, 5-7 give 0.65-0.75 and 8-10 give 0.8-1.0,
    // so about 20/20/30/30 percent of segments if the draws are even.
    const uint32_t k = randomUInt32() % 10u + 1u;
    if (k <= 2)
        m_ambientWind = 0.4f;
    else if (k <= 4)
        m_ambientWind = randomFloatRange(0.5f, 0.6f);
    else if (k <= 7)
        m_ambientWind = randomFloatRange(0.65f, 0.75f);
    else
        m_ambientWind = randomFloatRange(0.8f, 1.0f);
    return true;
}

void AWorldSegment::loadGroundBrushes()
{
    XKResourceMgr* resources = XKResourceMgr::instance();
    // Only the top-view slot is checked: once it holds a set, later calls fetch nothing. Without a
    // resource manager nothing is loaded.
    if (resources == nullptr || m_groundBrushes[kBrushTopview] != nullptr)
        return;
    for (int32_t i = 0; i < kBrushSetCount; ++i)
        m_groundBrushes[i] = resources->getImageSet(kBrushFolders[i]);
}

void AWorldSegment::releaseGroundBrushes()
{
    // The reference lets each slot be reset to null after its set is released.
    for (XKImageSet*& set : m_groundBrushes) {
        if (set != nullptr)
            set->release(); // the resource manager keeps it cached until it purges
        set = nullptr;
    }
}

bool AWorldSegment::loadGroundColors(const std::string& schemePath)
{
    // The old image and views go first, so on failure every view is empty rather than left over
    // from an earlier scheme.
    releaseGroundColors();
    XKResourceMgr* resources = XKResourceMgr::instance();
    XKImage* image = resources != nullptr ? resources->getImage(schemePath) : nullptr;
    const uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    if (image == nullptr || !getImagePixels(*image, pixels, width, height)) {
        // The image is not yet stored in m_colorScheme, so releaseGroundColors would not give it
        // back; it is released here.
        if (image != nullptr)
            resources->releaseImage(image);
        logError("Couldn't init color image. %s\n", schemePath.c_str());
        return false;
    }
    m_colorScheme.image = image;
    for (int32_t i = 0; i < kColorViewCount; ++i) {
        XKColorTable* table = resources->getColorTable(kColorTableFiles[i]);
        // The rectangle is data: it is clamped into the scheme image.
        const int32_t x = std::clamp(table->getX(), 0, width - 1);
        const int32_t y = std::clamp(table->getY(), 0, height - 1);
        const int32_t w = std::clamp(table->getW(), 1, width - x);
        const int32_t h = std::clamp(table->getH(), 1, height - y);
        // The view starts at pixel (x, y), and its stride is the full image width, so each of its
        // rows steps to the next image row.
        m_colorScheme.views[i].set(pixels + static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x),
            w, h, width);
        resources->releaseColorTable(table);
    }
    return true;
}

void AWorldSegment::releaseGroundColors()
{
    for (XKColorGrid& view : m_colorScheme.views)
        view = XKColorGrid();
    if (m_colorScheme.image != nullptr) {
        // Cached by the resource manager until it purges; gone with the manager.
        if (XKResourceMgr* resources = XKResourceMgr::instance())
            resources->releaseImage(m_colorScheme.image);
        m_colorScheme.image = nullptr;
    }
}

// All seven views show the same single pixel. No image is held, so a later releaseGroundColors
// only clears the views.
void AWorldSegment::useBuiltInColors()
{
    releaseGroundColors();
    for (XKColorGrid& view : m_colorScheme.views)
        view.set(kBuiltInSchemePixel, 1, 1, 1);
}

// [SECTION] Cells into the ground

void AWorldSegment::applyCellToGroundGrids(const AVoronoiCell& cell)
{
    // Before the ground grids exist there is nothing to draw the cell into.
    if (m_groundGridMap.empty())
        return;
    // The cell's box becomes an inclusive column and row range. For example, origin 0, cell size
    // 100 and width 4: minX 250 and maxX 430 give columns 2..3, with 4.3 clamped to 3.
    const int32_t firstColumn = clampCell((cell.m_box.minX - m_originX) / m_cellSize, m_gridWidth);
    const int32_t lastColumn = clampCell((cell.m_box.maxX - m_originX) / m_cellSize, m_gridWidth);
    const int32_t firstRow = clampCell((cell.m_box.minY - m_originY) / m_cellSize, m_gridHeight);
    const int32_t lastRow = clampCell((cell.m_box.maxY - m_originY) / m_cellSize, m_gridHeight);
    for (int32_t row = firstRow; row <= lastRow; ++row) {
        for (int32_t column = firstColumn; column <= lastColumn; ++column) {
            // Row-major index. Missing grids are skipped.
            if (AGroundGrid* grid = m_groundGridMap[static_cast<size_t>(row * m_gridWidth + column)])
                grid->rasteriseCell(cell);
        }
    }
}

void AWorldSegment::updateCellEdgeFlags()
{
    // Each cell's edge flags are refreshed before it is drawn into the grids its box touches.
    for (AVoronoiCell& cell : m_voronoiGraph.getCells()) {
        cell.updateEdgeFlags();
        applyCellToGroundGrids(cell);
    }
}

// [SECTION] Slopes

void AWorldSegment::placeOneWaySlopes(glm::vec2 a, glm::vec2 b)
{
    std::vector<AVoronoiEdge*> walls;
    // Wall edges are first gathered by the bounding box of a..b, then each is tested against the
    // segment itself.
    m_voronoiGraph.collectWallEdges(
        ABox{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)}, walls);
    AObjectDescManager* descs = AObjectDescManager::instance();
    for (AVoronoiEdge* edge : walls) {
        if (!segmentsIntersect(edge->m_start, edge->m_end, a, b) || edge->m_owner == nullptr)
            continue;
        const float own = edge->m_owner->m_height;
        const float low = edge->m_neighbour != nullptr ? edge->m_neighbour->m_height : 0.0f;
        // Only edges whose owner stands higher than the other side get a slope. A missing
        // neighbour counts as height 0; equal heights and NaN are skipped.
        if (!(low < own))
            continue;
        AVoronoiEdge* chosen = edge;
        std::vector<AVoronoiEdge>& edges = edge->m_owner->m_edges;
        // Edges are a ring indexed by m_index, so the first and last wrap to each other. For
        // example, a 150-long edge between edges of 180 and 240 hands the slope to the 240 one.
        if (lengthOf(edge->m_direction) < kShortSlopeEdge && edges.size() > 1) {
            const size_t count = edges.size();
            const size_t at = static_cast<size_t>(edge->m_index);
            AVoronoiEdge* before = &edges[(at + count - 1) % count];
            AVoronoiEdge* after = &edges[(at + 1) % count];
            if (lengthOf(before->m_direction) > lengthOf(chosen->m_direction))
                chosen = before;
            if (lengthOf(after->m_direction) > lengthOf(chosen->m_direction))
                chosen = after;
        }
        // If the chosen longer edge has no neighbour, the low cell of the edge that was crossed is
        // used.
        const AVoronoiCell* lowCell = chosen->m_neighbour != nullptr ? chosen->m_neighbour : edge->m_neighbour;
        glm::vec2 target = chosen->m_midpoint;
        if (lowCell != nullptr) {
            const glm::vec2 c = lowCell->m_centre;
            // The target is pushed past the low cell's centre, away from the edge. Midpoint
            // (60,100) and centre (100,100) give (128,100); if that falls outside the cell's box,
            // the centre itself is used.
            target = c + (c - chosen->m_midpoint) * kSlopeTargetReach;
            const ABox& box = lowCell->m_box;
            if (target.x < box.minX || target.x > box.maxX || target.y < box.minY || target.y > box.maxY)
                target = c;
        }
        if (descs != nullptr) {
            // Created at the chosen edge's midpoint, with an empty name.
            AGameObject* slope =
                descs->createGameObject(descs->getObjectDesc("onewayslope"), chosen->m_midpoint, this, "");
            if (slope != nullptr) {
                if (slope->m_classId == AOneWaySlope::kClassId)
                    static_cast<AOneWaySlope*>(slope)->place(chosen->m_start, chosen->m_end, chosen->m_normal, own,
                        low, target);
                // Queued rather than added at once, whether or not the object turned out to be a
                // one-way slope.
                addDynamicObject(slope, false);
            }
        }
        // The edge is flagged even when no slope object could be made.
        chosen->m_flags |= kEdgeFlagOneWay;
    }
}

void AWorldSegment::removeSlopeBlockersNear(glm::vec2 p)
{
    // m_queryHits is a reused member buffer, so it is cleared before each query.
    m_queryHits.clear();
    m_quadTree.getAllObjectsInRadius(p, kSlopeBlockerReach, m_queryHits);
    for (AQuadTreeItem* item : m_queryHits) {
        if ((item->m_flags & kObjectFlagLandingBlocker) == 0 || (item->m_flags & kObjectFlagKeepWhenFaded) != 0)
            continue;
        // Hidden at once; removeStaticObject only queues it, so it leaves the lists at the next
        // flush.
        item->m_flags |= kObjectFlagHidden;
        removeStaticObject(static_cast<AGameObject*>(item));
    }
}

void AWorldSegment::splitCellsByBlocking()
{
    // The lists are rebuilt from scratch. Every cell is in m_cellsAll and in exactly one of the
    // other three; the hard-blocked flag counts only when the blocked flag is also set.
    m_cellsAll.clear();
    m_cellsOpen.clear();
    m_cellsBlocked.clear();
    m_cellsBlockedHard.clear();
    for (AVoronoiCell& cell : m_voronoiGraph.getCells()) {
        m_cellsAll.push_back(&cell);
        if ((cell.m_cellFlags & kCellFlagBlocked) == 0)
            m_cellsOpen.push_back(&cell);
        else if ((cell.m_cellFlags & kCellFlagHardBlocked) == 0)
            m_cellsBlocked.push_back(&cell);
        else
            m_cellsBlockedHard.push_back(&cell);
    }
}

// The voronoi cell graph (see voronoi_graph.h): building the cells from the
// triangulator's records, linking them, edge flags, queries through the cell index,
// the path searches and the carving of level paths.
#include "objects/voronoi_graph.h"

#include "core/log.h"
#include "core/random.h"
#include "objects/game_object.h"
#include "objects/object_helpers.h"
#include "segment/delaunay_triangulator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Distances are compared squared, so this equals a separation of 1e-6 world units.
constexpr float kSamePointDistanceSq = 1e-12f; // corners this close are one corner
constexpr float kNormalMinLength = 1e-8f;      // shorter edges keep an unscaled normal
constexpr float kInversePi = 0.31830987f;      // radius = sqrt(area / pi)
// 2^-32, so a 32-bit draw scaled by it lies in [0, 1).
constexpr double kDrawScale = 0x1p-32;         // a 32-bit word to [0, 1)

float distanceBetween(glm::vec2 a, glm::vec2 b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

float distanceSq(glm::vec2 a, glm::vec2 b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

bool samePoint(glm::vec2 a, glm::vec2 b)
{
    return distanceSq(a, b) <= kSamePointDistanceSq;
}

float cross(glm::vec2 u, glm::vec2 v)
{
    return u.x * v.y - u.y * v.x;
}

void putCorners(const ABox& rect, float* xs, float* ys)
{
    // The order is bottom-left, bottom-right, top-left, top-right. It overwrites the first four
    // sites, so those four cells always sit on the rectangle's corners.
    const float cornerX[4] = {rect.minX, rect.maxX, rect.minX, rect.maxX};
    const float cornerY[4] = {rect.minY, rect.minY, rect.maxY, rect.maxY};
    for (int i = 0; i < 4; ++i) {
        xs[i] = cornerX[i];
        ys[i] = cornerY[i];
    }
}

// One step of the greedy walk toward a point: the neighbour (through any edge) with
// the least distance to the point plus the travel cost through the edge's midpoint;
// the first edge in order wins a tie. Null for a cell without neighbours.
AVoronoiCell* greedyStep(const AVoronoiCell& cell, glm::vec2 target)
{
    AVoronoiCell* best = nullptr;
    float bestValue = std::numeric_limits<float>::infinity();
    for (const AVoronoiEdge& edge : cell.m_edges) {
        AVoronoiCell* neighbour = edge.m_neighbour;
        if (neighbour == nullptr)
            continue;
        // For example, a neighbour centre 10 from the target, with 3 from the cell centre to the
        // midpoint and 4 from the midpoint to that centre, scores 17.
        const float value = distanceBetween(neighbour->m_centre, target) +
                            distanceBetween(cell.m_centre, edge.m_midpoint) +
                            distanceBetween(edge.m_midpoint, neighbour->m_centre);
        if (best == nullptr || value < bestValue) {
            best = neighbour;
            bestValue = value;
        }
    }
    return best;
}

// A uniform pick among the neighbours that pass the test, in edge order, with one
// word of the global generator; no draw when none passes.
template <typename Test>
AVoronoiCell* pickNeighbour(const AVoronoiCell& cell, Test&& test)
{
    uint32_t count = 0;
    for (const AVoronoiEdge& edge : cell.m_edges)
        count += (edge.m_neighbour != nullptr && test(edge)) ? 1u : 0u;
    if (count == 0)
        return nullptr;
    // For example, with three passing neighbours, a draw of 7 gives chosen = 1, and the second
    // passing neighbour in edge order is returned.
    uint32_t chosen = randomUInt32() % count;
    for (const AVoronoiEdge& edge : cell.m_edges) {
        // The test is evaluated again here, so it must give the same answer on both passes.
        if (edge.m_neighbour != nullptr && test(edge) && chosen-- == 0)
            return edge.m_neighbour;
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------
// Edges

void AVoronoiEdge::updateFlags()
{
    // Both flags are cleared first, so an edge without a neighbour or owner ends up neither
    // passable nor wall.
    m_flags &= ~(kEdgeFlagPassable | kEdgeFlagWall);
    if (m_neighbour == nullptr || m_owner == nullptr)
        return;
    const float step = m_owner->m_height - m_neighbour->m_height;
    // A height step of kWallHeightStep or more in either direction makes a wall, whatever the
    // neighbour's flags are.
    if (step >= kWallHeightStep || step <= -kWallHeightStep)
        m_flags |= kEdgeFlagWall;
    else if (!m_neighbour->isBlocked() && !m_neighbour->isWater())
        m_flags |= kEdgeFlagPassable;
}

float AVoronoiEdge::travelCost() const
{
    // This is the same centre-to-midpoint-to-centre distance that the path searches use as the
    // cost of a step.
    const float toMidpoint = m_owner != nullptr ? distanceBetween(m_owner->m_centre, m_midpoint) : 0.0f;
    return toMidpoint + (m_neighbour != nullptr ? distanceBetween(m_midpoint, m_neighbour->m_centre) : 0.0f);
}

AVoronoiEdge* AVoronoiEdge::nextWallEdge() const
{
    if (m_owner == nullptr || m_owner->m_edges.empty())
        return nullptr;
    std::vector<AVoronoiEdge>& own = m_owner->m_edges;
    AVoronoiEdge& next = own[(static_cast<size_t>(m_index) + 1) % own.size()];
    // The edge after this one in the owner's ring shares this edge's end corner.
    if (next.isWall())
        return &next;
    if (m_neighbour == nullptr || m_reverse == nullptr || m_neighbour->m_edges.empty())
        return nullptr;
    std::vector<AVoronoiEdge>& across = m_neighbour->m_edges;
    // Otherwise the wall is looked for across the shared edge: the edge before the reverse in the
    // neighbour's ring. When it is a wall, its own reverse, on the far side, is returned.
    AVoronoiEdge& before = across[(static_cast<size_t>(m_reverse->m_index) + across.size() - 1) % across.size()];
    return before.isWall() ? before.m_reverse : nullptr;
}

AVoronoiEdge* AVoronoiEdge::previousWallEdge() const
{
    if (m_owner == nullptr || m_owner->m_edges.empty())
        return nullptr;
    std::vector<AVoronoiEdge>& own = m_owner->m_edges;
    AVoronoiEdge& previous = own[(static_cast<size_t>(m_index) + own.size() - 1) % own.size()];
    if (previous.isWall())
        return &previous;
    if (m_neighbour == nullptr || m_reverse == nullptr || m_neighbour->m_edges.empty())
        return nullptr;
    std::vector<AVoronoiEdge>& across = m_neighbour->m_edges;
    // This mirrors nextWallEdge(): it uses the previous edge in the owner's ring, or else the edge
    // after the reverse in the neighbour's ring.
    AVoronoiEdge& after = across[(static_cast<size_t>(m_reverse->m_index) + 1) % across.size()];
    return after.isWall() ? after.m_reverse : nullptr;
}

glm::vec2 AVoronoiEdge::downhillNormal() const
{
    // The normal is flipped whenever the neighbour is not higher than the owner, so equal heights
    // also give the flipped normal.
    if (m_owner != nullptr && m_neighbour != nullptr && m_neighbour->m_height <= m_owner->m_height)
        return -m_normal;
    return m_normal;
}

// ---------------------------------------------------------------------------------
// Cells

AVoronoiCell::AVoronoiCell()
{
    // A cell is filed by its box only; its body carries nothing.
    m_body.mass = 0.0f;
    // The cell's body carries no mass, spring or friction.
    m_body.spring = 0.0f;
    m_body.friction = 0.0f;
}

void AVoronoiCell::updateEdgeFlags()
{
    for (AVoronoiEdge& edge : m_edges)
        edge.updateFlags();
}

void AVoronoiCell::updateEdgeFlagsAround()
{
    for (AVoronoiEdge& edge : m_edges) {
        edge.updateFlags();
        if (edge.m_neighbour != nullptr)
            edge.m_neighbour->updateEdgeFlags();
    }
}

AVoronoiCell* AVoronoiCell::randomPassableNeighbour() const
{
    return pickNeighbour(*this, [](const AVoronoiEdge& edge) { return edge.isPassable(); });
}

AVoronoiCell* AVoronoiCell::randomOpenNeighbour() const
{
    // The chosen neighbour must have every one of its own edges passable. updateFlags never marks
    // an edge without a neighbour as passable, so border cells whose rings have such edges are
    // never chosen.
    return pickNeighbour(*this, [](const AVoronoiEdge& edge) {
        if (!edge.isPassable())
            return false;
        for (const AVoronoiEdge& other : edge.m_neighbour->m_edges) {
            if (!other.isPassable())
                return false;
        }
        return true;
    });
}

AVoronoiCell* AVoronoiCell::randomMarkedNeighbour() const
{
    // Any neighbour that is water qualifies, whatever the edge's flags.
    return pickNeighbour(*this, [](const AVoronoiEdge& edge) { return edge.m_neighbour->isWater(); });
}

bool AVoronoiCell::hasTwoOpenNeighbours() const
{
    if (isBlocked())
        return false;
    int32_t open = 0;
    for (const AVoronoiEdge& edge : m_edges) {
        // The count is of edges, not cells, and the scan stops as soon as the second edge toward
        // an unblocked neighbour is found.
        if (edge.m_neighbour != nullptr && !edge.m_neighbour->isBlocked() && ++open >= 2)
            return true;
    }
    return false;
}

bool AVoronoiCell::intersectsEllipse(glm::vec2 centre, glm::vec2 halfAxes) const
{
    const float ax2 = halfAxes.x * halfAxes.x;
    const float ay2 = halfAxes.y * halfAxes.y;
    const auto inEllipse = [&](glm::vec2 p) {
        const float dx = p.x - centre.x;
        const float dy = p.y - centre.y;
        // For example, half axes (4, 2) and an offset of (3, 1) give 9/16 + 1/4 = 0.8125, which is
        // inside.
        return dx * dx / ax2 + dy * dy / ay2 <= 1.0f;
    };
    if (inEllipse(m_centre) || containsPoint(centre))
        return true;
    for (const AVoronoiEdge& edge : m_edges) {
        const float lengthSq = edge.m_direction.x * edge.m_direction.x + edge.m_direction.y * edge.m_direction.y;
        float t = 0.0f;
        if (lengthSq > 0.0f) {
            // This is the projection of the ellipse centre onto the edge, clamped to the segment.
            // A zero-length edge tests its start point.
            t = ((centre.x - edge.m_start.x) * edge.m_direction.x + (centre.y - edge.m_start.y) * edge.m_direction.y) /
                lengthSq;
            t = std::clamp(t, 0.0f, 1.0f);
        }
        if (inEllipse(edge.m_start + edge.m_direction * t))
            return true;
    }
    return false;
}

bool AVoronoiCell::containsPoint(glm::vec2 point) const
{
    // A cell with no edges contains every point.
    if (m_edges.empty())
        return true;
    const auto side = [point](const AVoronoiEdge& edge) {
        return (point.y - edge.m_start.y) * edge.m_direction.x - (point.x - edge.m_start.x) * edge.m_direction.y;
    };
    const float first = side(m_edges[0]);
    for (size_t i = 1; i < m_edges.size(); ++i) {
        // All edges must put the point on the same side as the first edge. A zero product, meaning
        // a point on an edge line, does not reject, so either winding works for a convex cell.
        if (side(m_edges[i]) * first < 0.0f)
            return false;
    }
    return true;
}

AVoronoiEdge* AVoronoiCell::findNearestWallEdge(glm::vec2 point) const
{
    const AVoronoiEdge* nearest = nullptr;
    float nearestDistance = 0.0f;
    for (const AVoronoiEdge& edge : m_edges) {
        if (!edge.isWall())
            continue;
        const float d = distanceSqToSegment(edge.m_start, edge.m_end, point);
        // The first of equally near walls wins. A cell with no wall edges gives null.
        if (nearest == nullptr || d < nearestDistance) {
            nearest = &edge;
            nearestDistance = d;
        }
    }
    // The edge lives in the cell's own vector, so a mutable pointer is handed back from this const
    // method.
    return const_cast<AVoronoiEdge*>(nearest);
}

AVoronoiEdge* AVoronoiCell::findEdgeInDirection(glm::vec2 direction, bool allowWater) const
{
    const int32_t count = static_cast<int32_t>(m_edges.size());
    int32_t found = -1;
    for (int32_t i = 0; i < count && found < 0; ++i) {
        const AVoronoiEdge& edge = m_edges[i];
        // The chosen edge is the one whose wedge from the centre, spanning its start and end, the
        // direction passes through.
        if (cross(direction, edge.m_startFromCentre) < 0.0f && cross(direction, edge.m_endFromCentre) >= 0.0f)
            found = i;
    }
    if (found < 0)
        return nullptr;
    const auto qualifies = [&](int32_t i) {
        const AVoronoiEdge& edge = m_edges[i];
        return edge.isPassable() ||
               (allowWater && isWater() && edge.m_neighbour != nullptr && edge.m_neighbour->isWater());
    };
    if (qualifies(found))
        return const_cast<AVoronoiEdge*>(&m_edges[found]);
    // The search widens from the found edge, trying the lower index before the higher at each
    // distance, without wrapping. For example, found = 2 in six edges tries 1, 3, 0, 4, 5.
    for (int32_t k = 1; found - k >= 0 || found + k < count; ++k) {
        if (found - k >= 0 && qualifies(found - k))
            return const_cast<AVoronoiEdge*>(&m_edges[found - k]);
        if (found + k < count && qualifies(found + k))
            return const_cast<AVoronoiEdge*>(&m_edges[found + k]);
    }
    return nullptr;
}

glm::vec2 AVoronoiCell::randomPointInside(XKRandom& random) const
{
    if (m_outline.empty())
        return m_centre;
    const float u1 = random.float01();
    const float u2 = random.float01();
    // The fan triangle (outline[i], outline[i + 1], centre) is chosen by index, not by area, so
    // small triangles get as many points as large ones.
    const size_t i = random.intMod(static_cast<uint32_t>(m_outline.size()));
    const glm::vec2 a = m_outline[i];
    const glm::vec2 b = m_outline[(i + 1) % m_outline.size()];
    const float s = std::sqrt(u1);
    // The square-root mapping spreads points evenly within the chosen triangle. For example, u1 =
    // 0.25 and u2 = 0.5 give s = 0.5, that is 0.5a + 0.25b + 0.25 of the centre.
    return a * (1.0f - s) + b * (s * (1.0f - u2)) + m_centre * (s * u2);
}

void AVoronoiCell::saveState(AVoronoiCellState& out) const
{
    // The struct is reset first, so any field not written below is zero.
    out = AVoronoiCellState{};
    out.centreX = m_centre.x;
    out.centreY = m_centre.y;
    out.height = m_height;
    out.colorBand = m_colorBand;
    out.flags = m_cellFlags;
}

void AVoronoiCell::restoreState(const AVoronoiCellState& in)
{
    // The saved centre is not read back; the centre comes from building the cells.
    m_height = in.height;
    m_colorBand = in.colorBand;
    m_cellFlags = in.flags;
}

bool pushPointOutOfPolygon(const AVoronoiCell& cell, glm::vec2& point, float distance)
{
    const float d = distanceBetween(point, cell.m_centre);
    // The point moves outward along the ray from the centre. For example, from (0, 0) with the
    // point at (3, 4) and distance 2, the scale is 7/5, giving (4.2, 5.6). A point exactly on the
    // centre is not moved.
    if (d > 0.0f)
        point = cell.m_centre + (point - cell.m_centre) * ((d + distance) / d);
    return cell.containsPoint(point);
}

// ---------------------------------------------------------------------------------
// Building

AVoronoiGraph::~AVoronoiGraph()
{
    clear();
}

void AVoronoiGraph::clear()
{
    // Each cell leaves its node as it is destroyed.
    std::vector<AVoronoiCell>().swap(m_cells);
    m_open.clear();
}

bool AVoronoiGraph::build(const ABox& rect, float density, XKRandom& random)
{
    clear();
    m_rect = rect;
    const float width = rect.maxX - rect.minX;
    const float height = rect.maxY - rect.minY;
    // The site count is the area times the density divided by 2^18. For example, 4096 x 4096 at
    // density 1 gives 64 sites.
    const float wanted = width * density * height * 0x1p-18f;
    // The negated range test also rejects a NaN count.
    if (!(wanted >= static_cast<float>(kVoronoiMinSites) && wanted <= static_cast<float>(kVoronoiMaxSites))) {
        logError("Voronoi cells: %g sites for %g x %g at density %g, need %d to %d\n", wanted, width, height, density,
            kVoronoiMinSites, kVoronoiMaxSites);
        return false;
    }
    if (!m_cellIndex.init(kVoronoiIndexLevels, width, height))
        return false;
    // The count is truncated, so 64.9 wanted gives 64 sites.
    const int32_t count = static_cast<int32_t>(wanted);

    std::vector<float> xs(static_cast<size_t>(count));
    std::vector<float> ys(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        xs[i] = static_cast<float>(double(width) * (random.nextUInt32() * kDrawScale) + rect.minX);
        ys[i] = static_cast<float>(double(height) * (random.nextUInt32() * kDrawScale) + rect.minY);
    }

    ADelaunayTriangulator triangulator;
    for (int32_t pass = 0; pass < kVoronoiRelaxationPasses; ++pass) {
        // The four corner sites are put back before every pass, so relaxation never moves them.
        putCorners(rect, xs.data(), ys.data());
        const bool last = pass == kVoronoiRelaxationPasses - 1;
        if (!triangulator.triangulate(xs.data(), ys.data(), count))
            return false;
        const bool built = triangulator.buildVoronoiCells(last);
        if (last) {
            // Only the last pass's shapes become cells, and there must be exactly one shape per
            // site.
            if (!built || triangulator.m_cellShapes.size() != static_cast<size_t>(count))
                return false;
            break;
        }
        // Each site to the plain mean of its cell's corners, repeated corners
        // included (kept inside the rectangle against rounding).
        for (const AVoronoiCellShape& shape : triangulator.m_cellShapes) {
            if (shape.m_siteIndex >= count || shape.m_polygon.empty())
                continue;
            double sumX = 0.0;
            double sumY = 0.0;
            for (const ADelaunayPoint& p : shape.m_polygon) {
                sumX += p.x;
                sumY += p.y;
            }
            const double corners = static_cast<double>(shape.m_polygon.size());
            // This is the mean of the corners, not the area centroid. For example, corners (0,0),
            // (4,0), (4,2), (0,2) move the site to (2, 1).
            xs[shape.m_siteIndex] = std::clamp(static_cast<float>(sumX / corners), rect.minX, rect.maxX);
            ys[shape.m_siteIndex] = std::clamp(static_cast<float>(sumY / corners), rect.minY, rect.maxY);
        }
    }
    return createCells(triangulator, count);
}

bool AVoronoiGraph::rebuildFromSites(const ABox& rect, int32_t count, float* xs, float* ys)
{
    clear();
    m_rect = rect;
    if (xs == nullptr || ys == nullptr || count < kVoronoiMinSites || count > kVoronoiMaxSites) {
        logError("Voronoi cells: cannot rebuild from %d sites, need %d to %d\n", count, kVoronoiMinSites,
            kVoronoiMaxSites);
        return false;
    }
    if (!m_cellIndex.init(kVoronoiIndexLevels, rect.maxX - rect.minX, rect.maxY - rect.minY))
        return false;
    // The caller's first four sites are overwritten with the rectangle's corners before they are
    // checked.
    putCorners(rect, xs, ys);
    int32_t outside = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!(xs[i] >= rect.minX && xs[i] <= rect.maxX && ys[i] >= rect.minY && ys[i] <= rect.maxY))
            ++outside;
    }
    if (outside > 0) {
        logError("Voronoi cells: %d of %d stored sites lie outside the scene rectangle\n", outside, count);
        return false;
    }
    ADelaunayTriangulator triangulator;
    if (!triangulator.triangulate(xs, ys, count))
        return false;
    const bool built = triangulator.buildVoronoiCells(true);
    // Repeated sites are rejected, since cells would be lost and the one-shape-per-site check
    // would fail.
    if (triangulator.duplicateCount() > 0) {
        logError("Voronoi cells: %d of %d stored sites repeat another site\n", triangulator.duplicateCount(), count);
        return false;
    }
    if (!built || triangulator.m_cellShapes.size() != static_cast<size_t>(count))
        return false;
    return createCells(triangulator, count);
}

bool AVoronoiGraph::createCells(const ADelaunayTriangulator& triangulator, int32_t count)
{
    const std::vector<AVoronoiCellShape>& shapes = triangulator.m_cellShapes;
    for (int32_t i = 0; i < count; ++i) {
        // Shape i must belong to site i, so that cell indices match the site arrays.
        if (shapes[i].m_siteIndex != i)
            return false;
    }
    {
        std::vector<AVoronoiCell> cells(static_cast<size_t>(count));
        // The fresh vector is swapped in; the previous cells are destroyed when the block ends.
        m_cells.swap(cells);
    }
    size_t edgeTotal = 0;
    for (int32_t i = 0; i < count; ++i) {
        const AVoronoiCellShape& shape = shapes[i];
        AVoronoiCell& cell = m_cells[i];
        cell.m_index = i;
        cell.m_centre = {shape.m_siteX, shape.m_siteY};
        // The corners without their repeats: a corner is kept unless it lies on the
        // last kept one or on the first.
        cell.m_polygon.reserve(shape.m_polygon.size());
        for (const ADelaunayPoint& p : shape.m_polygon) {
            const glm::vec2 corner{p.x, p.y};
            // For example, the corners A, B, B, C, A are kept as A, B, C: the repeated B and the
            // closing A are dropped.
            if (!cell.m_polygon.empty() &&
                (samePoint(corner, cell.m_polygon.back()) || samePoint(corner, cell.m_polygon.front())))
                continue;
            cell.m_polygon.push_back(corner);
        }
        const size_t corners = cell.m_polygon.size();
        // Fewer than two distinct corners give a cell with no edges.
        const size_t edges = corners >= 2 ? corners : 0;
        cell.m_edges.resize(edges);
        for (size_t k = 0; k < edges; ++k) {
            AVoronoiEdge& edge = cell.m_edges[k];
            edge.m_owner = &cell;
            edge.m_start = cell.m_polygon[k];
            edge.m_end = cell.m_polygon[(k + 1) % corners];
            edge.m_midpoint = (edge.m_start + edge.m_end) * 0.5f;
            edge.m_direction = edge.m_end - edge.m_start;
            // The normal is the direction turned a quarter turn counter-clockwise, scaled to unit
            // length unless the edge is shorter than 1e-8.
            edge.m_normal = {-edge.m_direction.y, edge.m_direction.x};
            const glm::vec2 d = edge.m_direction;
            const float length = std::sqrt(d.x * d.x + d.y * d.y);
            if (length > kNormalMinLength)
                edge.m_normal /= length;
            edge.m_startFromCentre = edge.m_start - cell.m_centre;
            edge.m_endFromCentre = edge.m_end - cell.m_centre;
            edge.m_index = static_cast<int32_t>(k);
        }
        edgeTotal += edges;
        cell.m_box = {shape.m_minX, shape.m_minY, shape.m_maxX, shape.m_maxY};
        cell.m_area = shape.m_area;
        // This is the radius of a circle of the same area. For example, an area of 314.16 gives a
        // radius of 10.
        cell.m_radius = std::sqrt(shape.m_area * kInversePi);
        cell.m_height = 0.0f;
        cell.m_cellFlags = shape.m_clipped ? kCellFlagBorder : 0;
        // The corner cells are centred on their part of the room, not on the corner.
        if (i < kVoronoiMinSites && edges > 0) {
            glm::vec2 sum{0.0f};
            for (const AVoronoiEdge& edge : cell.m_edges)
                sum += edge.m_midpoint;
            cell.m_centre = sum / static_cast<float>(edges);
        }
        // The cell is filed in the index by the box set above, so queries find it by that box.
        m_cellIndex.insertObject(&cell);
    }

    // Each cell links its own side of every shared edge; the other side is linked
    // when the neighbour's list is processed.
    for (int32_t i = 0; i < count; ++i) {
        AVoronoiCell& cell = m_cells[i];
        for (int32_t j : shapes[i].m_neighbours) {
            if (j < 0 || j >= count)
                continue;
            AVoronoiCell& other = m_cells[j];
            bool linked = false;
            for (AVoronoiEdge& edge : cell.m_edges) {
                for (AVoronoiEdge& candidate : other.m_edges) {
                    // Edges match whichever way they run, and only the first matching pair is
                    // linked for each listed neighbour.
                    const bool same =
                        samePoint(edge.m_start, candidate.m_start) && samePoint(edge.m_end, candidate.m_end);
                    const bool crossed =
                        samePoint(edge.m_start, candidate.m_end) && samePoint(edge.m_end, candidate.m_start);
                    if (same || crossed) {
                        edge.m_neighbour = &other;
                        edge.m_owner = &cell;
                        edge.m_reverse = &candidate;
                        linked = true;
                        break;
                    }
                }
                if (linked)
                    break;
            }
        }
    }
    // The open heap and the scratch query list are sized once here, so searches and queries reuse
    // that capacity.
    m_open.reserve(edgeTotal + static_cast<size_t>(count));
    m_query.reserve(64);
    return true;
}

// ---------------------------------------------------------------------------------
// Queries

AVoronoiCell* AVoronoiGraph::findNearestCell(glm::vec2 point) const
{
    m_query.clear();
    // m_query is a scratch member shared by every query, so queries cannot overlap and each one
    // clears it first.
    m_cellIndex.getObjectsAtPoint(point, m_query);
    AVoronoiCell* nearest = nullptr;
    float nearestDistance = 0.0f;
    for (AQuadTreeItem* item : m_query) {
        // Every object in the cell index is a cell, so the downcast holds.
        AVoronoiCell* cell = static_cast<AVoronoiCell*>(item);
        const float d = distanceSq(cell->m_centre, point);
        if (nearest == nullptr || d < nearestDistance) {
            nearest = cell;
            nearestDistance = d;
        }
    }
    return nearest;
}

void AVoronoiGraph::collectWallEdges(const ABox& rect, std::vector<AVoronoiEdge*>& out) const
{
    m_query.clear();
    m_cellIndex.getObjectsInRect(rect, m_query);
    for (AQuadTreeItem* item : m_query) {
        for (AVoronoiEdge& edge : static_cast<AVoronoiCell*>(item)->m_edges) {
            if (edge.isWall())
                out.push_back(&edge);
        }
    }
}

void AVoronoiGraph::collectWallEdges2(const ABox& rect, std::vector<AVoronoiEdge*>& out) const
{
    // This gives the same result as collectWallEdges.
    collectWallEdges(rect, out);
}

AVoronoiEdge* AVoronoiGraph::findNearestWallEdge(glm::vec2 point, float halfSize) const
{
    m_query.clear();
    // Only cells whose boxes meet the square of half-size halfSize around the point are searched,
    // so walls farther out are not found and null comes back.
    m_cellIndex.getObjectsInRect({point.x - halfSize, point.y - halfSize, point.x + halfSize, point.y + halfSize},
        m_query);
    AVoronoiEdge* nearest = nullptr;
    float nearestDistance = 0.0f;
    for (AQuadTreeItem* item : m_query) {
        for (AVoronoiEdge& edge : static_cast<AVoronoiCell*>(item)->m_edges) {
            if (!edge.isWall())
                continue;
            const float d = distanceSqToSegment(edge.m_start, edge.m_end, point);
            if (nearest == nullptr || d < nearestDistance) {
                nearest = &edge;
                nearestDistance = d;
            }
        }
    }
    return nearest;
}

void AVoronoiGraph::unblockCellsUnder(const AGameObject& object)
{
    m_query.clear();
    m_cellIndex.getObjectsInRect(object.m_box, m_query);
    const glm::vec2 centre{object.m_body.x, object.m_body.y};
    // For example, a body radius of 10 affects cells whose centres lie within 11 of the body's
    // position.
    const float reach = object.m_body.radius + 1.0f;
    for (AQuadTreeItem* item : m_query) {
        AVoronoiCell* cell = static_cast<AVoronoiCell*>(item);
        if (distanceSq(cell->m_centre, centre) <= reach * reach) {
            // Those flag bits are cleared, and the edges of each cell and its neighbours are
            // recomputed to match.
            cell->m_cellFlags &= static_cast<uint8_t>(~kCellFlagsOpened);
            cell->updateEdgeFlagsAround();
        }
    }
}

// ---------------------------------------------------------------------------------
// Path searches

void AVoronoiGraph::resetSearch()
{
    // Every cell is reset before each search, so a search costs at least one pass over all cells.
    for (AVoronoiCell& cell : m_cells) {
        cell.m_searchParent = nullptr;
        cell.m_searchG = 0.0f;
        cell.m_searchF = 0.0f;
        cell.m_searchOpen = false;
        cell.m_searchClosed = false;
    }
    m_open.clear();
}

namespace {

// Heap order: the least (f, index) on top.
constexpr auto kOpenAfter = [](const auto& a, const auto& b) {
    // The standard heap keeps the greatest element on top, so this "after" ordering puts the least
    // f on top. Ties go to the lower index, which keeps the pop order fixed.
    return a.f > b.f || (a.f == b.f && a.index > b.index);
};

} // namespace

void AVoronoiGraph::pushOpen(AVoronoiCell& cell)
{
    m_open.push_back({cell.m_searchF, cell.m_index});
    std::push_heap(m_open.begin(), m_open.end(), kOpenAfter);
}

AVoronoiCell* AVoronoiGraph::popOpen()
{
    // A cell that was improved or closed after an entry was made has left the open
    // set: its older entries no longer match it and are passed over.
    while (!m_open.empty()) {
        std::pop_heap(m_open.begin(), m_open.end(), kOpenAfter);
        const AOpenEntry entry = m_open.back();
        m_open.pop_back();
        AVoronoiCell& cell = m_cells[static_cast<size_t>(entry.index)];
        // An entry counts only if its f still equals the cell's current f and the cell is still
        // open.
        if (cell.m_searchOpen && cell.m_searchF == entry.f)
            return &cell;
    }
    return nullptr;
}

void AVoronoiGraph::tracePath(AVoronoiCell* last, ACellPath* path) const
{
    path->m_cells.clear();
    // A path never holds more cells than the graph has: a path reused by its owner
    // (a deer's routes, a snake's flights) takes that room at its first search and
    // never allocates in a later frame.
    if (path->m_cells.capacity() < m_cells.size())
        path->m_cells.reserve(m_cells.size());
    // Parents form a chain back to the start; the bound only guards against a cycle.
    for (AVoronoiCell* cell = last; cell != nullptr && path->m_cells.size() <= m_cells.size();
         cell = cell->m_searchParent)
        path->m_cells.push_back(cell);
    // The parent chain runs from the last cell back to the start, so the cells are reversed to
    // begin at the start.
    std::reverse(path->m_cells.begin(), path->m_cells.end());
}

void AVoronoiGraph::runSearch(AVoronoiCell* start, AVoronoiCell* goal, ACellPath* path, bool bestEffort,
    bool allowWater)
{
    if (start == nullptr || goal == nullptr || path == nullptr)
        return;
    resetSearch();
    path->m_cells.clear();
    path->m_cost = 0.0f;

    start->m_searchOpen = true;
    start->m_searchG = 0.0f;
    // The heuristic is the straight-line distance between centres.
    start->m_searchF = distanceBetween(start->m_centre, goal->m_centre);
    pushOpen(*start);
    AVoronoiCell* best = nullptr;
    float bestDistance = std::numeric_limits<float>::infinity();

    while (AVoronoiCell* current = popOpen()) {
        // The goal is accepted when popped, not when reached, so a cheaper route found in the
        // meantime can still replace it.
        if (current == goal) {
            tracePath(goal, path);
            path->m_cost = goal->m_searchG;
            return;
        }
        current->m_searchOpen = false;
        current->m_searchClosed = true;
        for (const AVoronoiEdge& edge : current->m_edges) {
            AVoronoiCell* next = edge.m_neighbour;
            // An edge is used if it is passable, or, when allowWater is set, if it leads into
            // water.
            if (next == nullptr || !(edge.isPassable() || (allowWater && next->isWater())))
                continue;
            const float g = current->m_searchG + distanceBetween(current->m_centre, edge.m_midpoint) +
                            distanceBetween(edge.m_midpoint, next->m_centre);
            // A closed cell is reopened only if this route is strictly cheaper.
            if (next->m_searchClosed && next->m_searchG <= g)
                continue;
            if (next->m_searchOpen && next->m_searchG <= g)
                continue;
            next->m_searchParent = current;
            next->m_searchG = g;
            const float toGoal = distanceBetween(next->m_centre, goal->m_centre);
            next->m_searchF = g + toGoal;
            next->m_searchOpen = true;
            next->m_searchClosed = false;
            pushOpen(*next);
            // Only cells reached from another cell are candidates, so a start with no usable edge
            // leaves best null.
            if (bestEffort && toGoal < bestDistance) {
                best = next;
                bestDistance = toGoal;
            }
        }
    }
    if (bestEffort && best != nullptr) {
        tracePath(best, path);
        path->m_cost = best->m_searchG;
        return;
    }
    path->m_cells.clear();
    // A failed search leaves an empty path with a cost of -1.
    path->m_cost = -1.0f;
}

void AVoronoiGraph::findPath(AVoronoiCell* start, AVoronoiCell* goal, ACellPath* path)
{
    // This is a strict search: an unreachable goal yields cost -1.
    runSearch(start, goal, path, false, false);
}

void AVoronoiGraph::findPathAllowMarked(AVoronoiCell* start, AVoronoiCell* goal, ACellPath* path, bool allowWater)
{
    // This is a best-effort search: an unreachable goal yields the path to the reached cell whose
    // centre is nearest the goal.
    runSearch(start, goal, path, true, allowWater);
}

void AVoronoiGraph::findGreedyPath(AVoronoiCell* start, AVoronoiCell* goal, ACellPath* path)
{
    if (path == nullptr)
        return;
    path->m_cells.clear();
    path->m_cost = 0.0f;
    if (start == nullptr || goal == nullptr)
        return;
    resetSearch(); // the closed flag marks the visited cells
    AVoronoiCell* current = start;
    for (;;) {
        path->m_cells.push_back(current);
        current->m_searchClosed = true;
        if (current == goal)
            return;
        AVoronoiCell* next = greedyStep(*current, goal->m_centre);
        if (next == nullptr) {
            path->m_cells.clear();
            // A cell with no neighbours ends the walk with an empty path and a cost of 0.
            return;
        }
        if (next->m_searchClosed) {
            // The walk would go round for ever: keep it up to its closest approach.
            size_t closest = 0;
            float closestDistance = std::numeric_limits<float>::infinity();
            for (size_t i = 0; i < path->m_cells.size(); ++i) {
                const float d = distanceBetween(path->m_cells[i]->m_centre, goal->m_centre);
                if (d < closestDistance) {
                    closest = i;
                    closestDistance = d;
                }
            }
            // For example, centre distances to the goal of 9, 5, 6, 7 keep the first two cells.
            path->m_cells.resize(closest + 1);
            return;
        }
        current = next;
    }
}

// ---------------------------------------------------------------------------------
// Carving level paths

void createPathBetweenCells(AVoronoiCell* from, AVoronoiCell* to, int32_t width)
{
    if (from == nullptr || to == nullptr)
        return;
    const uint8_t keep = static_cast<uint8_t>(~kCellFlagsOpened);
    // The goal cell and every cell the walk passes have those flag bits cleared.
    to->m_cellFlags &= keep;

    std::vector<AVoronoiCell*> chain;
    if (from != to) {
        AVoronoiCell* current = from;
        for (;;) {
            current->m_cellFlags &= keep;
            chain.push_back(current);
            AVoronoiCell* next = greedyStep(*current, to->m_centre);
            if (next == nullptr) {
                logError("createPathBetweenCells, reached edge of screen! \n");
                break;
            }
            if (next == to)
                break;
            // A walk that would revisit a cell stops with the chain built so far.
            if (std::find(chain.begin(), chain.end(), next) != chain.end()) {
                logError("createPathBetweenCells, walk turned back onto its own path at cell %d\n", next->m_index);
                break;
            }
            current = next;
        }
    }
    // The goal cell always ends the chain, even after a walk that stopped early.
    chain.push_back(to);

    const size_t n = chain.size();
    if (n >= 3) {
        const float h0 = from->m_height;
        const float h1 = to->m_height;
        const float m = 1.0f / static_cast<float>(n - 1);
        for (size_t k = 1; k + 1 < n; ++k)
            chain[k]->m_height = h0 + ((h1 - h0) * static_cast<float>(k)) * m;
    }
    if (width <= 0)
        return;

    std::vector<AVoronoiCell*> side;
    if (width == 1) {
        for (size_t k = 0; k + 1 < n; ++k) {
            AVoronoiCell* cell = chain[k];
            const size_t edgeCount = cell->m_edges.size();
            size_t toNext = edgeCount;
            for (size_t e = 0; e < edgeCount; ++e) {
                // The edge leading to the next chain cell is found; a chain cell with no such edge
                // adds no side cells.
                if (cell->m_edges[e].m_neighbour == chain[k + 1]) {
                    toNext = e;
                    break;
                }
            }
            if (toNext == edgeCount)
                continue;
            if (k == 0) {
                // The cells around the corner where the path leaves the first cell.
                const AVoronoiEdge* current = &cell->m_edges[(toNext + edgeCount - 1) % edgeCount];
                AVoronoiCell* around = current->m_neighbour;
                for (int32_t step = 0; step < kCellPathSideWalkLimit; ++step) {
                    if (around == nullptr || around == chain[1])
                        break;
                    side.push_back(around);
                    if (current->m_reverse != nullptr) {
                        const std::vector<AVoronoiEdge>& edges = around->m_edges;
                        const size_t reverse = static_cast<size_t>(current->m_reverse->m_index);
                        current = &edges[(reverse + edges.size() - 1) % edges.size()];
                    }
                    around = current->m_neighbour;
                }
            } else {
                for (int32_t step = 0; step < kCellPathSideWalkLimit; ++step) {
                    const size_t back = static_cast<size_t>(step) % edgeCount;
                    // This walks the ring backward from the exit edge, wrapping around, until it
                    // reaches the edge to the previous chain cell. The first cell taken is the
                    // next chain cell itself, which is skipped later.
                    const size_t e = (toNext + edgeCount - back) % edgeCount;
                    AVoronoiCell* neighbour = cell->m_edges[e].m_neighbour;
                    if (neighbour == nullptr || neighbour == chain[k - 1])
                        break;
                    side.push_back(neighbour);
                }
            }
        }
    } else {
        // Widths above 1 take every neighbour of every chain cell.
        for (AVoronoiCell* cell : chain) {
            for (const AVoronoiEdge& edge : cell->m_edges) {
                if (edge.m_neighbour != nullptr)
                    side.push_back(edge.m_neighbour);
            }
        }
    }

    std::sort(side.begin(), side.end(), std::less<AVoronoiCell*>());
    // Sorting by address and then removing duplicates leaves each side cell once, so each is
    // levelled once.
    side.erase(std::unique(side.begin(), side.end()), side.end());
    for (AVoronoiCell* cell : side) {
        if (std::find(chain.begin(), chain.end(), cell) != chain.end())
            continue;
        cell->m_cellFlags &= keep;
        float sum = 0.0f;
        int32_t count = 0;
        for (const AVoronoiCell* onPath : chain) {
            for (const AVoronoiEdge& edge : onPath->m_edges) {
                // Each chain cell counts at most once per side cell. For example, a cell touching
                // chain cells at heights 2 and 4 gets height 3.
                if (edge.m_neighbour == cell) {
                    sum += onPath->m_height;
                    ++count;
                    break;
                }
            }
        }
        if (count > 0)
            cell->m_height = sum / static_cast<float>(count);
    }
}

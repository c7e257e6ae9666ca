// Path curves and named paths of a world segment (see named_path.h and
// world_segment.h). The level-file side (which records become curves and named
// paths) is in world_segment_setup.cpp.
#include "segment/world_segment.h"

#include <glm/geometric.hpp>

#include <cmath>

namespace {

// Turns a chain of neighbouring Voronoi cells into a smooth curve of cubic pieces, marks the
// ground under each curve as path, and records named paths between named areas. buildPathCurve
// runs from the first cell's centre through one jittered crossing point on each shared edge to the
// last cell's centre. registerPathCurve keeps the curve and stamps it into the ground grids.
// addNamedPath finds the cells nearest two areas, finds a cell route between them, and files it
// under a group that is created on first use.
constexpr float kCurveHandle = 0.6f;      // handle length as a share of centre-to-edge distance
constexpr float kCurveEndHandle = 0.6f;   // world units of the end handles along the edge normal
constexpr float kCrossingSpread = 0.5f;   // crossings lie within this share of half an edge from its middle
constexpr int32_t kStampSteps = 25;       // points stamped per curve piece (t = 0 .. 0.96)
constexpr float kStampStep = 0.04f;

// Searches the cell's edges in order and returns the first one that borders the given neighbour,
// or null when the two cells share no edge.
const AVoronoiEdge* edgeTowards(const AVoronoiCell& cell, const AVoronoiCell* neighbour)
{
    for (const AVoronoiEdge& edge : cell.m_edges) {
        if (edge.m_neighbour == neighbour)
            return &edge;
    }
    return nullptr;
}

// Expands the Bézier control points into the power form a·t³ + b·t² + c·t + d, so t = 0 gives p1
// and t = 1 gives a + b + c + d = p4.
ACubicCurve bezierPiece(glm::vec2 p1, glm::vec2 p2, glm::vec2 p3, glm::vec2 p4)
{
    ACubicCurve piece;
    piece.a = -p1 + 3.0f * p2 - 3.0f * p3 + p4;
    piece.b = 3.0f * p1 - 6.0f * p2 + 3.0f * p3;
    piece.c = 3.0f * (p2 - p1);
    piece.d = p1;
    return piece;
}

} // namespace

void AWorldSegment::buildPathCurve(const std::vector<AVoronoiCell*>& cells, APathCurve& curve, bool storeInCells)
{
    const size_t n = cells.size();
    // These carry the previous piece's end point and exit normal into the next cell. The previous
    // piece ends with its last handle at k + l·n, and the next starts with its first handle at k −
    // lf·n, so both tangents at k point along −n and the curve has no kink there.
    glm::vec2 lastCrossing{0.0f};
    glm::vec2 lastNormal{0.0f};
    // Cubing keeps the sign and pulls small values toward the midpoint: s = 0.5 gives an offset of
    // 0.5 × 0.125 = 0.0625 of m_direction.
    const auto crossingOn = [this](const AVoronoiEdge& edge) {
        const float s = randomSigned();
        return edge.m_midpoint + (kCrossingSpread * s * s * s) * edge.m_direction;
    };
    for (size_t i = 0; i < n; ++i) {
        AVoronoiCell& cell = *cells[i];
        // The last cell has no exit edge and the first has no entry edge.
        const AVoronoiEdge* exit = i + 1 < n ? edgeTowards(cell, cells[i + 1]) : nullptr;
        const AVoronoiEdge* entry = i > 0 ? edgeTowards(cell, cells[i - 1]) : nullptr;
        ACubicCurve piece;
        if (i == 0) {
            // A single cell, or a first cell not adjacent to the second, adds no piece.
            if (exit == nullptr)
                continue;
            const glm::vec2 k = crossingOn(*exit);
            // For an edge midpoint 100 units from the centre, the handle is 60 units long.
            const float l = kCurveHandle * glm::distance(cell.m_centre, exit->m_midpoint);
            piece = bezierPiece(cell.m_centre, cell.m_centre - kCurveEndHandle * exit->m_normal,
                k + l * exit->m_normal, k);
            lastCrossing = k;
            lastNormal = exit->m_normal;
        } else if (i + 1 < n) {
            // A cell missing either edge adds no piece and leaves lastCrossing unchanged, so the
            // next piece starts from the older crossing.
            if (exit == nullptr || entry == nullptr)
                continue;
            // This cell's entry distance sets the length of the first handle, and the previous
            // cell's exit normal sets its direction.
            const float lf = kCurveHandle * glm::distance(cell.m_centre, entry->m_midpoint);
            const glm::vec2 k = crossingOn(*exit);
            const float le = kCurveHandle * glm::distance(cell.m_centre, exit->m_midpoint);
            piece = bezierPiece(lastCrossing, lastCrossing - lf * lastNormal, k + le * exit->m_normal, k);
            lastCrossing = k;
            lastNormal = exit->m_normal;
        } else {
            if (entry == nullptr)
                continue;
            const float l = kCurveHandle * glm::distance(cell.m_centre, entry->m_midpoint);
            piece = bezierPiece(lastCrossing, lastCrossing - l * lastNormal,
                cell.m_centre + kCurveEndHandle * lastNormal, cell.m_centre);
        }
        // With storeInCells, each cell also keeps its own copy of the piece that crosses it.
        curve.push_back(piece);
        if (storeInCells)
            cell.m_pathSegments.push_back(piece);
    }
}

void AWorldSegment::registerPathCurve(std::unique_ptr<APathCurve> curve)
{
    // A null curve is ignored. Otherwise ownership moves into m_pathCurves, and stamping uses the
    // stored object.
    if (!curve)
        return;
    m_pathCurves.push_back(std::move(curve));
    stampPathCurve(*m_pathCurves.back());
}

void AWorldSegment::stampPathCurve(const APathCurve& curve)
{
    for (const ACubicCurve& piece : curve) {
        // t = 1 is not sampled because it is the same point as the next piece's t = 0.
        for (int32_t i = 0; i < kStampSteps; ++i) {
            const glm::vec2 p = piece.pointAt(kStampStep * static_cast<float>(i));
            const float w = fractalNoise(p.x, p.y);
            // w = 0 gives (0.5·8 + 3)·8 = 56, w = −1 gives 24, and w = 1 gives 88.
            const float radius = ((w + 1.0f) * 0.5f * 8.0f + 3.0f) * 8.0f;
            // Only the grid under the sample point is changed, even when the radius reaches into a
            // neighbouring grid.
            if (AGroundGrid* grid = getGroundGridAt(p.x, p.y))
                grid->setKindInRadius(p, radius, kGroundPath);
        }
    }
}

void AWorldSegment::addPathCurveFromCells(const std::vector<AVoronoiCell*>& cells)
{
    auto curve = std::make_unique<APathCurve>();
    buildPathCurve(cells, *curve, true);
    registerPathCurve(std::move(curve));
}

void AWorldSegment::registerNamedPath(const std::string& group, const std::string& fromName,
    const std::string& toName, glm::vec2 fromPosition, glm::vec2 toPosition, std::vector<AVoronoiCell*> nodes)
{
    // The group is created on first use and keyed and named by the group string.
    auto found = m_namedPaths.find(group);
    if (found == m_namedPaths.end()) {
        auto created = std::make_unique<ANamedPathGroup>();
        created->name = group;
        found = m_namedPaths.emplace(group, std::move(created)).first;
    }
    found->second->addPath(fromName, toName, fromPosition, toPosition, std::move(nodes));
}

void AWorldSegment::addNamedPath(const std::string& group, const std::string& fromName, const std::string& toName)
{
    const ANamedArea* from = findArea(fromName);
    const ANamedArea* to = findArea(toName);
    // Both areas must exist; otherwise nothing is registered.
    if (from == nullptr || to == nullptr)
        return;
    AVoronoiCell* a = m_voronoiGraph.findNearestCell(from->m_centre);
    AVoronoiCell* b = m_voronoiGraph.findNearestCell(to->m_centre);
    if (a == nullptr || b == nullptr)
        return;
    ACellPath path;
    m_voronoiGraph.findPath(a, b, &path);
    // If the greedy search also finds nothing, the named path is still registered with an empty
    // node list.
    if (path.m_cells.empty())
        m_voronoiGraph.findGreedyPath(a, b, &path);
    registerNamedPath(group, from->m_name, to->m_name, from->m_centre, to->m_centre, std::move(path.m_cells));
}

// Named path groups (see named_path.h).
#include "segment/named_path.h"

#include "objects/voronoi_graph.h"

#include <limits>
#include <utility>

namespace {

// Squared distance, which is enough for the nearest-point comparisons below because squaring keeps
// the order of distances and needs no square root.
float distanceSq(glm::vec2 a, glm::vec2 b)
{
    const glm::vec2 d = a - b;
    return d.x * d.x + d.y * d.y;
}

} // namespace

bool ANamedPathGroup::addPath(const std::string& fromName, const std::string& toName, glm::vec2 fromPosition,
    glm::vec2 toPosition, std::vector<AVoronoiCell*> nodes)
{
    // Only the two names make a path a duplicate; a rejected call leaves the group untouched and
    // its positions and nodes are dropped.
    for (const ANamedPath& path : paths) {
        if (path.fromName == fromName && path.toName == toName)
            return false;
    }
    ANamedPath added;
    added.fromName = fromName;
    added.toName = toName;
    added.fromPosition = fromPosition;
    added.toPosition = toPosition;
    added.points.reserve(nodes.size());
    // The centres are read before nodes is moved into the path two lines down, because after the
    // move the parameter no longer holds the cells.
    for (const AVoronoiCell* cell : nodes)
        added.points.push_back(cell->m_centre);
    added.nodes = std::move(nodes);
    paths.push_back(std::move(added));
    // With a single path there is nothing to order, and loopStart and loops keep the values they
    // had.
    if (paths.size() < 2)
        return true;

    // Chain order.
    std::vector<ANamedPath> remaining = std::move(paths);
    // Emptied explicitly after the move so the chain below is built into a known empty vector.
    paths.clear();
    size_t head = 0;
    // Example: paths added as B->C, then A->B; B->C has a predecessor (A->B ends at B) but nothing
    // ends at A, so head is 1. In a closed cycle every path has a predecessor and head stays 0.
    for (size_t i = 0; i < remaining.size(); ++i) {
        bool hasPredecessor = false;
        for (size_t j = 0; j < remaining.size() && !hasPredecessor; ++j)
            hasPredecessor = j != i && remaining[j].toName == remaining[i].fromName;
        if (!hasPredecessor) {
            head = i;
            break;
        }
    }
    bool broken = false;
    paths.push_back(std::move(remaining[head]));
    remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(head));
    while (!remaining.empty()) {
        // remaining.size() serves as the "no successor found" mark.
        size_t next = remaining.size();
        for (size_t i = 0; i < remaining.size(); ++i) {
            if (remaining[i].fromName == paths.back().toName) {
                next = i;
                break;
            }
        }
        // No path continues from the last end: the first remaining path is taken, and the group
        // will not loop.
        if (next == remaining.size()) {
            next = 0;
            broken = true;
        }
        paths.push_back(std::move(remaining[next]));
        remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(next));
    }

    // Both are reset on every rebuild, so a chain that no longer loops drops its old loop.
    loopStart = 0;
    loops = false;
    if (broken)
        return true;
    // Example: A->B, B->C, C->B in chain order; the last path ends at B, B->C is at index 1, so
    // loopStart becomes 1 and loops is true.
    const std::string& lastEnd = paths.back().toName;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (paths[i].fromName == lastEnd) {
            loopStart = static_cast<int32_t>(i);
            loops = true;
            break;
        }
    }
    return true;
}

void ANamedPathGroup::findNearestPath(glm::vec2 point, int32_t& pathIndex, int32_t& nodeIndex) const
{
    if (paths.empty())
        return;
    // Strict comparisons starting from the largest float let the first path win every tie, and the
    // start is tested before the end.
    float best = std::numeric_limits<float>::max();
    size_t bestPath = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        const float from = distanceSq(point, paths[i].fromPosition);
        if (from < best) {
            best = from;
            bestPath = i;
        }
        const float to = distanceSq(point, paths[i].toPosition);
        if (to < best) {
            best = to;
            bestPath = i;
        }
    }
    pathIndex = static_cast<int32_t>(bestPath);
    const ANamedPath& path = paths[bestPath];
    // nodeIndex is written only when some node is nearer than the largest float, so a path without
    // points leaves it as the caller set it.
    float bestNode = std::numeric_limits<float>::max();
    for (size_t i = 0; i < path.points.size(); ++i) {
        const float d = distanceSq(point, path.points[i]);
        if (d < bestNode) {
            bestNode = d;
            nodeIndex = static_cast<int32_t>(i);
        }
    }
}

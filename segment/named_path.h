// Named paths of a world segment: groups of paths from level location to level
// location that creatures walk, each path the chain of voronoi cells between its
// two ends; a group keeps its paths in chain order and may loop. Also the path
// curves that the segment stamps into its ground as path ground. The segment keeps
// the groups by name and owns them; a group owns its paths.
#pragma once

#include "objects/object_helpers.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <string>
#include <vector>

class AVoronoiCell;

// One path of a group, from one named location to another.
struct ANamedPath {
    std::string fromName;
    std::string toName;
    glm::vec2 fromPosition{0.0f};
    glm::vec2 toPosition{0.0f};
    std::vector<AVoronoiCell*> nodes; // start to goal; the cells belong to the segment's graph
    std::vector<glm::vec2> points;    // the nodes' centres, in the same order: what walkers step along
};

struct ANamedPathGroup {
    std::string name;
    std::vector<ANamedPath> paths; // in chain order
    int32_t loopStart = 0;         // index of the path a looping walker continues with
    bool loops = false;            // a walker that passes the last path continues at loopStart

    // Adds a path unless one with the same from- and to-names exists (false then),
    // then puts the paths in chain order and works out whether and where the chain
    // loops: the head is the first path whose start ends no other path (the first
    // path when all do); each next path is the first remaining one that starts where
    // the last ended, else the first remaining one (the chain is then broken and
    // does not loop). An unbroken chain loops at the first path that starts where
    // the last one ends.
    bool addPath(const std::string& fromName, const std::string& toName, glm::vec2 fromPosition,
        glm::vec2 toPosition, std::vector<AVoronoiCell*> nodes);
    // The path whose start or end lies nearest to the point (the earlier on a tie),
    // and in it the node whose centre lies nearest (the first on a tie). Outputs are
    // untouched when the group has no paths, the node index also when the path has
    // no nodes.
    void findNearestPath(glm::vec2 point, int32_t& pathIndex, int32_t& nodeIndex) const;
};

// A path curve: cubic pieces laid through a chain of cells, each piece the point
// (a t^3 + b t^2 + c t + d) for t in [0, 1].
using APathCurve = std::vector<ACubicCurve>;

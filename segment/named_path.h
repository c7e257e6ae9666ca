// Named paths of a world segment: a group of paths, each a list of points, that
// walkers (creatures, the path-object command) follow point by point; a group that
// loops goes on from its loop-start path after the last one. The segment keeps the
// groups in its map from group name to group. So far only what a walker reads;
// building them from the level file grows with the world-segment subsystem.
#pragma once

#include <glm/vec2.hpp>

#include <cstdint>
#include <string>
#include <vector>

// One path of a group: its points in walking order.
struct ANamedPath {
    std::vector<glm::vec2> points;
};

struct ANamedPathGroup {
    std::string name;
    std::vector<ANamedPath> paths;
    int32_t loopStart = 0; // index of the path a looping walker continues with
    bool loops = false;    // a walker that passes the last path continues at loopStart
};

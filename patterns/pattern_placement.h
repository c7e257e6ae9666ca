// The ring placer of the patterns: fills the ring between two radii around a point
// with objects of a pool segment until the discs of the placed objects cover a
// target area. Each placed object seeds a few candidate places beyond itself (along
// the normals of the ground cell's edges, jittered), so the objects spread out over
// the ring in a loose, organic pattern.
#pragma once

#include "segment/object_pool.h"

#include <glm/vec2.hpp>

#include <cstdint>

class AVoronoiCell;
class AWorldSegment;

constexpr int32_t kPatternRingSeeds = 12;        // candidate places on the inner circle to begin with
constexpr int32_t kPatternPlaceRefusals = 100;   // refused places in a row before the fill gives up
constexpr float kPatternPlaceFactor = 0.8f;      // body factor of the free-place check

// Fills the ring as described and returns the area covered (pi r^2 per placed
// object). Objects are drawn from the candidates with the segment's generator (the
// jitter angle from the calling thread's global generator), flagged
// kObjectFlagNoFade so that scenery clearing spares them, and added to the
// segment's list of their AGOT at once. With the place check, a place the segment
// reports as not free is skipped (the object waits for the next candidate). Nothing
// is placed for a target of 0 or less; the fill stops when the candidates run out,
// after kPatternPlaceRefusals refusals in a row, when no object can be made, or
// when an object drawn has a collision radius of 0 or less (logged with the pool
// entry's name: such a body covers nothing, so the ring could never fill).
float createPatternObjects(const APoolCandidates& candidates, glm::vec2 centre, float innerRadius, float outerRadius,
    float targetArea, int32_t candidatesPerObject, bool placeCheck, const AVoronoiCell& cell, AWorldSegment& segment);

// Filling one ground cell with scenery from its object pools: a cell crossed by a
// path gets objects and small patches along both sides of the path; any other cell
// gets, by a percent draw, a group around a point near its centre (node fill), a few
// large objects and one noise-banded patch (noise fill), or nothing. No fill puts a
// body that stops the avatar on a trodden path (blocksTroddenPath), nor a creature
// that attacks the avatar within its reach of a start point (threatensStartPoint).
//
// Every draw comes from the segment's own generator except the node point's offset
// and one angle per queued patch point (the global generator), so a scene's filling
// follows from its seed and the order of its cells.
#pragma once

#include <glm/vec2.hpp>

#include <cstdint>
#include <vector>

class AGameObject;
struct ACollisionBody;
class AObjectPool;
class AVoronoiCell;
class AWorldSegment;
struct AObjectPoolItem;
struct AObjectPoolSettings;

using APoolCandidates = std::vector<const AObjectPoolItem*>;

constexpr int32_t kPlaceNearTries = 100;      // placeObjectNear: tries before the object is dropped
constexpr float kPlaceNearOverlap = 0.8f;     // apart factor of grouped objects
constexpr float kPlaceHeightBand = 100.0f;    // world units above or below the reference height
constexpr int32_t kLargeObjectTries = 31;     // noise fill: tries per large object
constexpr int32_t kPatchMaxFails = 100;       // patch: refusals in a row before it ends
constexpr int32_t kPathFillMaxFails = 100;    // path fill: refusals in the whole cell
constexpr float kNodeOffsetMax = 0.2f;        // node point: at most this share of the cell radius off the centre
constexpr float kNoiseBandLimit = 1.6f;       // patches keep their noise band inside +-1.6
constexpr int32_t kMaxCandidatePicks = 256;   // candidate lines picked for one fill, whatever the settings say
// A body that stops the avatar keeps its edge this far from the curve of a trodden
// path: the avatar's body (23 units) passes between two of them with room to spare.
constexpr float kTroddenPathClearance = 32.0f;

// The pools a cell was handed by the level's "objects" areas (a parallel list of
// settings) and the priority of the area that gave them.
struct ACellPools {
    int32_t priority = 0;
    std::vector<AObjectPool*> pools;
    std::vector<AObjectPoolSettings*> settings;

    // An empty list takes the priority; a lower priority than the list's is ignored,
    // a higher one empties the lists first; then the pair is appended.
    void assign(int32_t areaPriority, AObjectPool* pool, AObjectPoolSettings* poolSettings);
};

// Fills one cell from its pools (see the file comment). A cell without settings
// logs "Settings missing in createObjectInCell()" and stays empty.
void createObjectInCell(AWorldSegment& segment, AVoronoiCell& cell, const ACellPools& pools);

void fillCellAroundNode(const ACellPools& pools, glm::vec2 point, float cellRadius, AWorldSegment& segment);
void fillCellWithNoise(const ACellPools& pools, AVoronoiCell& cell, AWorldSegment& segment);
void fillCellAlongPaths(const ACellPools& pools, AVoronoiCell& cell, AWorldSegment& segment);

// Grows one patch from `start` until it covers `budget` square units, the queue runs
// dry or kPatchMaxFails objects in a row were refused. Returns the area covered
// (0 when an object could not be created).
float spreadNoiseObjects(const APoolCandidates& candidates, float budget, glm::vec2 start, float referenceHeight,
    int32_t spread, float overlap, float stepMin, float stepMax, AVoronoiCell& cell, AWorldSegment& segment);

// True when the body stops the avatar (collision kind kStatic) and its edge comes
// within kTroddenPathClearance of the curve of a trodden path (the path pieces the
// cells round it keep). The fills and the cluster patterns place no such body,
// whichever object of a group it is: a group grown in one cell reaches into the
// cells round it, and the objects and patches set along a path stand on both of
// its sides.
bool blocksTroddenPath(const AWorldSegment& segment, const ACollisionBody& body);

// True when the object attacks the avatar and stands within its attack reach
// (avatarAttackReach) of a start point of the segment, where the avatar arrives and
// respawns (of the scene's centre when it has none). No placement keeps such an
// object: a fill tries another place, a level entry drops it.
bool threatensStartPoint(const AWorldSegment& segment, const AGameObject& object);

// Moves the object into the ring [minDistance, maxDistance] around the centre until
// its ground lies within kPlaceHeightBand of the reference height and its place is
// free; then adds it (immediate) and answers true. After kPlaceNearTries failures
// the object is deleted and the answer is false.
bool placeObjectNear(AGameObject* object, glm::vec2 centre, float referenceHeight, float minDistance,
    float maxDistance, AWorldSegment& segment);

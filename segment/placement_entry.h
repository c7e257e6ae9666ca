// Placement of the level file's "objects" records: a short list of descriptor names
// spread over a region (the segment's cells of one blocking kind, the cells of a
// level area or location, or a named area of the segment) in one of the patterns
// "once", "ro", "rno", "cluster" and "cluster_cont". Every kept object is added to
// the segment at once, so later placements find it in the quad tree. The cluster
// patterns place no object that stops the avatar on a trodden path, as the cell
// fills do (blocksTroddenPath): such an object is refused like any other try. No
// pattern keeps a creature that attacks the avatar within its reach of a start
// point (threatensStartPoint).
//
// Draws: object names from the calling thread's global generator; points, counts
// and tries from the segment's own generator (the cluster patterns draw their points
// from the global one). The caller (the segment set-up) has seeded both.
#pragma once

#include "segment/level_file.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <vector>

class AGameObject;
class AVoronoiCell;
class AWorldSegment;
struct ANamedArea;

constexpr int32_t kPlacementMaxFails = 100;   // failed tries in a row before a group or entry gives up
constexpr int32_t kPlacementMaxCount = 4096;  // objects one entry places per cell or area, whatever its keys say
constexpr float kClusterAnchorJitter = 100.0f; // "cluster" over cells: anchor within this of the cell centre (per axis)
constexpr float kClusterDefaultRf = 20.0f;     // disc radius per square root of the group size
constexpr float kClusterBandHalf = 0.35f;      // half width of the "cluster" noise band
constexpr float kClusterAnchorClamp = 0.65f;   // anchor noise clamp of "cluster"
constexpr float kClusterContSpacing = 50.0f;   // "cluster_cont" lattice step, world units
constexpr float kClusterContNoiseRange = 0.4f;
constexpr float kClusterContJitter = 0.2f;     // lattice steps
constexpr float kWallSearchHalfSize = 800.0f;  // "ct" and "cb": wall search square
constexpr float kWallTopInset = 40.0f;         // "ct": units into the higher cell
constexpr float kWallBottomBase = 120.0f;      // "cb": units from the lower cell's centre, plus 0.2 x the step

// Resolves the entry's region and runs the placer of its pattern. An entry without
// object names places nothing.
void placePoolEntry(AObjectPoolEntry& entry, AWorldSegment& segment, const LevelAreaIndex& areas,
    const LevelLocationIndex& locations);

// One object of a random name of the entry (global generator) at the position; with
// the record flag the first object of the run bears the record's name and every
// object reads the record's keys. Counts the creation. Not added.
AGameObject* createEntryObject(AObjectPoolEntry& entry, AWorldSegment& segment, glm::vec2 position, bool record);

void placeOnceInCells(AObjectPoolEntry& entry, AWorldSegment& segment, const std::vector<AVoronoiCell*>& cells);
void placeRandomInCells(AObjectPoolEntry& entry, AWorldSegment& segment, const std::vector<AVoronoiCell*>& cells);
void placeRandomNonOverlappingInCells(AObjectPoolEntry& entry, AWorldSegment& segment,
    const std::vector<AVoronoiCell*>& cells);
void placeClusterInCells(AObjectPoolEntry& entry, AWorldSegment& segment, const std::vector<AVoronoiCell*>& cells);
void placeClusterContInCells(AObjectPoolEntry& entry, AWorldSegment& segment,
    const std::vector<AVoronoiCell*>& cells);
void placeOnceInArea(AObjectPoolEntry& entry, AWorldSegment& segment, const ANamedArea& area);
void placeRandomInArea(AObjectPoolEntry& entry, AWorldSegment& segment, const ANamedArea& area);
void placeRandomNonOverlappingInArea(AObjectPoolEntry& entry, AWorldSegment& segment, const ANamedArea& area);
void placeClusterInArea(AObjectPoolEntry& entry, AWorldSegment& segment, const ANamedArea& area);
void placeClusterContInArea(AObjectPoolEntry& entry, AWorldSegment& segment, const ANamedArea& area);

// The name index of a noise value z inside the band [low, low + width] for
// `count` names: trunc(count x (z - low) / width), clamped to 0 .. count - 1.
int32_t bandNameIndex(float z, float low, float width, int32_t count);

// The scene cache chunks that carry a world segment's own state rather than its
// objects: spawn points (SPAW), voronoi ground cells (CELL), named areas (STRI +
// LOCB), named path groups (NPTH), ground path curves (VPTH) and wind emitters
// (WIND). Each writer writes its tag and body; each reader is called after its tag
// and takes what the segment needs back. Counts and sizes from a file are checked
// before anything is allocated, and every position must be a number inside the
// scene: a damaged chunk fails the whole file (with a line naming it), which is
// then rebuilt from its level file. The CELL reader builds the water areas again.
#pragma once

#include <cstdint>

class AWorldSegment;
class ASceneStringTable;
class DeflateWriter;
class InflateReader;

constexpr uint32_t kSpawnRecordSize = 12;   // bytes: f32 x, f32 y, u32 kind
constexpr uint32_t kCellRecordSize = 20;    // bytes: the voronoi cell state
constexpr uint32_t kAreaRecordSize = 32;    // bytes: kind, centre, radii, height, surface, name
constexpr uint32_t kCurveSegmentSize = 32;  // bytes: eight f32 of one cubic
constexpr uint32_t kWindRecordSize = 28;    // bytes: the emitter description
constexpr uint32_t kMaxChunkRecords = 1u << 20; // records of one chunk; more is a damaged file

bool writeSpawnChunk(const AWorldSegment& segment, DeflateWriter& stream);
bool readSpawnChunk(AWorldSegment& segment, InflateReader& stream);
bool writeCellChunk(const AWorldSegment& segment, DeflateWriter& stream);
bool readCellChunk(AWorldSegment& segment, InflateReader& stream);
// STRI with the area names, then LOCB.
bool writeAreaChunk(const AWorldSegment& segment, DeflateWriter& stream);
bool readAreaChunk(AWorldSegment& segment, const ASceneStringTable& strings, InflateReader& stream);
bool writeNamedPathChunk(const AWorldSegment& segment, DeflateWriter& stream);
bool readNamedPathChunk(AWorldSegment& segment, InflateReader& stream);
bool writePathCurveChunk(const AWorldSegment& segment, DeflateWriter& stream);
bool readPathCurveChunk(AWorldSegment& segment, InflateReader& stream);
bool writeWindChunk(const AWorldSegment& segment, DeflateWriter& stream);
bool readWindChunk(AWorldSegment& segment, InflateReader& stream);

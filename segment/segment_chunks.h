// The scene cache chunks that carry a world segment's own state rather than its
// objects: spawn points (SPAW), voronoi ground cells (CELL), named areas (STRI +
// LOCB), named path groups (NPTH), ground path curves (VPTH) and wind emitters
// (WIND). Each writer writes its tag and body; each reader is called after its tag
// and takes what the segment needs back. Counts and sizes from a file are checked
// before anything is allocated, and every position must be a number inside the
// scene: a damaged chunk fails the whole file (with a line naming it), which is
// then rebuilt from its level file. The CELL reader builds the water areas again.
//
// The built ground (every grid's samples and decals) rides in a STRI chunk of its
// own, marked by its owner word and written right after the scene header: a reader
// that does not know it takes it for a string table that the area names replace
// before any chunk looks a string up, and builds the ground as before. A reader
// that knows it takes the stored ground instead of rasterising the cells, stamping
// the path curves and decorating the grids; the chunk is made by one version of
// the ground build from one set of brushes and colours, and is passed over (the
// ground then built) when either differs from this reader's.
#pragma once

#include "segment/ground_grid.h"

#include <cstdint>
#include <string>
#include <vector>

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

constexpr uint32_t kGroundChunkOwner = 0x444e5247u; // the owner word "GRND" of the string table that holds the ground
// Raised whenever the ground build (cells into samples, water kinds, path stamps,
// decals, slopes) changes what it makes: a ground stored by another version is
// built again rather than shown.
constexpr uint32_t kGroundBuildVersion = 1;
constexpr uint32_t kGroundHeadBytes = 20; // u32 version, columns, rows, resolution, decoration inputs

// Where a reader's ground comes from: built from the cells and path curves as they
// are read, or stored whole in the file (the CELL and VPTH readers then leave the
// samples alone).
enum class AGroundSource : uint8_t {
    kBuild,
    kStored,
};

// The ground read from a cache, kept until every chunk is in (see restoreGround).
struct AStoredGround {
    std::vector<AGroundGridState> grids; // one per ground grid, in creation order; empty: build the ground
    bool restored = false;               // restoreGround has put it into the grids
    AGroundSource source() const
    {
        return restored || !grids.empty() ? AGroundSource::kStored : AGroundSource::kBuild;
    }
};

// A fingerprint of what the decoration reads besides the cells and the seed: the
// colour views of the segment's scheme and the sizes of its brush sets.
uint32_t decorationInputsOf(const AWorldSegment& segment);
// The ground as built: a grid's live state while the scene's objects have not
// changed it, else the built state it kept. Writes nothing (true) when the ground
// is not built or a changed grid kept nothing: a reader then builds it.
bool writeGroundChunk(const AWorldSegment& segment, DeflateWriter& stream);
// The rest of a STRI chunk whose owner word is kGroundChunkOwner (count = its string
// count). The samples go into the grids at once, for the chunks that follow;
// `stored` keeps the whole ground for restoreGround, or stays empty when the chunk
// comes from another ground build or other brushes and colours. False when the
// chunk is damaged (logged, naming the file).
bool readGroundChunk(AWorldSegment& segment, InflateReader& stream, uint32_t count, AStoredGround& stored);
// Before the first object chunk (or after the last chunk, in a file without one):
// the stored samples again and the stored decals, in place of the decoration build;
// each grid is marked built, so that one the objects paint keeps its state for the
// writer. The stored ground is the ground as built, so what objects paint as they
// are read goes on top of it. Once only.
void restoreGround(AWorldSegment& segment, AStoredGround& stored);

bool writeSpawnChunk(const AWorldSegment& segment, DeflateWriter& stream);
bool readSpawnChunk(AWorldSegment& segment, InflateReader& stream);
bool writeCellChunk(const AWorldSegment& segment, DeflateWriter& stream);
bool readCellChunk(AWorldSegment& segment, InflateReader& stream, AGroundSource ground = AGroundSource::kBuild);
// STRI with the area names, then LOCB.
bool writeAreaChunk(const AWorldSegment& segment, DeflateWriter& stream);
bool readAreaChunk(AWorldSegment& segment, const ASceneStringTable& strings, InflateReader& stream);
bool writeNamedPathChunk(const AWorldSegment& segment, DeflateWriter& stream);
bool readNamedPathChunk(AWorldSegment& segment, InflateReader& stream);
bool writePathCurveChunk(const AWorldSegment& segment, DeflateWriter& stream);
bool readPathCurveChunk(AWorldSegment& segment, InflateReader& stream, AGroundSource ground = AGroundSource::kBuild);
bool writeWindChunk(const AWorldSegment& segment, DeflateWriter& stream);
bool readWindChunk(AWorldSegment& segment, InflateReader& stream);

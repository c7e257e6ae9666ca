// The segment chunks of the scene cache (see segment_chunks.h).
#include "segment/segment_chunks.h"

#include "core/deflate_writer.h"
#include "core/hash.h"
#include "core/inflate_reader.h"
#include "core/log.h"
#include "render/image_set.h"
#include "segment/water_area.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool writeTag(DeflateWriter& stream, const char (&tag)[5])
{
    return stream.compressBuffer(tag, 4);
}

// Count and record size of a chunk with fixed records; false when the size is not
// the one the writers store or the count is beyond reason.
bool readCountAndSize(InflateReader& stream, uint32_t expectedSize, uint32_t& count, const char* chunk)
{
    uint32_t size = 0;
    if (!stream.readValue(count) || !stream.readValue(size))
        return false;
    if (size != expectedSize || count > kMaxChunkRecords) {
        logError("Damaged %s chunk: %u records of %u bytes\n", chunk, count, size);
        return false;
    }
    return true;
}

bool readCountAndReserved(InflateReader& stream, uint32_t& count, const char* chunk)
{
    uint32_t reserved1 = 0;
    uint32_t reserved2 = 0;
    if (!stream.readValue(count) || !stream.readValue(reserved1) || !stream.readValue(reserved2))
        return false;
    if (count > kMaxChunkRecords) {
        logError("Damaged %s chunk: %u entries\n", chunk, count);
        return false;
    }
    return true;
}

// The file a reader reads, for error lines.
const char* fileOf(const InflateReader& stream)
{
    return stream.sourceName().empty() ? "a scene cache" : stream.sourceName().c_str();
}

constexpr float kMinCellHeight = -32768.0f; // world units: the range of a ground sample
constexpr float kMaxCellHeight = 32767.0f;

bool isFiniteValue(float value)
{
    return std::isfinite(value);
}

// Positions from a cache lie in the scene: its cells' rectangle grown by one ground
// cell, because level positions are clamped into the room's rectangle, which the
// whole cells of the grid may fall short of by up to a cell. A value that is not a
// number, or one far outside, marks a damaged file: such values would reach the
// noise and the grid lookups with magnitudes they were never meant for.
bool isInScene(const AWorldSegment& segment, glm::vec2 p)
{
    const float margin = segment.m_cellSize;
    const glm::vec4& rect = segment.m_rect;
    return p.x >= rect.x - margin && p.x <= rect.z + margin && p.y >= rect.y - margin && p.y <= rect.w + margin;
}

// A cubic piece lies inside the hull of its four control points, so the piece lies
// in the scene when they do.
bool isPieceInScene(const AWorldSegment& segment, const ACubicCurve& piece)
{
    const glm::vec2 p1 = piece.d;
    const glm::vec2 p2 = piece.d + piece.c / 3.0f;
    const glm::vec2 p3 = piece.d + piece.b / 3.0f + piece.c * (2.0f / 3.0f);
    const glm::vec2 p4 = piece.a + piece.b + piece.c + piece.d;
    return isInScene(segment, p1) && isInScene(segment, p2) && isInScene(segment, p3) && isInScene(segment, p4);
}

} // namespace

// [SECTION] Built ground

uint32_t decorationInputsOf(const AWorldSegment& segment)
{
    uint32_t hash = kFnv1aOffsetBasis;
    const auto mix = [&hash](const void* bytes, size_t length) {
        const auto* byte = static_cast<const uint8_t*>(bytes);
        for (size_t i = 0; i < length; ++i)
            hash = (hash ^ byte[i]) * kFnv1aPrime;
    };
    for (int32_t view = 0; view < kColorViewCount; ++view) {
        const XKColorGrid& grid = segment.getColorView(static_cast<AGroundColorView>(view));
        const int32_t size[2] = {grid.width(), grid.height()};
        mix(size, sizeof(size));
        if (grid.isEmpty())
            continue;
        for (int32_t row = 0; row < grid.height(); ++row)
            mix(grid.pixels() + static_cast<size_t>(row) * static_cast<size_t>(grid.rowLength()),
                static_cast<size_t>(grid.width()) * sizeof(uint32_t));
    }
    for (int32_t set = 0; set < kBrushSetCount; ++set) {
        const XKImageSet* brushes = segment.getBrushSet(static_cast<AGroundBrushSet>(set));
        const int32_t count = brushes != nullptr ? brushes->getImageCount() : -1;
        mix(&count, sizeof(count));
    }
    return hash;
}

bool writeGroundChunk(const AWorldSegment& segment, DeflateWriter& stream)
{
    // The chunk holds the ground as built, never what the objects painted later (they
    // paint it again after the load); a grid changed since and without its built
    // state kept leaves the ground to be built.
    std::vector<std::string> states(segment.m_groundGrids.size());
    for (size_t i = 0; i < states.size(); ++i) {
        const AGroundGrid& grid = *segment.m_groundGrids[i];
        if (!grid.hasBuiltDecals() || !grid.appendStoredState(states[i]))
            return !stream.hasFailed();
    }
    if (states.empty())
        return !stream.hasFailed();
    writeTag(stream, "STRI");
    stream.writeValue(kGroundChunkOwner);
    stream.writeValue(static_cast<uint32_t>(segment.m_groundGrids.size() + 1));
    stream.writeValue(uint32_t{0});
    stream.writeValue(kGroundHeadBytes);
    stream.writeValue(kGroundBuildVersion);
    stream.writeValue(static_cast<uint32_t>(segment.m_gridWidth));
    stream.writeValue(static_cast<uint32_t>(segment.m_gridHeight));
    stream.writeValue(static_cast<uint32_t>(segment.m_gridResolution));
    stream.writeValue(decorationInputsOf(segment));
    // The decals are mostly random draws that deflate hardly shrinks, at a cost that
    // would pass the time of the build the chunk saves: they are stored as they are.
    stream.setLevel(0);
    for (const std::string& state : states)
        stream.writeString(state);
    stream.setLevel(kDeflateLevel);
    return !stream.hasFailed();
}

bool readGroundChunk(AWorldSegment& segment, InflateReader& stream, uint32_t count, AStoredGround& stored)
{
    stored.grids.clear();
    std::string bytes;
    if (count == 0 || !stream.readString(bytes))
        return false;
    if (bytes.size() != kGroundHeadBytes) {
        logError("Damaged ground chunk in %s: a head of %zu bytes\n", fileOf(stream), bytes.size());
        return false;
    }
    uint32_t head[kGroundHeadBytes / 4];
    std::memcpy(head, bytes.data(), sizeof(head));
    // Another build of the ground, or other brushes and colours, would show a ground
    // this game does not make: the strings are read past and the ground is built.
    const bool current = head[0] == kGroundBuildVersion && head[4] == decorationInputsOf(segment);
    if (current
        && (head[1] != static_cast<uint32_t>(segment.m_gridWidth)
            || head[2] != static_cast<uint32_t>(segment.m_gridHeight)
            || head[3] != static_cast<uint32_t>(segment.m_gridResolution)
            || count - 1 != segment.m_groundGrids.size())) {
        logError("Damaged ground chunk in %s: %u grids of %u x %u, %u samples a side, for a scene of %d x %d\n",
            fileOf(stream), count - 1, head[1], head[2], head[3], segment.m_gridWidth, segment.m_gridHeight);
        return false;
    }
    if (!current) {
        for (uint32_t i = 1; i < count; ++i) {
            if (!stream.readString(bytes))
                return false;
        }
        return true;
    }
    const float margin = segment.m_cellSize;
    const AGroundBounds bounds{segment.m_rect.x - margin, segment.m_rect.y - margin, segment.m_rect.z + margin,
        segment.m_rect.w + margin};
    std::vector<AGroundGridState> grids(segment.m_groundGrids.size());
    // One grid's bytes at a time: the parsed state is all a grid needs of them.
    for (size_t i = 0; i < grids.size(); ++i) {
        if (!stream.readString(bytes))
            return false;
        const char* why = "";
        if (!segment.m_groundGrids[i]->parseBuiltState(bytes, bounds, grids[i], why)) {
            logError("Damaged ground chunk in %s: %s\n", fileOf(stream), why);
            return false;
        }
    }
    for (size_t i = 0; i < grids.size(); ++i)
        segment.m_groundGrids[i]->restoreSamples(grids[i]);
    stored.grids = std::move(grids);
    return true;
}

void restoreGround(AWorldSegment& segment, AStoredGround& stored)
{
    if (stored.restored || stored.grids.size() != segment.m_groundGrids.size())
        return;
    for (size_t i = 0; i < stored.grids.size(); ++i) {
        AGroundGrid& grid = *segment.m_groundGrids[i];
        grid.restoreSamples(stored.grids[i]);
        grid.restoreDecals(stored.grids[i]);
        // The grid is now as the stored state describes it: the first paint keeps
        // that state for the writer, as after a build.
        grid.markBuilt();
    }
    stored.grids.clear();
    stored.restored = true;
}

// [SECTION] SPAW

bool writeSpawnChunk(const AWorldSegment& segment, DeflateWriter& stream)
{
    writeTag(stream, "SPAW");
    const uint32_t count = static_cast<uint32_t>(segment.m_startPoints.size() + segment.m_gatePoints.size());
    stream.writeValue(count);
    stream.writeValue(kSpawnRecordSize);
    for (const std::vector<ASpawnPoint>* list : {&segment.m_startPoints, &segment.m_gatePoints}) {
        for (const ASpawnPoint& point : *list) {
            stream.writeValue(point.x);
            stream.writeValue(point.y);
            stream.writeValue(point.kind);
        }
    }
    return !stream.hasFailed();
}

bool readSpawnChunk(AWorldSegment& segment, InflateReader& stream)
{
    uint32_t count = 0;
    if (!readCountAndSize(stream, kSpawnRecordSize, count, "SPAW"))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        ASpawnPoint point;
        if (!stream.readValue(point.x) || !stream.readValue(point.y) || !stream.readValue(point.kind))
            return false;
        if (!isInScene(segment, {point.x, point.y})) {
            logError("Damaged SPAW chunk in %s: a spawn point lies outside the scene\n", fileOf(stream));
            return false;
        }
        if (point.kind == kSpawnKindStart)
            segment.m_startPoints.push_back(point);
        else if (point.kind == kSpawnKindGate)
            segment.m_gatePoints.push_back(point);
    }
    return true;
}

// [SECTION] CELL

bool writeCellChunk(const AWorldSegment& segment, DeflateWriter& stream)
{
    writeTag(stream, "CELL");
    const AVoronoiGraph& graph = segment.m_voronoiGraph;
    stream.writeValue(static_cast<uint32_t>(graph.getCellCount()));
    stream.writeValue(kCellRecordSize);
    for (int32_t i = 0; i < graph.getCellCount(); ++i) {
        AVoronoiCellState state;
        graph.getCell(i).saveState(state);
        stream.compressBuffer(&state, sizeof(state));
    }
    return !stream.hasFailed();
}

bool readCellChunk(AWorldSegment& segment, InflateReader& stream, AGroundSource ground)
{
    uint32_t count = 0;
    if (!readCountAndSize(stream, kCellRecordSize, count, "CELL"))
        return false;
    std::vector<AVoronoiCellState> states;
    for (uint32_t i = 0; i < count; ++i) {
        AVoronoiCellState state;
        if (!stream.decompress(&state, sizeof(state))) {
            logError("Failed to setup voronoi cells during serializing!\n");
            logError("Crash and burn\n");
            return false;
        }
        // A height is a sample height (16 bits) once rasterised; beyond that range, or
        // not a number, it would overflow the ground's arithmetic.
        if (!(state.height >= kMinCellHeight && state.height <= kMaxCellHeight)) {
            logError("Damaged CELL chunk in %s: a cell height is not a number or beyond the ground's range\n",
                fileOf(stream));
            return false;
        }
        states.push_back(state);
    }
    std::vector<float> xs(count);
    std::vector<float> ys(count);
    for (uint32_t i = 0; i < count; ++i) {
        xs[i] = states[i].centreX;
        ys[i] = states[i].centreY;
    }
    const ABox rect{segment.m_rect.x, segment.m_rect.y, segment.m_rect.z, segment.m_rect.w};
    AVoronoiGraph& graph = segment.m_voronoiGraph;
    // A rebuild that does not give one cell per record cannot take the records.
    if (!graph.rebuildFromSites(rect, static_cast<int32_t>(count), xs.data(), ys.data())
        || graph.getCellCount() != static_cast<int32_t>(count)) {
        logError("Failed to setup voronoi cells during serializing!\n");
        logError("Damaged CELL chunk in %s: the stored cells cannot be built again\n", fileOf(stream));
        return false;
    }
    for (uint32_t i = 0; i < count; ++i)
        graph.getCell(static_cast<int32_t>(i)).restoreState(states[i]);
    // The water is built again from the cells' water flags: its levelling and
    // outlines are not stored, nor its depth kinds unless the file stores the ground
    // (whose samples hold them painted already). A second CELL chunk replaces the
    // areas of the first.
    segment.m_waterAreas.clear();
    for (const std::unique_ptr<AGroundGrid>& grid : segment.m_groundGrids)
        grid->m_waterDecals.clear();
    if (ground == AGroundSource::kBuild) {
        segment.updateCellEdgeFlags();
    } else {
        for (AVoronoiCell& cell : graph.getCells())
            cell.updateEdgeFlags();
    }
    buildWaterAreas(segment, segment.m_waterAreas,
        ground == AGroundSource::kStored ? AWaterKinds::kStored : AWaterKinds::kPaint);
    segment.splitCellsByBlocking();
    return true;
}

// [SECTION] STRI + LOCB

bool writeAreaChunk(const AWorldSegment& segment, DeflateWriter& stream)
{
    ASceneStringTable strings;
    std::vector<uint32_t> nameIndices;
    for (const auto& [name, area] : segment.m_namedAreas)
        nameIndices.push_back(strings.getIndex(name));
    if (!writeStringChunk(strings, 0, stream))
        return false;
    writeTag(stream, "LOCB");
    stream.writeValue(static_cast<uint32_t>(segment.m_namedAreas.size()));
    stream.writeValue(kAreaRecordSize);
    size_t i = 0;
    for (const auto& [name, area] : segment.m_namedAreas) {
        stream.writeValue(area.m_kind);
        stream.writeValue(area.m_centre.x);
        stream.writeValue(area.m_centre.y);
        stream.writeValue(area.m_halfWidth);
        stream.writeValue(area.m_halfHeight);
        stream.writeValue(area.m_height);
        stream.writeValue(area.m_areaValue);
        stream.writeValue(nameIndices[i++]);
    }
    return !stream.hasFailed();
}

bool readAreaChunk(AWorldSegment& segment, const ASceneStringTable& strings, InflateReader& stream)
{
    uint32_t count = 0;
    if (!readCountAndSize(stream, kAreaRecordSize, count, "LOCB"))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        ANamedArea area;
        uint32_t nameIndex = 0;
        if (!stream.readValue(area.m_kind) || !stream.readValue(area.m_centre.x) || !stream.readValue(area.m_centre.y)
            || !stream.readValue(area.m_halfWidth) || !stream.readValue(area.m_halfHeight)
            || !stream.readValue(area.m_height) || !stream.readValue(area.m_areaValue)
            || !stream.readValue(nameIndex))
            return false;
        if (!isInScene(segment, area.m_centre) || !isFiniteValue(area.m_halfWidth)
            || !isFiniteValue(area.m_halfHeight) || !isFiniteValue(area.m_height) || !isFiniteValue(area.m_areaValue)) {
            logError("Damaged LOCB chunk in %s: an area lies outside the scene or is not a number\n",
                fileOf(stream));
            return false;
        }
        const std::string* name = strings.getString(nameIndex);
        area.m_name = name != nullptr ? *name : std::string();
        segment.m_namedAreas.insert_or_assign(area.m_name, area);
    }
    return true;
}

// [SECTION] NPTH

bool writeNamedPathChunk(const AWorldSegment& segment, DeflateWriter& stream)
{
    writeTag(stream, "NPTH");
    stream.writeValue(static_cast<uint32_t>(segment.m_namedPaths.size()));
    stream.writeValue(uint32_t{0});
    stream.writeValue(uint32_t{0});
    for (const auto& [name, group] : segment.m_namedPaths) {
        stream.writeString(name);
        stream.writeValue(static_cast<uint32_t>(group->paths.size()));
        for (const ANamedPath& path : group->paths) {
            stream.writeString(path.fromName);
            stream.writeString(path.toName);
        }
    }
    return !stream.hasFailed();
}

bool readNamedPathChunk(AWorldSegment& segment, InflateReader& stream)
{
    uint32_t count = 0;
    if (!readCountAndReserved(stream, count, "NPTH"))
        return false;
    for (uint32_t g = 0; g < count; ++g) {
        std::string group;
        uint32_t paths = 0;
        if (!stream.readString(group) || !stream.readValue(paths))
            return false;
        if (paths > kMaxChunkRecords) {
            logError("Damaged NPTH chunk: %u paths in %s\n", paths, group.c_str());
            return false;
        }
        for (uint32_t p = 0; p < paths; ++p) {
            std::string from;
            std::string to;
            if (!stream.readString(from) || !stream.readString(to))
                return false;
            segment.addNamedPath(group, from, to);
        }
    }
    return true;
}

// [SECTION] VPTH

bool writePathCurveChunk(const AWorldSegment& segment, DeflateWriter& stream)
{
    writeTag(stream, "VPTH");
    stream.writeValue(static_cast<uint32_t>(segment.m_pathCurves.size()));
    stream.writeValue(kCurveSegmentSize);
    stream.writeValue(uint32_t{0});
    for (const std::unique_ptr<APathCurve>& curve : segment.m_pathCurves) {
        stream.writeValue(static_cast<uint32_t>(curve->size()));
        for (const ACubicCurve& cubic : *curve) {
            for (const glm::vec2& point : {cubic.a, cubic.b, cubic.c, cubic.d}) {
                stream.writeValue(point.x);
                stream.writeValue(point.y);
            }
        }
    }
    return !stream.hasFailed();
}

bool readPathCurveChunk(AWorldSegment& segment, InflateReader& stream, AGroundSource ground)
{
    uint32_t count = 0;
    if (!readCountAndReserved(stream, count, "VPTH"))
        return false;
    for (uint32_t c = 0; c < count; ++c) {
        uint32_t pieces = 0;
        if (!stream.readValue(pieces))
            return false;
        if (pieces > kMaxChunkRecords) {
            logError("Damaged VPTH chunk: %u curve pieces\n", pieces);
            return false;
        }
        auto curve = std::make_unique<APathCurve>();
        for (uint32_t i = 0; i < pieces; ++i) {
            ACubicCurve cubic;
            for (glm::vec2* point : {&cubic.a, &cubic.b, &cubic.c, &cubic.d}) {
                if (!stream.readValue(point->x) || !stream.readValue(point->y))
                    return false;
            }
            if (!isPieceInScene(segment, cubic)) {
                logError("Damaged VPTH chunk in %s: a curve lies outside the scene or is not a number\n",
                    fileOf(stream));
                return false;
            }
            curve->push_back(cubic);
        }
        if (ground == AGroundSource::kBuild)
            segment.stampPathCurve(*curve);
        segment.m_pathCurves.push_back(std::move(curve));
    }
    return true;
}

// [SECTION] WIND

bool writeWindChunk(const AWorldSegment& segment, DeflateWriter& stream)
{
    writeTag(stream, "WIND");
    stream.writeValue(static_cast<uint32_t>(segment.m_windEmitters.size()));
    stream.writeValue(kWindRecordSize);
    for (const std::unique_ptr<AWindEmitter>& emitter : segment.m_windEmitters) {
        // The description's angle already carries the room's mirroring.
        stream.compressBuffer(&emitter->m_desc, sizeof(emitter->m_desc));
    }
    return !stream.hasFailed();
}

bool readWindChunk(AWorldSegment& segment, InflateReader& stream)
{
    uint32_t count = 0;
    if (!readCountAndSize(stream, kWindRecordSize, count, "WIND"))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        AWindEmitterDesc desc;
        if (!stream.decompress(&desc, sizeof(desc)))
            return false;
        if (!isInScene(segment, {desc.centreX, desc.centreY}) || !isFiniteValue(desc.halfWidth)
            || !isFiniteValue(desc.halfHeight) || !isFiniteValue(desc.angle)) {
            logError("Damaged WIND chunk in %s: an emitter lies outside the scene or is not a number\n",
                fileOf(stream));
            return false;
        }
        segment.addWindEmitter({desc.centreX, desc.centreY}, {desc.halfWidth, desc.halfHeight}, desc.angle,
            desc.strength, desc.gustPattern, false);
    }
    return true;
}

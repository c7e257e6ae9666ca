// The scene cache file (see scene_cache.h).
#include "streaming/scene_cache.h"

#include "core/atomic_file.h"
#include "core/deflate_writer.h"
#include "core/file_origin.h"
#include "core/file_system.h"
#include "core/inflate_reader.h"
#include "core/log.h"
#include "core/paths.h"
#include "objects/data_name.h"
#include "render/image.h"
#include "segment/segment_chunks.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"
#include "streaming/serializer_registry.h"
#include "worldgen/world_generator.h"
#include "worldgen/world_types.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace {

// Exactly four bytes with no terminator; tagIs compares four bytes, so this array must never be
// read as a C string. A decompressed stream whose first four bytes differ is rejected before
// anything else is read.
constexpr char kMagic[4] = {'V', 'D', 'V', 'D'};
// Zone-level cache names: purgeSceneCache deletes zone + ".gen" and zone + ".map" along with the
// zone's scene caches.
constexpr const char* kZoneCacheExtension = ".gen";
constexpr const char* kMapCacheExtension = ".map";

// The injected writer. Null means writeFileAtomically. It is atomic so that a writer set through
// setSceneCacheFileWriter (release) is seen whole by serializeWS (acquire).
std::atomic<ASceneCacheFileWriter> g_fileWriter{nullptr};

// Used only to print an unexpected tag in log messages. memcpy takes the four bytes in host byte
// order without an aliasing or alignment problem.
int32_t tagAsNumber(const char (&tag)[4])
{
    int32_t value = 0;
    std::memcpy(&value, tag, sizeof(value));
    return value;
}

// Compares exactly four bytes, so expected must point at four or more bytes. The literal tags such
// as "STRI" do, and kMagic does as well.
bool tagIs(const char (&tag)[4], const char* expected)
{
    return std::memcmp(tag, expected, 4) == 0;
}

// The reserved bytes and padding keep their zero defaults. The booleans become 0 or 1 bytes.
// schemeIndex is the colour scheme's index in the STRI chunk written just before SCEN.
SceneCacheHeader makeHeader(const AWorldSegment& segment, uint32_t schemeIndex)
{
    SceneCacheHeader header;
    header.sceneId = static_cast<uint32_t>(segment.getId());
    header.gridWidth = static_cast<uint32_t>(segment.m_gridWidth);
    header.gridHeight = static_cast<uint32_t>(segment.m_gridHeight);
    header.cellSize = segment.m_cellSize;
    header.gridResolution = static_cast<uint32_t>(segment.m_gridResolution);
    header.voronoiDensity = segment.m_voronoiDensity;
    header.seed = segment.m_groundSeed;
    header.secondSeed = segment.m_secondGroundSeed;
    header.sceneFlags = segment.m_flags;
    header.sceneCm = segment.m_sceneCm;
    header.colorSchemeIndex = schemeIndex;
    header.swapXY = segment.m_swapXY ? 1 : 0;
    header.flipX = segment.m_flipX ? 1 : 0;
    header.flipY = segment.m_flipY ? 1 : 0;
    return header;
}

// The chunks after the header, in the writer's order.
bool writeBody(const AWorldSegment& segment, const ASerializerRegistry& registry, DeflateWriter& stream)
{
    // The && chain stops at the first chunk writer that fails, and the whole body then counts as
    // failed. The ground chunk comes first, so a reader has the stored ground before any object
    // chunk paints on it.
    return writeGroundChunk(segment, stream) && writeSpawnChunk(segment, stream) && writeLogicChunks(segment, stream)
        && writeCellChunk(segment, stream) && writeAreaChunk(segment, stream) && writeNamedPathChunk(segment, stream)
        && writePathCurveChunk(segment, stream) && writeObjectChunks(registry, segment.m_staticObjects, stream)
        && writeObjectChunks(registry, segment.m_dynamicObjects, stream)
        && writeObjectChunks(registry, segment.m_entrances, stream) && writeWindChunk(segment, stream);
}

// The chunk loop after the header. False when the file is damaged. `ground` takes
// a stored ground that fits this game; the cells and path curves then leave the
// samples to it.
bool readBody(AWorldSegment& segment, const ASerializerRegistry& registry, InflateReader& stream,
    AStoredGround& ground)
{
    // Shared by every chunk in the file. Each STRI chunk not owned by the ground replaces it, and
    // the later area and object chunks resolve their name indices against the latest one.
    ASceneStringTable strings;
    for (;;) {
        char tag[4];
        // A chunk may end only where a tag would start. isFinished tells a clean end of the zlib
        // stream from data cut off mid-file.
        if (!stream.decompress(tag, sizeof(tag)))
            return stream.isFinished(); // the data ended between chunks: a whole file
        bool read = false;
        // The owner word decides the table's use: kGroundChunkOwner sends the count to
        // readGroundChunk, and any other owner fills `strings`.
        uint32_t owner = 0;
        uint32_t count = 0;
        if (tagIs(tag, "STRI"))
            read = readStringChunkHead(stream, owner, count)
                && (owner == kGroundChunkOwner ? readGroundChunk(segment, stream, count, ground)
                                               : readStringChunkStrings(strings, stream, count));
        else if (tagIs(tag, "GOBL")) {
            // The objects paint on the ground as built (a pattern lights its nodes).
            if (ground.source() == AGroundSource::kStored)
                restoreGround(segment, ground);
            // An object chunk needs the string table that precedes it for its record names.
            read = readObjectChunk(registry, segment, strings, stream);
        }
        else if (tagIs(tag, "LOGI"))
            read = readLogicChunk(segment, stream);
        else if (tagIs(tag, "CELL"))
            read = readCellChunk(segment, stream, ground.source());
        else if (tagIs(tag, "SPAW"))
            read = readSpawnChunk(segment, stream);
        else if (tagIs(tag, "LOCB"))
            read = readAreaChunk(segment, strings, stream);
        else if (tagIs(tag, "NPTH"))
            read = readNamedPathChunk(segment, stream);
        else if (tagIs(tag, "VPTH"))
            read = readPathCurveChunk(segment, stream, ground.source());
        else if (tagIs(tag, "WIND"))
            read = readWindChunk(segment, stream);
        else {
            // Chunks carry no length that would allow skipping one, so an unknown tag stops the
            // read and the file is rejected.
            logError("Unknown header in deserializeWS()\n");
            return false;
        }
        // Both checks are needed: a chunk reader may return true while the inflate stream has
        // already failed underneath it.
        if (!read || stream.hasFailed())
            return false;
    }
}

// Sound header values: a grid the ground set-up accepts is checked there; here
// only what would make the rest meaningless.
bool isHeaderSound(const SceneCacheHeader& header)
{
    // NaN or infinite sizes and a negative density are refused here. A NaN would also pass any
    // later "<" or ">" comparison.
    return std::isfinite(header.cellSize) && std::isfinite(header.voronoiDensity) && header.voronoiDensity >= 0.0f;
}

} // namespace

// For zone "north" and scene "cave" the result is the temporary path + "cache/north_cave.srz".
std::string sceneCachePath(const std::string& zoneName, const std::string& sceneName)
{
    if (!isPlainWorldName(zoneName) || !isPlainWorldName(sceneName))
        return {};
    const std::string& temp = getTempPath();
    if (temp.empty())
        return {};
    return temp + kSceneCacheFolder + "/" + zoneName + "_" + sceneName + kSceneCacheExtension;
}

bool serializeWSToBytes(const AWorldSegment& segment, std::string& bytes, const ASerializerRegistry* registry)
{
    // A caller passing null (the default) uses the process-wide registry.
    const ASerializerRegistry& serializers = registry != nullptr ? *registry : ASerializerRegistry::get();
    std::ostringstream out(std::ios::binary);
    {
        // The inner scope ends the writer's life before `out` gives up its bytes.
        DeflateWriter stream(out, segment.m_zoneName + "_" + segment.m_sceneName);
        if (stream.hasFailed()) {
            logError("deflateInit failed while compressing.\n");
            return false;
        }
        stream.compressBuffer(kMagic, sizeof(kMagic));
        // A one-entry table of its own: the scheme name, written with owner word 0. A segment
        // without an image stores "", which maps to index 0, and any other name to index 1.
        ASceneStringTable schemeTable;
        const std::string scheme = segment.m_colorScheme.image != nullptr ? segment.m_colorScheme.image->m_name
                                                                          : std::string();
        const uint32_t schemeIndex = schemeTable.getIndex(scheme);
        writeStringChunk(schemeTable, 0, stream);
        stream.compressBuffer("SCEN", 4);
        const SceneCacheHeader header = makeHeader(segment, schemeIndex);
        stream.compressBuffer(&header, sizeof(header));
        // The magic, table and header writes are checked together here through the stream's
        // failure flag.
        if (stream.hasFailed() || !writeBody(segment, serializers, stream))
            return false;
        // Ends the compressed stream. Only after this are the bytes a whole file for the reader.
        stream.finish();
        if (stream.hasFailed()) {
            logError("Failed writing world scene data.\n");
            return false;
        }
    }
    // Moves the buffer out of the stream instead of copying it.
    bytes = std::move(out).str();
    return true;
}

bool serializeWS(const AWorldSegment& segment)
{
    const std::string path = sceneCachePath(segment.m_zoneName, segment.m_sceneName);
    if (path.empty()) {
        logError("Failed to open file for write: %s_%s \n", segment.m_zoneName.c_str(), segment.m_sceneName.c_str());
        return false;
    }
    std::string bytes;
    // The whole file is built in memory before the disk is touched, so a failure here leaves any
    // older cache untouched.
    if (!serializeWSToBytes(segment, bytes))
        return false;
    // The folder of the path itself: both come from one look-up of the temporary
    // folder, which has been checked.
    createDirectories(folderOf(path));
    // Read once, so a writer changed concurrently cannot be half-used for this one file.
    const ASceneCacheFileWriter injected = g_fileWriter.load(std::memory_order_acquire);
    const bool written = injected != nullptr ? injected(path, bytes) : writeFileAtomically(path, bytes);
    if (!written)
        logError("Failed writing world scene data.\n");
    return written;
}

AWorldSegment* deserializeWSFromBytes(std::string_view bytes, const std::string& zoneName,
    const std::string& sceneName, const std::string& definitionName, const std::string& sourceName,
    const ASerializerRegistry* registry)
{
    const ASerializerRegistry& serializers = registry != nullptr ? *registry : ASerializerRegistry::get();
    InflateReader stream(bytes, sourceName);
    if (stream.hasFailed())
        logError("inflateInit failed while decompressing.\n");
    char tag[4];
    // The order the writer used: magic, the STRI with the scheme name, SCEN with the header, then
    // the chunk loop.
    if (!stream.decompress(tag, sizeof(tag)) || !tagIs(tag, kMagic)) {
        logError("This is not what I want! %s\n", sourceName.c_str());
        return nullptr;
    }
    if (!stream.decompress(tag, sizeof(tag)) || !tagIs(tag, "STRI")) {
        logError("Expected kSTRINGSTART, got %d. Aborting.\n", tagAsNumber(tag));
        return nullptr;
    }
    ASceneStringTable firstTable;
    // Only the colour-scheme name is looked up in this first table. The body's chunks use their
    // own table in readBody.
    if (!readStringChunk(firstTable, stream))
        return nullptr;
    if (!stream.decompress(tag, sizeof(tag)) || !tagIs(tag, "SCEN")) {
        logError("Expected kSCENESTART, got %d. Aborting.\n", tagAsNumber(tag));
        return nullptr;
    }
    SceneCacheHeader header;
    // The header is read as the raw 64-byte struct, in the host's layout, just as
    // serializeWSToBytes wrote it.
    if (!stream.decompress(&header, sizeof(header)) || !isHeaderSound(header)) {
        logError("Failed reading scene header\n");
        return nullptr;
    }
    // Held in a unique_ptr so that every early return frees the half-built segment. Ownership goes
    // to the caller only at the release below.
    auto segment = std::make_unique<AWorldSegment>(static_cast<int32_t>(header.sceneId));
    segment->m_sceneName = sceneName;
    segment->m_zoneName = zoneName;
    segment->m_definitionName = definitionName;
    // setupGround checks the grid values that isHeaderSound left alone. A refusal rejects the
    // file.
    if (!segment->setupGround(static_cast<int32_t>(header.gridWidth), static_cast<int32_t>(header.gridHeight),
            header.cellSize, static_cast<int32_t>(header.gridResolution), header.voronoiDensity, header.seed,
            header.secondSeed, header.sceneFlags, header.sceneCm, false)) {
        logError("Failed reading world scene data. %s\n", sourceName.c_str());
        return nullptr;
    }
    segment->m_swapXY = header.swapXY != 0;
    segment->m_flipX = header.flipX != 0;
    segment->m_flipY = header.flipY != 0;
    // The index comes from the file; getString returns null for one past the table, and the
    // built-in colours are then used.
    const std::string* scheme = firstTable.getString(header.colorSchemeIndex);
    // The scheme path comes from the file: it must stay inside the data folder.
    if (scheme == nullptr || scheme->empty() || !isConfinedDataName(*scheme) || !segment->loadGroundColors(*scheme))
        segment->useBuiltInColors();
    // Stays unstored unless a ground-owned STRI chunk fills it during readBody.
    AStoredGround ground;
    if (!readBody(*segment, serializers, stream, ground)) {
        logError("Failed reading world scene data. %s\n", sourceName.c_str());
        return nullptr;
    }
    // A grid keeps its built state when the scene's objects first paint it, so that
    // the next cache of the scene stores the ground as built either way.
    if (ground.source() == AGroundSource::kStored)
        restoreGround(*segment, ground);
    else
        segment->buildAfterLoad();
    // The caller takes ownership of the new segment.
    return segment.release();
}

AWorldSegment* deserializeWS(const std::string& zoneName, const std::string& sceneName,
    const std::string& definitionName)
{
    // An unusable name or missing temporary folder counts as no cache, silently.
    const std::string path = sceneCachePath(zoneName, sceneName);
    if (path.empty())
        return nullptr;
    std::string bytes;
    // The read is capped at kMaxSceneCacheFileBytes (256 MiB), so a huge file is refused before it
    // is loaded.
    const XKBoundedRead read = readBoundedFile(path, kMaxSceneCacheFileBytes, bytes);
    if (read == XKBoundedRead::kMissing)
        return nullptr; // never cached: the ordinary case, no message
    // A copy of a save slot's cache is named as the slot's file.
    const std::string shown = shownFileName(path);
    if (read != XKBoundedRead::kRead) {
        // Only the too-large case adds a reason, built from errno and the cap.
        const std::string why =
            read == XKBoundedRead::kTooLarge ? " (" + describeRefusedFile(errno, kMaxSceneCacheFileBytes) + ")" : "";
        logError("Failed reading world scene data. %s%s\n", shown.c_str(), why.c_str());
        return nullptr;
    }
    return deserializeWSFromBytes(bytes, zoneName, sceneName, definitionName, shown);
}

// Example: zone "north", with a sibling zone folder "north_east". "north.gen", "north.map" and
// "north_cave.srz" are deleted, while "north_east_cave.srz" is kept. "north_.srz" is also kept,
// since the name must be longer than prefix + extension.
void purgeSceneCache(const std::string& zoneName, const std::string& worldFolder)
{
    const std::string& temp = getTempPath();
    if (temp.empty() || !isPlainWorldName(zoneName))
        return;
    // Zones whose names begin with this zone's name and "_" keep their caches,
    // although their file names begin the same way.
    std::vector<std::string> zones;
    // Only the zone names from this listing protect longer zones' caches. A file whose zone folder
    // is not listed is judged by the prefix alone.
    listDirectory(makeDataPath(worldFolder), zones);
    const std::string prefix = zoneName + "_";
    std::vector<std::string> longerZones;
    for (const std::string& zone : zones) {
        if (zone.size() > prefix.size() && zone.compare(0, prefix.size(), prefix) == 0)
            longerZones.push_back(zone + "_");
    }
    const std::string folder = temp + kSceneCacheFolder;
    std::vector<std::string> names;
    listDirectory(folder, names);
    const std::string extension = kSceneCacheExtension;
    const auto beginsWith = [](const std::string& name, const std::string& start) {
        return name.size() >= start.size() && name.compare(0, start.size(), start) == 0;
    };
    for (const std::string& name : names) {
        // The zone-level caches match by exact name; scene caches match by prefix and ".srz"
        // suffix.
        bool purge = name == zoneName + kZoneCacheExtension || name == zoneName + kMapCacheExtension;
        if (!purge && name.size() > prefix.size() + extension.size() && beginsWith(name, prefix)
            && name.compare(name.size() - extension.size(), extension.size(), extension) == 0) {
            purge = true;
            // Any longer zone whose prefix the name starts with cancels the purge.
            for (const std::string& longer : longerZones)
                purge = purge && !beginsWith(name, longer);
        }
        if (purge)
            removeFile(folder + "/" + name);
    }
}

void setSceneCacheFileWriter(ASceneCacheFileWriter writer)
{
    // Pairs with the acquire load in serializeWS. Storing null brings back writeFileAtomically.
    g_fileWriter.store(writer, std::memory_order_release);
}

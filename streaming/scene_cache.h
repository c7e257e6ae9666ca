// The scene cache file: one world segment's state as it was left, so that an
// unloaded scene comes back the same. The file "cache/" + zone + "_" + scene +
// ".srz" in the temporary folder is one zlib stream of chunks: "VDVD", a string
// table with the colour-scheme name, the 64-byte scene header, the built ground (a
// string table older readers replace unread, see segment_chunks.h), then the
// segment chunks, the logic objects and the object records. The file is built in memory and
// replaced atomically, so a failed or interrupted write leaves the old file whole.
// Only the loader thread writes, reads and purges these files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class AWorldSegment;
class ASerializerRegistry;

constexpr const char* kSceneCacheFolder = "cache";
constexpr const char* kSceneCacheExtension = ".srz";
constexpr uint32_t kSceneHeaderBytes = 64;
constexpr uint64_t kMaxSceneCacheFileBytes = 256u << 20; // bytes; a larger file is not a cache the game wrote

// The 64-byte body of the SCEN chunk.
struct SceneCacheHeader {
    uint32_t sceneId = 0;
    uint32_t gridWidth = 0;
    uint32_t gridHeight = 0;
    float cellSize = 0.0f;
    uint32_t gridResolution = 0;
    float voronoiDensity = 0.0f;
    uint32_t seed = 0;
    uint32_t secondSeed = 0;
    uint32_t sceneFlags = 0;
    int32_t sceneCm = 0;
    uint32_t colorSchemeIndex = 0;
    uint8_t reserved[16] = {};
    uint8_t swapXY = 0;
    uint8_t flipX = 0;
    uint8_t flipY = 0;
    uint8_t padding = 0; // carries nothing; written 0
};
static_assert(sizeof(SceneCacheHeader) == kSceneHeaderBytes, "the scene header is 64 bytes");

// temp folder + "cache/" + zone + "_" + scene + ".srz"; empty when there is no
// temporary folder or a name is not plain (no "/", "\\", "..", control characters),
// so that no name read from outside can lead elsewhere.
std::string sceneCachePath(const std::string& zoneName, const std::string& sceneName);

// The whole file's bytes for the segment (registry: the process's when null).
bool serializeWSToBytes(const AWorldSegment& segment, std::string& bytes, const ASerializerRegistry* registry = nullptr);
// Writes the segment's cache file atomically. False, logged, when the bytes cannot
// be made or the file cannot be written; an older file then stays as it was.
bool serializeWS(const AWorldSegment& segment);

// A new segment from a cache file's bytes, or null (logged, once) when they are not
// a whole, sound cache: the caller then builds the scene from its level file.
AWorldSegment* deserializeWSFromBytes(std::string_view bytes, const std::string& zoneName,
    const std::string& sceneName, const std::string& definitionName, const std::string& sourceName,
    const ASerializerRegistry* registry = nullptr);
// Reads the cache file of the scene; null without a message when there is none.
AWorldSegment* deserializeWS(const std::string& zoneName, const std::string& sceneName,
    const std::string& definitionName);

// Deletes the zone's caches: its ".gen" and ".map" files and the scene caches whose
// names begin with zone + "_" and end in ".srz". Zones whose names begin with this
// one and "_" keep theirs.
// worldFolder holds the zone folders (the data set's unless a test says otherwise).
void purgeSceneCache(const std::string& zoneName, const std::string& worldFolder = "data/world/");

// How the cache file reaches the disk; writeFileAtomically unless a test injects a
// writer that fails. Null restores the default.
using ASceneCacheFileWriter = bool (*)(const std::string& path, std::string_view bytes);
void setSceneCacheFileWriter(ASceneCacheFileWriter writer);

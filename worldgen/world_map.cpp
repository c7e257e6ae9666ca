// The world map (see world_map.h): its scene records (AMapScene), the map's data and
// reset, and its ".map" cache file. The layout, the update, the pointer and the
// drawing live in world_map_layout.cpp, world_map_update.cpp, world_map_pointer.cpp
// and world_map_render.cpp.
#include "worldgen/world_map.h"

#include "core/atomic_file.h"
#include "core/deflate_writer.h"
#include "core/file_origin.h"
#include "core/file_system.h"
#include "core/inflate_reader.h"
#include "core/log.h"
#include "core/paths.h"
#include "objects/game_object.h"
#include "render/image_set.h"
#include "render/resource_mgr.h"
#include "segment/camera_controller.h"
#include "segment/world_segment.h"
#include "worldgen/world_generator.h"
#include "worldgen/world_map_helpers.h"
#include "worldgen/world_zone.h"

#include <algorithm>
#include <cstring>
#include <sstream>

// Edges and markers are written and read as raw bytes, so each struct's size is its record size in
// the file, and changing a field changes the format.
static_assert(sizeof(AMapCellEdge) == kMapEdgeRecordSize, "an edge is its file record");
static_assert(sizeof(AMapMarker) == kMapMarkerRecordSize, "a marker is its file record");

using namespace worldmap;

// [SECTION] Helpers

namespace {

constexpr const char* kMapCacheFolder = "cache";
constexpr const char* kMapCacheExtension = ".map";
// One budget per file is shared by every count read from it, so damaged counts cannot together
// claim more elements than this total.
constexpr uint32_t kMaxMapElements = 2000000; // cells, edges, links, markers and secrets of one file

// setMapCamera stores with release and init loads with acquire, so a zone initialised on another
// thread sees the camera once it is set. A zone initialised before that keeps null.
std::atomic<XKCamera*> s_mapCamera{nullptr}; // set once by the engine, read by zones on any thread

// Reads one record of recordSize bytes into a record of destSize bytes: the first
// bytes are filled, the rest keep the new-record values, the excess is skipped.
bool readRecord(InflateReader& reader, void* destination, size_t destSize, uint32_t recordSize)
{
    // Callers reject record sizes above kMaxMapRecordSize, so the buffer always holds the record.
    // Example, if an edge struct were 16 bytes: a 12-byte record fills the first 12 and leaves 4
    // at their defaults, and a 20-byte record has its last 4 bytes dropped.
    unsigned char bytes[kMaxMapRecordSize];
    if (!reader.decompress(bytes, recordSize))
        return false;
    std::memcpy(destination, bytes, std::min<size_t>(destSize, recordSize));
    return true;
}

// Reads a count and checks it against its bound and the file's element budget.
bool readCount(InflateReader& reader, uint32_t& count, uint32_t bound, uint32_t& budget)
{
    if (!reader.readValue(count))
        return false;
    // A count passes only when it is within both its own kind's bound and what is left of the
    // file's budget.
    if (count > bound || count > budget)
        return false;
    // Example: if the first scene's cells take 1,500,000 of the 2,000,000, every later count in
    // the file must fit in the remaining 500,000.
    budget -= count;
    return true;
}

bool expectTag(InflateReader& reader, const char* tag)
{
    std::string text;
    return reader.readString(text) && text == tag;
}

} // namespace

// Null is ignored. An object held by a segment is handed back to that segment; a free object is
// deleted when release() answers true.
void worldmap::releaseHeldObject(AGameObject* object)
{
    if (object == nullptr)
        return;
    if (AWorldSegment* segment = object->getSegment())
        segment->releaseObject(object);
    else if (object->release())
        delete object;
}

// The ranges are inclusive, and the last one relies on the order of the kind constants from
// kMapKindGate to kMapKindOneWaySlope.
bool isPlacedMarkerKind(uint16_t kind)
{
    return (kind >= 111 && kind <= 114) || kind == kMapKindStoryteller || (kind >= 2049 && kind <= 2051) ||
        kind == kMapKindComplexPattern || kind == kMapKindPattern || kind == kMapKindPoint || kind == kMapKindLine ||
        (kind >= kMapKindGate && kind <= kMapKindOneWaySlope);
}

// [SECTION] Records

AMapScene::AMapScene(int32_t index, const std::string& name, int32_t flags)
    : m_name(name)
    , m_index(index)
    , m_flags(flags)
{
}

// The bounds are relative to the scene's position: x and z are shifted by position.x, y and w by
// position.y. Example: bounds -2,-1,2,1 at position 10,5 give 8,4,12,6.
glm::vec4 AMapScene::getMapBox() const
{
    return {m_bounds.x + m_position.x, m_bounds.y + m_position.y, m_bounds.z + m_position.x,
        m_bounds.w + m_position.y};
}

// The field order is the file format and must match readSceneRecord. The two flags are stored as
// 32-bit values. Single writes are not tested; the writer's failed state is read once at the end.
bool AMapScene::serialize(DeflateWriter& writer) const
{
    writer.writeString("scene");
    writer.writeString(m_name);
    writer.writeValue(m_index);
    writer.writeValue(m_gridX);
    writer.writeValue(m_gridY);
    writer.writeValue(m_nodeType);
    writer.writeValue(m_flags);
    for (int i = 0; i < 4; ++i)
        writer.writeValue(m_bounds[i]);
    writer.writeValue(m_position.x);
    writer.writeValue(m_position.y);
    writer.writeValue(static_cast<uint32_t>(m_visited ? 1 : 0));
    writer.writeValue(static_cast<uint32_t>(m_fixed ? 1 : 0));

    writer.writeString("cells");
    writer.writeValue(static_cast<uint32_t>(m_cells.size()));
    // The edge record size is written once per scene, so a reader with a differently sized edge
    // struct can still step through the records with readRecord.
    writer.writeValue(kMapEdgeRecordSize);
    for (const AMapCell& cell : m_cells) {
        writer.writeValue(cell.id);
        writer.writeValue(cell.x);
        writer.writeValue(cell.y);
        writer.writeValue(cell.height);
        writer.writeValue(cell.flags);
        writer.writeValue(static_cast<uint32_t>(cell.edges.size()));
        if (!cell.edges.empty())
            writer.compressBuffer(cell.edges.data(), cell.edges.size() * sizeof(AMapCellEdge));
    }

    writer.writeString("connections");
    writer.writeValue(static_cast<uint32_t>(m_connections.size()));
    for (const AMapConnection& c : m_connections) {
        writer.writeString(c.name);
        writer.writeValue(c.x);
        writer.writeValue(c.y);
        writer.writeValue(c.dx);
        writer.writeValue(c.dy);
        writer.writeValue(c.targetScene);
        writer.writeValue(c.targetConnection);
        writer.writeValue(c.seed);
        writer.writeValue(c.entranceSeen);
    }

    writer.writeString("objects");
    writer.writeValue(static_cast<uint32_t>(m_markers.size()));
    writer.writeValue(kMapMarkerRecordSize);
    if (!m_markers.empty())
        writer.compressBuffer(m_markers.data(), m_markers.size() * sizeof(AMapMarker));

    writer.writeString("secrets");
    writer.writeValue(static_cast<uint32_t>(m_secrets.size()));
    for (const AMapSecret& s : m_secrets) {
        writer.writeString(s.name);
        writer.writeValue(s.x);
        writer.writeValue(s.y);
        writer.writeValue(s.kind);
        writer.writeValue(s.revealed);
        writer.writeValue(s.found);
    }
    return !writer.hasFailed();
}

namespace {

// One scene record within the element budget of its file.
bool readSceneRecord(AMapScene& scene, InflateReader& reader, uint32_t& budget)
{
    // The scene is appended to, not cleared, so it should be fresh. Its header fields are read
    // without tests and checked together by the hasFailed test below.
    if (!expectTag(reader, "scene"))
        return false;
    reader.readString(scene.m_name);
    reader.readValue(scene.m_index);
    reader.readValue(scene.m_gridX);
    reader.readValue(scene.m_gridY);
    reader.readValue(scene.m_nodeType);
    reader.readValue(scene.m_flags);
    for (int i = 0; i < 4; ++i)
        reader.readValue(scene.m_bounds[i]);
    reader.readValue(scene.m_position.x);
    reader.readValue(scene.m_position.y);
    // Velocity is not stored in the file, so every read scene starts at rest.
    scene.m_velocity = glm::vec2(0.0f);
    uint32_t visited = 0;
    uint32_t fixed = 0;
    reader.readValue(visited);
    reader.readValue(fixed);
    scene.m_visited = visited != 0;
    scene.m_fixed = fixed != 0;
    if (reader.hasFailed())
        return false;

    if (!expectTag(reader, "cells"))
        return false;
    uint32_t cellCount = 0;
    uint32_t edgeSize = 0;
    // The size bound matches the buffer that readRecord uses.
    if (!readCount(reader, cellCount, kMaxMapCells, budget) || !reader.readValue(edgeSize) ||
        edgeSize > kMaxMapRecordSize)
        return false;
    // Elements grow as their bytes arrive, so a damaged count claims no memory that
    // the file does not back.
    for (uint32_t i = 0; i < cellCount; ++i) {
        AMapCell cell;
        uint32_t edgeCount = 0;
        reader.readValue(cell.id);
        reader.readValue(cell.x);
        reader.readValue(cell.y);
        reader.readValue(cell.height);
        reader.readValue(cell.flags);
        if (!readCount(reader, edgeCount, kMaxMapCellEdges, budget))
            return false;
        // edgeCount has already passed its bound and the budget, so this allocation is limited.
        cell.edges.resize(edgeCount);
        for (AMapCellEdge& edge : cell.edges) {
            if (!readRecord(reader, &edge, sizeof(edge), edgeSize))
                return false;
        }
        // Maps the cell's id to its position in m_cells; a repeated id points to the later cell.
        scene.m_cellIndex[cell.id] = static_cast<int32_t>(scene.m_cells.size());
        scene.m_cells.push_back(std::move(cell));
    }

    if (!expectTag(reader, "connections"))
        return false;
    uint32_t connectionCount = 0;
    if (!readCount(reader, connectionCount, kMaxMapConnections, budget))
        return false;
    for (uint32_t i = 0; i < connectionCount; ++i) {
        AMapConnection c;
        reader.readString(c.name);
        reader.readValue(c.x);
        reader.readValue(c.y);
        reader.readValue(c.dx);
        reader.readValue(c.dy);
        reader.readValue(c.targetScene);
        reader.readValue(c.targetConnection);
        reader.readValue(c.seed);
        // Only the last field's read is tested here; failures of earlier fields are left to the
        // final hasFailed test.
        if (!reader.readValue(c.entranceSeen))
            return false;
        scene.m_connections.push_back(std::move(c));
    }

    if (!expectTag(reader, "objects"))
        return false;
    uint32_t markerCount = 0;
    uint32_t markerSize = 0;
    if (!readCount(reader, markerCount, kMaxMapMarkers, budget) || !reader.readValue(markerSize) ||
        markerSize > kMaxMapRecordSize)
        return false;
    for (uint32_t i = 0; i < markerCount; ++i) {
        AMapMarker marker;
        if (!readRecord(reader, &marker, sizeof(marker), markerSize))
            return false;
        scene.m_markers.push_back(marker);
    }

    if (!expectTag(reader, "secrets"))
        return false;
    uint32_t secretCount = 0;
    if (!readCount(reader, secretCount, kMaxMapSecrets, budget))
        return false;
    for (uint32_t i = 0; i < secretCount; ++i) {
        AMapSecret s;
        reader.readString(s.name);
        reader.readValue(s.x);
        reader.readValue(s.y);
        reader.readValue(s.kind);
        reader.readValue(s.revealed);
        if (!reader.readValue(s.found))
            return false;
        scene.m_secrets.push_back(std::move(s));
    }
    return !reader.hasFailed();
}

} // namespace

bool AMapScene::deserialize(InflateReader& reader)
{
    // A single scene read on its own gets the whole file budget.
    uint32_t budget = kMaxMapElements;
    return readSceneRecord(*this, reader, budget);
}

// Drops the drawn outline and the markers but keeps the connections and the secrets themselves,
// marking every secret as neither revealed nor found.
void AMapScene::clearOutline()
{
    m_cells.clear();
    m_cellIndex.clear();
    m_markers.clear();
    for (AMapSecret& secret : m_secrets) {
        secret.revealed = 0;
        secret.found = 0;
    }
}

// A linear search in which the first connection of that name wins; the answer is -1 when none
// matches.
int32_t AMapScene::findConnection(const std::string& name) const
{
    for (size_t i = 0; i < m_connections.size(); ++i) {
        if (m_connections[i].name == name)
            return static_cast<int32_t>(i);
    }
    return -1;
}

AMapConnection* AMapScene::getConnection(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(m_connections.size()))
        return nullptr;
    return &m_connections[static_cast<size_t>(index)];
}

const AMapConnection* AMapScene::getConnection(int32_t index) const
{
    return const_cast<AMapScene*>(this)->getConnection(index);
}

// Each new connection gets its own seed from randomUInt32, not from a generator's sequence. The
// answer is the new connection's index.
int32_t AMapScene::addConnection(const std::string& name, glm::vec2 point, glm::vec2 direction, int32_t targetScene,
    int32_t targetConnection)
{
    AMapConnection c;
    c.seed = randomUInt32();
    c.name = name;
    c.x = point.x;
    c.y = point.y;
    c.dx = direction.x;
    c.dy = direction.y;
    c.targetScene = targetScene;
    c.targetConnection = targetConnection;
    m_connections.push_back(std::move(c));
    return static_cast<int32_t>(m_connections.size()) - 1;
}

// An existing connection keeps its targets and seed, and only its point and direction change. A
// new one starts with targets of -1.
int32_t AMapScene::setConnection(const std::string& name, glm::vec2 point, glm::vec2 direction)
{
    const int32_t index = findConnection(name);
    if (index < 0)
        return addConnection(name, point, direction, -1, -1);
    AMapConnection& c = m_connections[static_cast<size_t>(index)];
    c.x = point.x;
    c.y = point.y;
    c.dx = direction.x;
    c.dy = direction.y;
    return index;
}

int32_t AMapScene::setLinkedConnection(const std::string& name, glm::vec2 point, glm::vec2 direction,
    int32_t targetScene, int32_t targetConnection)
{
    const int32_t index = setConnection(name, point, direction);
    AMapConnection& c = m_connections[static_cast<size_t>(index)];
    c.targetScene = targetScene;
    c.targetConnection = targetConnection;
    return index;
}

// Answers the count of connections, not the index. An index out of range changes nothing.
int32_t AMapScene::setConnectionTarget(int32_t index, int32_t targetScene, int32_t targetConnection)
{
    if (AMapConnection* c = getConnection(index)) {
        c->targetScene = targetScene;
        c->targetConnection = targetConnection;
    }
    return static_cast<int32_t>(m_connections.size());
}

// Secrets are keyed by name, and an existing one keeps its revealed and found state.
void AMapScene::setSecret(glm::vec2 point, uint16_t kind, const std::string& name)
{
    for (AMapSecret& secret : m_secrets) {
        if (secret.name == name) {
            secret.x = point.x;
            secret.y = point.y;
            secret.kind = kind;
            return;
        }
    }
    AMapSecret secret;
    secret.x = point.x;
    secret.y = point.y;
    secret.kind = kind;
    secret.name = name;
    m_secrets.push_back(std::move(secret));
}

// Null entries are skipped, and each object's type id serves as its secret's kind.
void AMapScene::setSecretsFromObjects(const std::vector<AGameObject*>& objects)
{
    for (AGameObject* object : objects) {
        if (object != nullptr)
            setSecret({object->m_position.x, object->m_position.y}, object->m_typeId, object->getName());
    }
}

// True when some secret is revealed but not yet found.
bool AMapScene::hasRevealedSecret() const
{
    return std::any_of(m_secrets.begin(), m_secrets.end(),
        [](const AMapSecret& s) { return s.revealed != 0 && s.found == 0; });
}

// Also true for a scene with no storytellers.
bool AMapScene::allStorytellersFound() const
{
    return std::none_of(m_secrets.begin(), m_secrets.end(),
        [](const AMapSecret& s) { return s.kind == kMapKindStoryteller && s.found == 0; });
}

void AMapScene::setGridPosition(int32_t column, int32_t row, int32_t nodeType)
{
    m_gridX = column;
    m_gridY = row;
    m_nodeType = nodeType;
}

// [SECTION] Map data

AWorldMap::AWorldMap() = default;

AWorldMap::~AWorldMap()
{
    reset();
    for (AGameObject* object : m_foundQueue)
        releaseHeldObject(object);
    for (AGameObject* object : m_markerQueue)
        releaseHeldObject(object);
    m_cameraController.reset();
    if (m_pointerObject != nullptr && m_pointerObject->release())
        delete m_pointerObject;
    m_pointerObject = nullptr;
    if (m_icons != nullptr)
        m_icons->release();
    if (m_areas != nullptr)
        m_areas->release();
    if (XKResourceMgr* resources = XKResourceMgr::instance()) {
        // Each list's non-null animations are collected and released in one call, and only while a
        // resource manager exists.
        for (std::vector<XKImageAnimation*>* list :
            {&m_lines, &m_shadeLines, &m_dashLines, &m_patternLines, &m_particleLines}) {
            std::vector<XKImageAnimation*> held;
            for (XKImageAnimation* animation : *list) {
                if (animation != nullptr)
                    held.push_back(animation);
            }
            resources->releaseAnimations(held);
        }
    }
}

void AWorldMap::setMapCamera(XKCamera* camera)
{
    s_mapCamera.store(camera, std::memory_order_release);
}

void AWorldMap::init(AWorldZone* zone)
{
    m_zone = zone;
    // The camera is read on every init, so setMapCamera must run before the zones are initialised.
    m_camera = s_mapCamera.load(std::memory_order_acquire);
    // The pointer object is made once and kept across later inits; the destructor balances this
    // retain with its release.
    if (m_pointerObject == nullptr) {
        m_pointerObject = new AGameObject();
        m_pointerObject->retain();
        m_pointerObject->m_aabbRadius = 1.0f;
        m_pointerObject->setPosition(glm::vec3(0.0f));
    }
    // Every init empties the particles and sets their capacity.
    m_particles.reset(kMapParticleCount);
}

// Builds the controller on first use and answers false while no camera is known. The start zoom is
// applied at that point, and the camera then follows the pointer object.
bool AWorldMap::ensureCameraController()
{
    if (m_cameraController != nullptr)
        return true;
    if (m_camera == nullptr)
        return false;
    m_cameraController = std::make_unique<XKMapCameraController>();
    m_cameraController->attachCamera(m_camera);
    m_zoom = kMapStartZoom;
    m_cameraController->setTopDownDistance(kMapStartZoom);
    m_cameraController->updateProjection();
    m_cameraController->setTarget(m_pointerObject);
    return true;
}

// The current, previous and pointer scene pointers are cleared along with m_scenes because they
// point into the records destroyed here. The changed-node list is cleared under m_changeLock, the
// lock that guards it.
void AWorldMap::reset()
{
    m_currentSegment = nullptr;
    m_currentScene = nullptr;
    m_previousScene = nullptr;
    m_scenes.clear();
    m_sceneIndex.clear();
    m_rebuildTimer = 0.0f;
    m_openTime = 0.0f;
    m_panVelocity = glm::vec2(0.0f);
    m_exitPoint = glm::vec2(0.0f);
    m_exitConnection = -1;
    m_zoom = kMapStartZoom;
    m_zoomedOut = false;
    m_outerView = false;
    m_pointerActive = false;
    m_pointerArrived = false;
    m_pointerScene = nullptr;
    m_pointerSecret = -1;
    m_recentre = false;
    {
        std::lock_guard<std::mutex> lock(m_changeLock);
        m_changedNodes.clear();
        m_scenesChanged.store(false, std::memory_order_release);
    }
    // Particles are emptied only once init has given them a capacity.
    if (m_particles.getCapacity() > 0)
        m_particles.reset(m_particles.getCapacity());
}

// Finds the record or creates it. A new record's index is its place in m_scenes, and flags are
// used only when the record is created.
AMapScene* AWorldMap::getMapScene(const std::string& name, int32_t flags)
{
    if (AMapScene* found = findMapScene(name))
        return found;
    const int32_t index = static_cast<int32_t>(m_scenes.size());
    m_scenes.push_back(std::make_unique<AMapScene>(index, name, flags));
    m_sceneIndex[name] = index;
    return m_scenes.back().get();
}

AMapScene* AWorldMap::findMapScene(const std::string& name)
{
    const auto it = m_sceneIndex.find(name);
    return it != m_sceneIndex.end() ? getMapSceneByIndex(it->second) : nullptr;
}

AMapScene* AWorldMap::getMapSceneByIndex(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(m_scenes.size()))
        return nullptr;
    return m_scenes[static_cast<size_t>(index)].get();
}

AMapScene* AWorldMap::getMapSceneFor(const AWorldSegment* segment)
{
    if (segment == nullptr)
        return nullptr;
    // Creates the record when the segment's scene has none yet.
    return getMapScene(segment->m_sceneName, static_cast<int32_t>(segment->m_flags));
}

void AWorldMap::clearSceneRecord(const AWorldSegment* segment)
{
    if (segment == nullptr)
        return;
    // Unlike getMapSceneFor, this never creates a record.
    if (AMapScene* record = findMapScene(segment->m_sceneName))
        record->clearOutline();
}

// [SECTION] Cache

std::string AWorldMap::getCachePath() const
{
    // An empty answer means no cache, and serializeMap and deserializeMap then fail. That happens
    // with no zone, a zone name that is not plain, or no temp folder. Otherwise the path is the
    // temp folder, "cache/", the zone name and ".map".
    if (m_zone == nullptr || !isPlainWorldName(m_zone->m_name))
        return std::string();
    const std::string& temp = getTempPath();
    if (temp.empty())
        return std::string();
    return temp + kMapCacheFolder + "/" + m_zone->m_name + kMapCacheExtension;
}

bool AWorldMap::serializeToBytes(std::string& bytes) const
{
    std::ostringstream stream(std::ios::binary);
    const std::string zoneName = m_zone != nullptr ? m_zone->m_name : std::string();
    {
        DeflateWriter writer(stream, zoneName + kMapCacheExtension);
        if (writer.hasFailed()) {
            logError("deflateInit failed while compressing.\n");
            return false;
        }
        writer.writeValue(kMapCacheVersion);
        writer.writeString("header");
        writer.writeString(zoneName);
        for (int i = 0; i < 4; ++i)
            writer.writeValue(m_bounds[i]);
        writer.writeString("scenes");
        writer.writeValue(static_cast<uint32_t>(m_scenes.size()));
        // The scene count is already written. A scene that fails stops the loop, and the writer's
        // failed state then rejects the output.
        for (const std::unique_ptr<AMapScene>& scene : m_scenes) {
            if (!scene->serialize(writer))
                break;
        }
        writer.finish();
        if (writer.hasFailed())
            return false;
    }
    if (!stream.good())
        return false;
    bytes = stream.str();
    return true;
}

bool AWorldMap::serializeMap()
{
    const std::string path = getCachePath();
    if (path.empty()) {
        logError("Failed to open file for write: %s \n",
            ((m_zone != nullptr ? m_zone->m_name : std::string()) + kMapCacheExtension).c_str());
        return false;
    }
    if (!createDirectories(getFolder(path)))
        return false;
    // All bytes are built in memory first and handed to writeFileAtomically in one call, so
    // nothing is written when serialising fails.
    std::string bytes;
    if (!serializeToBytes(bytes))
        return false;
    if (!writeFileAtomically(path, bytes)) {
        logError("Failed to open file for write: %s \n", path.c_str());
        return false;
    }
    return true;
}

bool AWorldMap::serializeMapLocked()
{
    // serializeMap under m_recordLock.
    std::lock_guard<std::mutex> lock(m_recordLock);
    return serializeMap();
}

bool AWorldMap::deserializeMap()
{
    if (m_zone == nullptr) {
        logError("World Zone not set in AWorldMap::deserializeMap(). \n");
        return false;
    }
    // The map is reset before anything is read, so every failure leaves it empty.
    reset();
    const std::string path = getCachePath();
    if (path.empty())
        return false;
    std::string bytes;
    const XKBoundedRead read = readBoundedFile(path, kMaxMapCacheFileBytes, bytes);
    // A copy of a save slot's cache is named as the slot's file.
    const std::string shown = shownFileName(path);
    if (read == XKBoundedRead::kTooLarge) {
        logError("Map cache %s is damaged, the map starts empty: not a file of at most %u bytes\n", shown.c_str(),
            static_cast<unsigned>(kMaxMapCacheFileBytes));
    }
    // Only an oversized file is logged; any other read result that is not kRead fails quietly.
    if (read != XKBoundedRead::kRead)
        return false;
    return deserializeFromBytes(bytes, shown);
}

bool AWorldMap::deserializeFromBytes(const std::string& bytes, const std::string& sourceName)
{
    reset();
    std::istringstream stream(bytes, std::ios::binary);
    InflateReader reader(stream, sourceName);
    if (reader.hasFailed()) {
        logError("inflateInit failed while decompressing.\n");
        return false;
    }
    uint32_t version = 0;
    if (!reader.readValue(version)) {
        logError("Map cache %s is damaged, the map starts empty\n", sourceName.c_str());
        return false;
    }
    if (version != kMapCacheVersion) {
        logError("This is not what I want, iSaveVersion==%d %s\n", static_cast<int>(version), sourceName.c_str());
        return false;
    }
    if (!expectTag(reader, "header")) {
        logError("Expected header %s\n", sourceName.c_str());
        return false;
    }
    std::string zoneName;
    reader.readString(zoneName);
    // A zone name that differs is logged but does not stop the load.
    if (!reader.hasFailed() && (m_zone == nullptr || zoneName != m_zone->m_name))
        logError("world zone name mismatch!\n");
    glm::vec4 bounds{0.0f};
    for (int i = 0; i < 4; ++i)
        reader.readValue(bounds[i]);
    if (reader.hasFailed()) {
        logError("Map cache %s is damaged, the map starts empty\n", sourceName.c_str());
        return false;
    }
    if (!expectTag(reader, "scenes")) {
        logError("Expected scenes %s\n", sourceName.c_str());
        return false;
    }
    uint32_t count = 0;
    uint32_t budget = kMaxMapElements;
    // The scene count has its own bound and draws on the same budget as every count inside the
    // scenes.
    if (!readCount(reader, count, kMaxMapScenes, budget)) {
        logError("Map cache %s is damaged, the map starts empty\n", sourceName.c_str());
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        auto scene = std::make_unique<AMapScene>();
        if (!readSceneRecord(*scene, reader, budget)) {
            // The scenes read so far are dropped, so a damaged file never yields part of a map.
            reset();
            logError("Map cache %s is damaged, the map starts empty\n", sourceName.c_str());
            return false;
        }
        // The record's index is its place in the file, whatever the file says.
        scene->m_index = static_cast<int32_t>(i);
        m_sceneIndex[scene->m_name] = static_cast<int32_t>(i);
        m_scenes.push_back(std::move(scene));
    }
    if (reader.hasFailed()) {
        reset();
        return false;
    }
    // The bounds are taken only after every scene is read. reset does not touch them, so a failed
    // load keeps the earlier bounds.
    m_bounds = bounds;
    return true;
}

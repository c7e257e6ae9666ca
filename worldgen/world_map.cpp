// The world map (see world_map.h).
//
// [SECTION] index: helpers, records (AMapScene), map data and reset, cache, layout
// and scene changes, update, outlines and markers, pointer, rendering.
#include "worldgen/world_map.h"

#include "core/atomic_file.h"
#include "core/color.h"
#include "core/deflate_writer.h"
#include "core/file_system.h"
#include "core/geometry_2d.h"
#include "core/hash.h"
#include "core/inflate_reader.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/window_size.h"
#include "gameflow/achievements.h"
#include "gameflow/audio_mgr.h"
#include "objects/avatar.h"
#include "objects/entrance.h"
#include "objects/game_object.h"
#include "objects/one_way_slope.h"
#include "objects/voronoi_graph.h"
#include "platform/input_state.h"
#include "render/camera.h"
#include "render/image.h"
#include "render/image_animation.h"
#include "render/image_layer.h"
#include "render/image_set.h"
#include "render/resource_mgr.h"
#include "render/sprite_batch.h"
#include "render/vertex_buffer.h"
#include "scenery/sub_entrance.h"
#include "segment/camera_controller.h"
#include "segment/room_info.h"
#include "segment/world_segment.h"
#include "streaming/save_slot_manager.h"
#include "worldgen/world_generator.h"
#include "worldgen/world_grid_node.h"
#include "worldgen/world_zone.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <sstream>

static_assert(sizeof(AMapCellEdge) == kMapEdgeRecordSize, "an edge is its file record");
static_assert(sizeof(AMapMarker) == kMapMarkerRecordSize, "a marker is its file record");

// [SECTION] Helpers

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 2.0f * kPi;
constexpr const char* kMapCacheFolder = "cache";
constexpr const char* kMapCacheExtension = ".map";
constexpr const char* kMapLayerName = "map"; // the image layer of the map's pictures
constexpr uint32_t kMaxMapElements = 2000000; // cells, edges, links, markers and secrets of one file
constexpr int32_t kStorytellerAchievement = 8;
constexpr uint32_t kMusicTrackCredits = 14;
constexpr uint32_t kMusicTrackMainMenu = 15;

std::atomic<XKCamera*> s_mapCamera{nullptr}; // set once by the engine, read by zones on any thread

bool hasAny(int32_t flags, int32_t bits)
{
    return (flags & bits) != 0;
}

bool boxesOverlap(const glm::vec4& a, const glm::vec4& b)
{
    return a.x <= b.z && b.x <= a.z && a.y <= b.w && b.y <= a.w;
}

glm::vec4 grow(const glm::vec4& box, float margin)
{
    return {box.x - margin, box.y - margin, box.z + margin, box.w + margin};
}

float lengthSquared(glm::vec2 v)
{
    return v.x * v.x + v.y * v.y;
}

// Releases a reference the map holds: through the object's segment, which deletes it
// at its next update, or directly for an object without one.
void releaseHeldObject(AGameObject* object)
{
    if (object == nullptr)
        return;
    if (AWorldSegment* segment = object->getSegment())
        segment->releaseObject(object);
    else if (object->release())
        delete object;
}

constexpr uint32_t packColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    return Color(r, g, b, a).packed();
}

// The height ramps of the map's ground, cliffs and cliff shades.
uint32_t heightRamp(Color base, Color above, Color below, float height)
{
    const float t = std::clamp(std::fabs(height) / 600.0f, 0.0f, 1.0f);
    return blendColorYiq(base, height >= 0.0f ? above : below, t).packed();
}

uint32_t mapGroundColour(float h)
{
    return heightRamp(Color(113, 0, 9, 255), Color(255, 99, 3, 255), Color(74, 2, 66, 255), h);
}

uint32_t mapCliffColour(float h)
{
    return heightRamp(Color(179, 24, 3, 255), Color(250, 254, 208, 255), Color(119, 11, 73, 255), h);
}

uint32_t mapShadeColour(float h)
{
    return heightRamp(Color(59, 59, 59, 255), Color(148, 136, 135, 255), Color(15, 15, 15, 255), h);
}

constexpr uint32_t kWaterColour = packColor(66, 84, 173);
constexpr uint32_t kShadowColour = packColor(20, 20, 20);
constexpr uint32_t kDarkDotColour = packColor(30, 30, 30);
constexpr uint32_t kPatternLineColour = packColor(254, 248, 220);
constexpr uint32_t kWhite = packColor(255, 255, 255);

// An image stretched from its anchor: x by xScale, y by yScale, then turned and moved.
void drawStretched(const XKImage& image, glm::vec2 position, float angle, float xScale, float yScale, float depth,
    uint32_t color)
{
    XKResourceMgr* resources = XKResourceMgr::instance();
    if (resources == nullptr)
        return;
    XKSpriteBatch& batch = resources->getSpriteBatch();
    XKSpriteQuad* quad = batch.nextFreeQuad();
    if (quad == nullptr)
        return;
    const float w = static_cast<float>(image.m_texRect.uMax - image.m_texRect.uMin);
    const float h = static_cast<float>(image.m_texRect.vMax - image.m_texRect.vMin);
    const float left = image.m_offsetX * xScale;
    const float right = (image.m_offsetX + w) * xScale;
    const float low = -(image.m_offsetY + static_cast<float>(image.m_height)) * yScale;
    const float high = (h - image.m_offsetY - static_cast<float>(image.m_height)) * yScale;
    glm::vec2 corners[4] = {{left, low}, {right, low}, {left, high}, {right, high}};
    rotateQuad(corners, angle);
    for (int i = 0; i < 4; ++i)
        quad->corners[i] = corners[i] + position;
    quad->depth = depth;
    quad->bufferIndex = image.m_bufferIndex;
    quad->color = color;
    quad->texRect = image.m_texRect;
    batch.push(quad);
}

// A frame of one of the map's line animations, or null.
const XKImageEntry* lineFrame(const std::vector<XKImageAnimation*>& animations, int32_t variant, int32_t frame)
{
    if (animations.empty())
        return nullptr;
    const size_t index = static_cast<size_t>(std::clamp(variant, 0, static_cast<int32_t>(animations.size()) - 1));
    const XKImageAnimation* animation = animations[index];
    if (animation == nullptr)
        return nullptr;
    const XKImageEntry* entry = animation->getFrame(std::clamp(frame, 0, 2));
    return entry != nullptr && entry->getImage() != nullptr ? entry : nullptr;
}

void drawLineEntry(const XKImageEntry* entry, glm::vec2 from, glm::vec2 to, float depth, float scale, uint32_t color)
{
    if (entry == nullptr)
        return;
    const glm::vec2 d = to - from;
    const float angle = std::atan2(d.y, d.x) + kPi / 2.0f + entry->angle;
    const float length = std::sqrt(lengthSquared(d));
    drawStretched(*entry->getImage(), from, angle, scale * 0.6666667f * entry->scale, length / 42.0f * entry->scale,
        depth, color);
}

// Reads one record of recordSize bytes into a record of destSize bytes: the first
// bytes are filled, the rest keep the new-record values, the excess is skipped.
bool readRecord(InflateReader& reader, void* destination, size_t destSize, uint32_t recordSize)
{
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
    if (count > bound || count > budget)
        return false;
    budget -= count;
    return true;
}

bool expectTag(InflateReader& reader, const char* tag)
{
    std::string text;
    return reader.readString(text) && text == tag;
}

} // namespace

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

glm::vec4 AMapScene::getMapBox() const
{
    return {m_bounds.x + m_position.x, m_bounds.y + m_position.y, m_bounds.z + m_position.x,
        m_bounds.w + m_position.y};
}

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
        cell.edges.resize(edgeCount);
        for (AMapCellEdge& edge : cell.edges) {
            if (!readRecord(reader, &edge, sizeof(edge), edgeSize))
                return false;
        }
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
    uint32_t budget = kMaxMapElements;
    return readSceneRecord(*this, reader, budget);
}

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

int32_t AMapScene::setConnectionTarget(int32_t index, int32_t targetScene, int32_t targetConnection)
{
    if (AMapConnection* c = getConnection(index)) {
        c->targetScene = targetScene;
        c->targetConnection = targetConnection;
    }
    return static_cast<int32_t>(m_connections.size());
}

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

void AMapScene::setSecretsFromObjects(const std::vector<AGameObject*>& objects)
{
    for (AGameObject* object : objects) {
        if (object != nullptr)
            setSecret({object->m_position.x, object->m_position.y}, object->m_typeId, object->getName());
    }
}

bool AMapScene::hasRevealedSecret() const
{
    return std::any_of(m_secrets.begin(), m_secrets.end(),
        [](const AMapSecret& s) { return s.revealed != 0 && s.found == 0; });
}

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
    m_camera = s_mapCamera.load(std::memory_order_acquire);
    if (m_pointerObject == nullptr) {
        m_pointerObject = new AGameObject();
        m_pointerObject->retain();
        m_pointerObject->m_aabbRadius = 1.0f;
        m_pointerObject->setPosition(glm::vec3(0.0f));
    }
    m_particles.reset(kMapParticleCount);
}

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
    if (m_particles.getCapacity() > 0)
        m_particles.reset(m_particles.getCapacity());
}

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
    return getMapScene(segment->m_sceneName, static_cast<int32_t>(segment->m_flags));
}

void AWorldMap::clearSceneRecord(const AWorldSegment* segment)
{
    if (segment == nullptr)
        return;
    if (AMapScene* record = findMapScene(segment->m_sceneName))
        record->clearOutline();
}

// [SECTION] Cache

std::string AWorldMap::getCachePath() const
{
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
    std::lock_guard<std::mutex> lock(m_recordLock);
    return serializeMap();
}

bool AWorldMap::deserializeMap()
{
    if (m_zone == nullptr) {
        logError("World Zone not set in AWorldMap::deserializeMap(). \n");
        return false;
    }
    reset();
    const std::string path = getCachePath();
    if (path.empty())
        return false;
    std::string bytes;
    const XKBoundedRead read = readBoundedFile(path, kMaxMapCacheFileBytes, bytes);
    if (read == XKBoundedRead::kTooLarge) {
        logError("Map cache %s is damaged, the map starts empty: not a file of at most %u bytes\n", path.c_str(),
            static_cast<unsigned>(kMaxMapCacheFileBytes));
    }
    if (read != XKBoundedRead::kRead)
        return false;
    return deserializeFromBytes(bytes, path);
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
        logError("This is not what I want, iSaveVersion==%d\n", static_cast<int>(version));
        return false;
    }
    if (!expectTag(reader, "header")) {
        logError("Expected header\n");
        return false;
    }
    std::string zoneName;
    reader.readString(zoneName);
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
        logError("Expected scenes\n");
        return false;
    }
    uint32_t count = 0;
    uint32_t budget = kMaxMapElements;
    if (!readCount(reader, count, kMaxMapScenes, budget)) {
        logError("Map cache %s is damaged, the map starts empty\n", sourceName.c_str());
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        auto scene = std::make_unique<AMapScene>();
        if (!readSceneRecord(*scene, reader, budget)) {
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
    m_bounds = bounds;
    return true;
}

// [SECTION] Layout and scene changes

void AMapScene::applyRoomInfo(const ARoomInfo* info)
{
    if (info == nullptr)
        return;
    m_secrets.clear();
    m_connections.clear();
    m_bounds = info->m_locationBounds;
    for (const ARoomInfoObject& object : info->m_objects)
        setSecret({object.x, object.y}, object.typeId, object.name);
    for (const ARoomInfoExit& exit : info->m_exits) {
        const glm::vec2 point{exit.x, exit.y};
        const glm::vec2 direction{exit.directionX, exit.directionY};
        const int32_t index = findConnection(exit.name);
        if (index >= 0) {
            AMapConnection& c = m_connections[static_cast<size_t>(index)];
            c.x = point.x;
            c.y = point.y;
            c.dx = direction.x;
            c.dy = direction.y;
        } else {
            addConnection(exit.name, point, direction, -1, -1);
        }
        // The box ends at the exit on its side.
        switch (exit.direction) {
        case 0:
            m_bounds.z = std::min(m_bounds.z, exit.x);
            break;
        case 1:
            m_bounds.w = std::min(m_bounds.w, exit.y);
            break;
        case 2:
            m_bounds.x = std::max(m_bounds.x, exit.x);
            break;
        case 3:
            m_bounds.y = std::max(m_bounds.y, exit.y);
            break;
        default:
            break;
        }
    }
    m_roomInfoApplied = true;
}

void AMapScene::repelOverlaps(float step, const std::vector<std::unique_ptr<AMapScene>>& records)
{
    if (m_fixed)
        return;
    const glm::vec4 a = grow(getMapBox(), kMapOverlapMargin);
    for (const std::unique_ptr<AMapScene>& other : records) {
        const AMapScene& b = *other;
        if (&b == this || hasAny(b.m_flags, kMapSceneApart))
            continue;
        const glm::vec4 bb = grow(b.getMapBox(), kMapOverlapMargin);
        if (!boxesOverlap(a, bb))
            continue;
        // The push direction follows the grid, not the positions.
        const int32_t sx = b.m_gridX > m_gridX ? -1 : (b.m_gridX < m_gridX ? 1 : 0);
        const int32_t sy = b.m_gridY > m_gridY ? -1 : (b.m_gridY < m_gridY ? 1 : 0);
        float px = 0.0f;
        float py = 0.0f;
        if (sx == -1 && a.z - bb.x > 0.0f)
            px = -(a.z - bb.x);
        else if (sx == 1 && bb.z - a.x > 0.0f)
            px = bb.z - a.x;
        if (sy == -1 && a.w - bb.y > 0.0f)
            py = -(a.w - bb.y);
        else if (sy == 1 && bb.w - a.y > 0.0f)
            py = bb.w - a.y;
        m_velocity += glm::vec2(px, py) * (kMapRepelStrength * step);
    }
}

void AMapScene::pullConnections(float step, const std::vector<std::unique_ptr<AMapScene>>& records)
{
    if (m_fixed)
        return;
    glm::vec2 sum{0.0f};
    for (const AMapConnection& c : m_connections) {
        if (c.targetScene < 0 || c.targetScene >= static_cast<int32_t>(records.size()))
            continue;
        const AMapScene& b = *records[static_cast<size_t>(c.targetScene)];
        const AMapConnection* d = b.getConnection(c.targetConnection);
        if (d == nullptr)
            continue;
        const glm::vec2 there = b.m_position + glm::vec2(d->x, d->y);
        const glm::vec2 here = m_position + glm::vec2(c.x, c.y) + kMapLinkDistance * glm::vec2(c.dx, c.dy);
        sum += there - here;
    }
    m_velocity += kMapPullStrength * step * sum;
    m_position += step * m_velocity;
    m_velocity *= kMapVelocityKeep;
}

void AWorldMap::newWorldLayout()
{
    reset();
    if (m_zone == nullptr) {
        logError("World Zone not set in AWorldMap::newWorldLayout(). \n");
        return;
    }
    AWorldGenerator& generator = m_zone->getGenerator();
    AWorldGridNode* start = nullptr;
    if (!generator.m_startCells.empty()) {
        const AGridCell cell = generator.m_startCells.front();
        start = generator.getGridNodeSafe(cell.x, cell.y);
    }
    if (start == nullptr) {
        logError("Failed to get start node for map parsing!\n");
        return;
    }
    std::deque<AWorldGridNode*> queue{start};
    while (!queue.empty()) {
        AWorldGridNode* node = queue.front();
        queue.pop_front();
        if (node->m_roomInfo == nullptr)
            continue;
        const std::string name = node->getSceneName();
        AMapScene* record = getMapScene(name, static_cast<int32_t>(node->m_roomInfo->m_sceneFlags));
        if (record->m_roomInfoApplied)
            continue;
        record->setGridPosition(node->m_x, node->m_y, node->m_type);
        if (name == ".start")
            record->m_fixed = true;
        record->applyRoomInfo(node->m_roomInfo.get());
        static constexpr int32_t kStepX[4] = {1, 0, -1, 0};
        static constexpr int32_t kStepY[4] = {0, 1, 0, -1};
        for (int32_t direction = 0; direction < 4; ++direction) {
            if (!node->hasExit(direction))
                continue;
            AWorldGridNode* next = generator.getGridNodeSafe(node->m_x + kStepX[direction], node->m_y + kStepY[direction]);
            if (next != nullptr)
                queue.push_back(next);
            else
                logError("getGridNodeSafe() returned NULL, shouldn't happen!\n");
        }
    }
    std::vector<AMapScene*> records;
    records.reserve(m_scenes.size());
    for (const std::unique_ptr<AMapScene>& scene : m_scenes)
        records.push_back(scene.get());
    linkConnections(records);
    placeLinkedScenes(records, false);
    for (int32_t i = 0; i < kMapLayoutSteps; ++i)
        relaxLayout(kMapLayoutStep);
}

void AWorldMap::postScenesChanged(const std::vector<AWorldGridNode*>& nodes)
{
    if (nodes.empty())
        return;
    std::lock_guard<std::mutex> lock(m_changeLock);
    m_changedNodes.insert(m_changedNodes.end(), nodes.begin(), nodes.end());
    m_scenesChanged.store(true, std::memory_order_release);
}

void AWorldMap::updateScenesChangedCmd()
{
    if (!m_scenesChanged.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> changeLock(m_changeLock);
    std::unique_lock<std::mutex> recordLock(m_recordLock, std::try_to_lock);
    if (!recordLock.owns_lock())
        return;
    std::vector<AMapScene*> changed;
    for (AWorldGridNode* node : m_changedNodes) {
        if (node == nullptr)
            continue;
        const std::string name = node->getSceneName();
        AMapScene* record = findMapScene(name);
        if (record == nullptr) {
            logError("Scene not found in updateScenesChangedCmd(): %s\n", name.c_str());
            continue;
        }
        record->applyRoomInfo(node->m_roomInfo.get());
        changed.push_back(record);
    }
    linkConnections(changed);
    std::vector<AMapScene*> all;
    all.reserve(m_scenes.size());
    for (const std::unique_ptr<AMapScene>& scene : m_scenes)
        all.push_back(scene.get());
    placeLinkedScenes(all, true);
    m_changedNodes.clear();
    m_scenesChanged.store(false, std::memory_order_release);
}

void AWorldMap::linkConnections(const std::vector<AMapScene*>& records)
{
    if (m_zone == nullptr)
        return;
    AWorldGenerator& generator = m_zone->getGenerator();
    for (AMapScene* a : records) {
        for (size_t i = 0; i < a->m_connections.size(); ++i) {
            const std::string connectionName = a->m_connections[i].name;
            std::string otherScene;
            std::string otherExit;
            generator.getSceneByExit(a->m_name, connectionName, otherScene, otherExit);
            AMapScene* b = findMapScene(otherScene);
            if (b == nullptr) {
                logError("Failed to get other scene: %s, %s, %s, %s\n", a->m_name.c_str(), connectionName.c_str(),
                    otherScene.c_str(), otherExit.c_str());
                continue;
            }
            const int32_t j = b->findConnection(otherExit);
            a->m_connections[i].targetScene = b->m_index;
            a->m_connections[i].targetConnection = j;
            if (AMapConnection* back = b->getConnection(j)) {
                back->targetScene = a->m_index;
                back->targetConnection = static_cast<int32_t>(i);
            }
        }
    }
}

void AWorldMap::placeLinkedScenes(const std::vector<AMapScene*>& records, bool onlyUnvisited)
{
    for (AMapScene* a : records) {
        for (const AMapConnection& c : a->m_connections) {
            AMapScene* b = getMapSceneByIndex(c.targetScene);
            if (b == nullptr || (onlyUnvisited && b->m_visited))
                continue;
            const AMapConnection* d = b->getConnection(c.targetConnection);
            if (d == nullptr)
                continue;
            b->m_position = a->m_position + glm::vec2(c.x, c.y) + kMapLinkDistance * glm::vec2(c.dx, c.dy) -
                glm::vec2(d->x, d->y);
        }
    }
}

void AWorldMap::relaxLayout(float step)
{
    for (const std::unique_ptr<AMapScene>& scene : m_scenes)
        scene->repelOverlaps(step, m_scenes);
    for (const std::unique_ptr<AMapScene>& scene : m_scenes)
        scene->pullConnections(step, m_scenes);
}

void AWorldMap::setCurrentScene(AWorldSegment* segment, glm::vec2 entryPoint)
{
    if (segment == nullptr)
        return;
    if (segment == m_currentSegment) {
        m_rebuildTimer = 0.0f;
        return;
    }
    m_currentSegment = segment;
    const int32_t flags = static_cast<int32_t>(segment->m_flags);
    m_currentScene = getMapScene(segment->m_sceneName, flags);
    m_currentScene->m_visited = true;
    if (hasAny(flags, kMapSceneApart)) {
        m_currentScene->m_fixed = true;
        if (hasAny(flags, kMapSceneSub | kMapSceneSecret) && m_previousScene != nullptr)
            m_currentScene->m_position = m_exitPoint - entryPoint;
    }
    std::vector<AGameObject*> tracked;
    segment->collectActiveTrackedObjects(tracked);
    m_currentScene->setSecretsFromObjects(tracked);
    m_rebuildTimer = 0.0f;
}

void AWorldMap::enterScene(AWorldSegment* segment, const std::string& entranceName, glm::vec2 entrancePoint,
    glm::vec2 entranceDirection)
{
    if (segment == nullptr || segment == m_currentSegment)
        return;
    setCurrentScene(segment, entrancePoint);
    if (m_currentScene == nullptr) {
        logError("m_currentScene is NULL, should never happen!\n");
        return;
    }
    if (hasAny(static_cast<int32_t>(segment->m_flags), kMapSceneSub | kMapSceneSecret))
        return;
    if (m_previousScene != nullptr && m_exitConnection != -1) {
        const int32_t i = m_currentScene->setLinkedConnection(entranceName, entrancePoint, entranceDirection,
            m_previousScene->m_index, m_exitConnection);
        m_previousScene->setConnectionTarget(m_exitConnection, m_currentScene->m_index, i);
    }
    for (int32_t step = 0; step < kMapLayoutSteps; ++step)
        relaxLayout(kMapLayoutStep);
}

void AWorldMap::leaveSceneByExit(glm::vec2 exitPoint, glm::vec2 exitDirection, const std::string& exitName)
{
    if (m_currentScene == nullptr)
        return;
    m_exitPoint = exitPoint;
    m_exitConnection = m_currentScene->setConnection(exitName, exitPoint, exitDirection);
    m_previousScene = m_currentScene;
    m_currentScene = nullptr;
    m_currentSegment = nullptr;
}

void AWorldMap::leaveScene()
{
    m_exitConnection = -1;
    m_previousScene = m_currentScene;
    m_exitPoint = m_avatarMapPos;
    m_currentScene = nullptr;
    m_currentSegment = nullptr;
}

// [SECTION] Update, outlines and markers

void AMapScene::buildOutline(AWorldSegment& segment, const glm::vec4& rect,
    const std::function<bool(const AGameObject&)>& isFollower)
{
    glm::vec4 r = grow(rect, -kMapOutlineInset);
    // Scratch of the queries, kept between rebuilds so that a rebuild does not allocate.
    static thread_local std::vector<AQuadTreeItem*> hits;
    static thread_local std::vector<AEntrance*> entrances;
    hits.clear();
    entrances.clear();
    segment.m_quadTree.getObjectsInRect(ABox{r.x, r.y, r.z, r.w}, hits);
    for (AQuadTreeItem* item : hits) {
        auto* object = static_cast<AGameObject*>(item);
        const glm::vec2 p{object->m_position.x, object->m_position.y};
        if (p.x < r.x || p.x > r.z || p.y < r.y || p.y > r.w)
            continue;
        switch (object->m_typeId) {
        case kMapKindEntrance:
            if (auto* entrance = dynamic_cast<AEntrance*>(object)) {
                entrances.push_back(entrance);
                const int32_t index = setConnection(entrance->m_linkName, p, entrance->m_linkDirection);
                if (AMapConnection* c = getConnection(index))
                    c->entranceSeen = 1;
            }
            break;
        case kMapKindSubEntrance: {
            const auto* sub = dynamic_cast<const ASubEntrance*>(object);
            if (hasAny(m_flags, kMapSceneVis) || (sub != nullptr && sub->m_destKind == "secret"))
                break;
            addMarkerForObject(*object, isFollower);
            break;
        }
        case kMapKindGate:
        case kMapKindOneWaySlope:
        case kMapKindPyramid:
        case kMapKindSphere:
        case 1125:
        case 1126:
        case 1127:
        case 1129:
        case 1131:
        case 1132:
        case 1133:
        case 1600:
            addMarkerForObject(*object, isFollower);
            break;
        default:
            break;
        }
    }
    // An entrance cuts the rectangle at its line, so nothing beyond the exit is taken.
    for (const AEntrance* entrance : entrances) {
        const glm::vec2 p{entrance->m_position.x, entrance->m_position.y};
        switch (entrance->m_facingIndex) {
        case kFacingPlusX:
            r.z = std::min(r.z, p.x);
            break;
        case kFacingPlusY:
            r.w = std::min(r.w, p.y);
            break;
        case kFacingMinusX:
            r.x = std::max(r.x, p.x);
            break;
        case kFacingMinusY:
            r.y = std::max(r.y, p.y);
            break;
        default:
            break;
        }
    }
    if (r.z >= r.x) {
        const glm::vec2 centre{(r.x + r.z) * 0.5f, (r.y + r.w) * 0.5f};
        const float radius = 0.8f * 0.5f * std::sqrt(lengthSquared({r.z - r.x, r.w - r.y}));
        hits.clear();
        segment.m_voronoiGraph.getCellIndex().getObjectsInRect(ABox{r.x, r.y, r.z, r.w}, hits);
        for (AQuadTreeItem* item : hits) {
            const auto* cell = static_cast<const AVoronoiCell*>(item);
            if (lengthSquared(cell->m_centre - centre) >= radius * radius)
                continue;
            const auto it = m_cellIndex.find(cell->m_index);
            if (it != m_cellIndex.end()) {
                AMapCell& known = m_cells[static_cast<size_t>(it->second)];
                known.flags = static_cast<uint16_t>((known.flags & ~kMapCellBlocked) |
                    (cell->isBlocked() ? kMapCellBlocked : 0));
                continue;
            }
            m_cellIndex[cell->m_index] = static_cast<int32_t>(m_cells.size());
            m_cells.push_back(makeCell(*cell, segment));
        }
    }
    for (const AMapCell& cell : m_cells) {
        m_bounds.x = std::min(m_bounds.x, cell.x);
        m_bounds.y = std::min(m_bounds.y, cell.y);
        m_bounds.z = std::max(m_bounds.z, cell.x);
        m_bounds.w = std::max(m_bounds.w, cell.y);
    }
}

AMapCell AMapScene::makeCell(const AVoronoiCell& cell, const AWorldSegment& segment) const
{
    AMapCell out;
    out.id = cell.m_index;
    out.x = cell.m_centre.x;
    out.y = cell.m_centre.y;
    out.height = static_cast<int16_t>(std::clamp(cell.m_height, -32768.0f, 32767.0f));
    const size_t count = cell.m_edges.size();
    out.edges.resize(count);
    const auto groundAt = [&segment](glm::vec2 p) {
        const AGroundPoint* point = segment.getGroundPoint(p.x, p.y);
        return point != nullptr ? static_cast<float>(point->height) : 0.0f;
    };
    for (size_t i = 0; i < count; ++i) {
        const AVoronoiEdge& edge = cell.m_edges[i];
        const AVoronoiEdge& previous = cell.m_edges[(i + count - 1) % count];
        AMapCellEdge& e = out.edges[i];
        e.x = edge.m_start.x;
        e.y = edge.m_start.y;
        if (edge.isWall() && previous.isWall())
            e.height = cell.m_height;
        else if (edge.isWall())
            e.height = groundAt(previous.m_midpoint);
        else if (previous.isWall())
            e.height = groundAt(edge.m_midpoint);
        else
            e.height = groundAt(edge.m_start);
        const AVoronoiCell* other = edge.m_neighbour;
        e.neighbour = other != nullptr ? other->m_index : -1;
        if (other != nullptr) {
            if (edge.isWall() && cell.m_height > other->m_height)
                e.flags |= kMapEdgeDrop;
            if (!edge.isWall() && cell.isBlocked() != other->isBlocked())
                e.flags |= kMapEdgeBlocked;
            if (cell.isWater() != other->isWater())
                e.flags |= kMapEdgeWater;
            if ((cell.m_cellFlags & kCellFlagArea) != 0 && (other->m_cellFlags & kCellFlagArea) != 0)
                e.flags |= kMapEdgeArea;
        }
        e.variant = static_cast<uint8_t>(randomUInt32() & 3u);
        e.frame = static_cast<uint8_t>(randomUInt32() % 3u);
    }
    if (cell.isWater())
        out.flags |= kMapCellWater;
    if (cell.isBlocked()) {
        out.flags |= kMapCellBlocked;
        if (hasAny(static_cast<int32_t>(segment.m_flags), kMapSceneSub | kMapSceneVis))
            out.flags |= kMapCellNoOutline;
    }
    if ((cell.m_cellFlags & kCellFlagArea) != 0)
        out.flags |= kMapCellNoOutline;
    return out;
}

void AMapScene::addMarkerForObject(AGameObject& object, const std::function<bool(const AGameObject&)>& isFollower)
{
    if ((object.m_flags & kObjectFlagCreature) != 0 && isFollower && isFollower(object))
        return;
    const uint32_t key = fnv1a32(std::string_view(object.getName()));
    if (object.m_typeId == kMapKindOneWaySlope) {
        if (const auto* slope = dynamic_cast<const AOneWaySlope*>(&object)) {
            const glm::vec2 middle = (slope->m_endA + slope->m_endB) * 0.5f;
            addObjectMarker(middle, -slope->m_edgeNormal, object.m_typeId, static_cast<int32_t>(slope->m_upperHeight),
                key);
            return;
        }
    }
    const glm::vec2 p{object.m_position.x, object.m_position.y};
    addObjectMarker(p, p, object.m_typeId, object.getAmbienceCode(), key);
}

void AMapScene::addObjectMarker(glm::vec2 point1, glm::vec2 point2, uint16_t kind, int32_t value, uint32_t key)
{
    AMapMarker marker;
    marker.x1 = point1.x;
    marker.y1 = point1.y;
    marker.x2 = point2.x;
    marker.y2 = point2.y;
    marker.kind = kind;
    marker.value = value;
    marker.key = key;
    if (!isPlacedMarkerKind(kind)) {
        for (const AMapMarker& q : m_markers) {
            if (q.kind == kind && q.value == value)
                return;
        }
        m_markers.push_back(marker);
        const size_t added = m_markers.size() - 1;
        // Spread: the new marker and every marker too near push each other apart.
        for (int32_t round = 0; round < kMapMarkerSpreadRounds; ++round) {
            bool moved = false;
            for (size_t i = 0; i < added; ++i) {
                AMapMarker& n = m_markers[added];
                AMapMarker& q = m_markers[i];
                glm::vec2 d{n.x1 - q.x1, n.y1 - q.y1};
                const float length = std::sqrt(lengthSquared(d));
                if (!(length < kMapMarkerSpread))
                    continue;
                const glm::vec2 u = length > 1e-8f ? d / length : d;
                const float h = (kMapMarkerSpread - length) * 0.5f;
                n.x1 += u.x * h;
                n.y1 += u.y * h;
                q.x1 -= u.x * h;
                q.y1 -= u.y * h;
                moved = moved || (u.x * h != 0.0f || u.y * h != 0.0f);
            }
            if (!moved)
                break;
        }
        return;
    }
    const float near = (kind == kMapKindPoint || kind == kMapKindLine) ? kMapLineNear : kMapPlacedNear;
    for (AMapMarker& q : m_markers) {
        if (q.kind != kind)
            continue;
        const float d1 = lengthSquared({q.x1 - point1.x, q.y1 - point1.y});
        const float d2 = lengthSquared({q.x2 - point2.x, q.y2 - point2.y});
        if (q.value == value && q.key == key && d1 < near && d2 < near)
            return;
        if (kind == kMapKindSphere && q.key == key && d1 < kMapPlacedNear) {
            q.value = value;
            return;
        }
    }
    m_markers.push_back(marker);
    if (kind == kMapKindGate) {
        for (AMapMarker& q : m_markers) {
            if (q.kind != kMapKindStoryteller)
                continue;
            const float distance = std::sqrt(lengthSquared({q.x1 - point1.x, q.y1 - point1.y}));
            if (distance < kMapGateStorytellerGap)
                q.x1 += kMapGateStorytellerGap - distance;
        }
    }
}

void AMapScene::moveObjectMarker(glm::vec2 from, glm::vec2 to, uint16_t kind)
{
    if (kind != kMapKindPoint && kind != kMapKindLine)
        return;
    for (AMapMarker& q : m_markers) {
        if (q.kind != kind)
            continue;
        if (lengthSquared({q.x1 - from.x, q.y1 - from.y}) < kMapLineNear) {
            q.x1 = to.x;
            q.y1 = to.y;
        } else if (kind == kMapKindLine && lengthSquared({q.x2 - from.x, q.y2 - from.y}) < kMapLineNear) {
            q.x2 = to.x;
            q.y2 = to.y;
        }
    }
}

void AMapScene::markSecretFound(AGameObject* object)
{
    if (object == nullptr)
        return;
    const std::string name = object->getName();
    for (AMapSecret& secret : m_secrets) {
        if (secret.name == name) {
            secret.revealed = 0;
            secret.found = 1;
        }
    }
}

void AMapScene::markSecretFoundAndMark(AGameObject& object, const std::function<bool(const AGameObject&)>& isFollower)
{
    const std::string name = object.getName();
    for (AMapSecret& secret : m_secrets) {
        if (secret.name == name) {
            secret.found = 1;
            break;
        }
    }
    addMarkerForObject(object, isFollower);
}

void AWorldMap::setVisibleRect(const glm::vec4& rect)
{
    m_visibleRect = rect;
    m_visibleRectSet = true;
}

void AWorldMap::queueMarker(AGameObject* object)
{
    if (object == nullptr)
        return;
    object->retain();
    const std::lock_guard<std::mutex> lock(m_queueLock);
    m_markerQueue.push_back(object);
}

void AWorldMap::queueFoundMarker(AGameObject* object)
{
    if (object == nullptr)
        return;
    object->retain();
    const std::lock_guard<std::mutex> lock(m_queueLock);
    m_foundQueue.push_back(object);
}

void AWorldMap::queueMapLine(AWorldSegment* segment, glm::vec2 point1, glm::vec2 point2, uint16_t kind, int32_t value)
{
    AQueuedMapMarker request;
    if (segment != nullptr) {
        request.hasScene = true;
        request.sceneName = segment->m_sceneName;
        request.sceneFlags = static_cast<int32_t>(segment->m_flags);
    }
    request.point1 = point1;
    request.point2 = point2;
    request.kind = kind;
    request.value = value;
    const std::lock_guard<std::mutex> lock(m_queueLock);
    m_queuedMarkers.push_back(std::move(request));
}

void AWorldMap::moveObjectMarkerFor(const AWorldSegment* segment, glm::vec2 from, glm::vec2 to, uint16_t kind)
{
    if (AMapScene* record = getMapSceneFor(segment))
        record->moveObjectMarker(from, to, kind);
}

void AWorldMap::markSecretFoundFor(AGameObject* object)
{
    if (object == nullptr || object->getSegment() == nullptr)
        return;
    if (AMapScene* record = getMapSceneFor(object->getSegment()))
        record->markSecretFound(object);
}

void AWorldMap::flushMarkerQueues()
{
    std::vector<AGameObject*> found;
    std::vector<AGameObject*> markers;
    std::vector<AQueuedMapMarker> requests;
    {
        const std::lock_guard<std::mutex> queueLock(m_queueLock);
        if (m_foundQueue.empty() && m_markerQueue.empty() && m_queuedMarkers.empty())
            return;
    }
    std::unique_lock<std::mutex> lock(m_recordLock, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    {
        const std::lock_guard<std::mutex> queueLock(m_queueLock);
        found.swap(m_foundQueue);
        markers.swap(m_markerQueue);
        requests.swap(m_queuedMarkers);
    }
    bool storytellerFound = false;
    for (AGameObject* object : found) {
        if (AWorldSegment* segment = object->getSegment())
            getMapSceneFor(segment)->markSecretFoundAndMark(*object, m_isAvatarFollower);
        storytellerFound = storytellerFound || object->m_typeId == kMapKindStoryteller;
        releaseHeldObject(object);
    }
    for (AGameObject* object : markers) {
        if (AWorldSegment* segment = object->getSegment())
            getMapSceneFor(segment)->addMarkerForObject(*object, m_isAvatarFollower);
        releaseHeldObject(object);
    }
    for (const AQueuedMapMarker& request : requests) {
        if (request.hasScene)
            getMapScene(request.sceneName, request.sceneFlags)
                ->addObjectMarker(request.point1, request.point2, request.kind, request.value, request.key);
    }
    lock.unlock();
    if (!storytellerFound)
        return;
    ASaveSlotManager* slots = ASaveSlotManager::instance();
    if (slots != nullptr && !slots->achievements().isUnlocked(kStorytellerAchievement) && areAllMarkersFound())
        slots->achievements().unlock(kStorytellerAchievement);
}

bool AWorldMap::areAllMarkersFound() const
{
    return std::all_of(m_scenes.begin(), m_scenes.end(),
        [](const std::unique_ptr<AMapScene>& scene) { return scene->allStorytellersFound(); });
}

bool AWorldMap::isBusy() const
{
    return (m_pointerActive && m_pointerTime < kMapPointerDuration) || m_recentre;
}

void AWorldMap::resetPointerAndView()
{
    m_pointerActive = false;
    m_pointerArrived = false;
    m_pointerScene = nullptr;
    m_pointerSecret = -1;
    m_zoomedOut = false;
    m_outerView = false;
    resetView();
}

void AWorldMap::toggleOuterView()
{
    if (!isBusy())
        m_outerView = !m_outerView;
}

bool AWorldMap::toggleZoomedOut()
{
    m_zoomedOut = !m_zoomedOut;
    return m_zoomedOut;
}

glm::vec2 AWorldMap::getAvatarMapPosition() const
{
    if (m_currentSegment == nullptr || m_currentSegment->m_avatar == nullptr)
        return glm::vec2(0.0f);
    const glm::vec3& p = m_currentSegment->m_avatar->m_position;
    glm::vec2 out{p.x, p.y};
    if (m_currentScene != nullptr)
        out += m_currentScene->m_position;
    return out;
}

glm::vec2 AWorldMap::getViewTarget() const
{
    return getAvatarMapPosition() - glm::vec2(0.0f, kMapViewTargetDrop);
}

namespace {

// The share of its gap that the zoom closes in a step: 10 % per 1/60 s, the same
// speed at any step length (a longer step closes more, never less).
float zoomEase(float dt)
{
    return 1.0f - std::pow(0.9f, 60.0f * dt);
}

// Moves the map camera's target; its box and body follow, its height is kept.
void movePointerObject(AGameObject* object, glm::vec2 p)
{
    if (object != nullptr)
        object->setPosition({p.x, p.y, object->m_position.z});
}

} // namespace

void AWorldMap::updateZoom(float dt)
{
    const float goal = m_zoomedOut ? kMapZoomedOutZoom : kMapStartZoom;
    m_zoom += (goal - m_zoom) * zoomEase(dt);
}

void AWorldMap::update(float dt, bool mapShown)
{
    // A closed map starts its fade anew at the next opening, and opens on a fresh view
    // around the avatar (a pointer that opens the map sets its own view).
    if (!mapShown) {
        m_openTime = 0.0f;
    } else if (!m_mapShown) {
        const float openTime = m_openTime;
        resetPointerAndView();
        m_openTime = openTime;
    }
    m_mapShown = mapShown;

    updateScenesChangedCmd();
    flushMarkerQueues();
    if (m_currentScene != nullptr) {
        m_rebuildTimer += dt;
        if (m_rebuildTimer > kMapOutlineInterval && m_visibleRectSet) {
            m_rebuildTimer = 0.0f;
            std::unique_lock<std::mutex> lock(m_recordLock, std::try_to_lock);
            if (lock.owns_lock()) {
                if (m_currentSegment != nullptr)
                    m_currentScene->buildOutline(*m_currentSegment, m_visibleRect, m_isAvatarFollower);
                m_bounds = glm::vec4(0.0f);
                for (const std::unique_ptr<AMapScene>& scene : m_scenes) {
                    const glm::vec4 box = scene->getMapBox();
                    m_bounds = {std::min(m_bounds.x, box.x), std::min(m_bounds.y, box.y),
                        std::max(m_bounds.z, box.z), std::max(m_bounds.w, box.w)};
                }
            }
        }
    }
    if (m_currentSegment != nullptr && m_currentSegment->m_avatar != nullptr && m_currentScene != nullptr) {
        const glm::vec3& p = m_currentSegment->m_avatar->m_position;
        m_avatarMapPos = glm::vec2(p.x, p.y) + m_currentScene->m_position;
    }

    if (mapShown) {
        {
            std::unique_lock<std::mutex> lock(m_recordLock, std::try_to_lock);
            if (lock.owns_lock())
                relaxLayout(dt);
        }
        m_blinkPhase += 2.0f * dt;
        if (m_blinkPhase > kTwoPi)
            m_blinkPhase -= kTwoPi;
        m_openTime += dt;
        m_backdropAmount = m_openTime > 0.2f ? 0.8f : std::clamp(4.0f * m_openTime, 0.0f, 1.0f);
        if (m_pointerActive) {
            updatePointer(dt);
        } else {
            if (m_recentre) {
                const glm::vec2 target = getViewTarget();
                const glm::vec2 at = m_pointerObject != nullptr
                    ? glm::vec2(m_pointerObject->m_position.x, m_pointerObject->m_position.y)
                    : target;
                movePointerObject(m_pointerObject, at + (target - at) * 0.05f);
                if (lengthSquared(target - at) < 300.0f * 300.0f)
                    m_recentre = false;
            } else {
                XKInputState* input = XKInputState::instance();
                const bool runHeld = input != nullptr && input->m_runHeld;
                if (input != nullptr && input->m_actionPressed) {
                    input->m_actionPressed = false;
                    m_zoomedOut = !m_zoomedOut;
                }
                if (runHeld && !m_runWasHeld && m_currentScene != nullptr &&
                    hasAny(m_currentScene->m_flags, kMapSceneSub | kMapSceneSecret))
                    toggleOuterView();
                m_runWasHeld = runHeld;
                const float limit = m_zoomedOut ? 75000.0f : 15000.0f;
                m_panVelocity *= std::pow(0.8f, 60.0f * dt);
                const glm::vec2 axes = input != nullptr ? glm::vec2(input->m_axisX, input->m_axisY) : glm::vec2(0.0f);
                if (lengthSquared(axes) > 0.01f * 0.01f)
                    m_panVelocity += axes * (4.0f * limit * dt);
                const float speed = std::sqrt(lengthSquared(m_panVelocity));
                if (speed > limit)
                    m_panVelocity *= limit / speed;
                if (m_pointerObject != nullptr) {
                    const glm::vec2 at{m_pointerObject->m_position.x, m_pointerObject->m_position.y};
                    m_pointerObject->setPosition({at.x + dt * m_panVelocity.x, at.y + dt * m_panVelocity.y, 0.0f});
                }
            }
            updateZoom(dt);
        }
        m_particles.update(dt);
    }

    if (ensureCameraController() && m_cameraController->getCamera() != nullptr) {
        m_cameraController->setDistance(m_zoom);
        const float aspect = g_windowHeight > 0
            ? static_cast<float>(g_windowWidth) / static_cast<float>(g_windowHeight)
            : 1.0f;
        m_cameraController->getCamera()->setPerspective(m_cameraController->getFov(), aspect,
            std::max(m_zoom - 1600.0f, 1.0f), m_zoom + m_cameraController->getDepthRange());
        m_cameraController->update(dt);
    }
}

bool AWorldMap::showNearestMarker(uint16_t kind)
{
    const glm::vec2 a = getAvatarMapPosition();
    for (int pass = 0; pass < 2; ++pass) {
        AMapScene* bestScene = nullptr;
        AMapSecret* bestSecret = nullptr;
        float best = 0.0f;
        for (const std::unique_ptr<AMapScene>& scene : m_scenes) {
            if (pass == 0 && scene->m_visited)
                continue;
            for (AMapSecret& secret : scene->m_secrets) {
                if (secret.kind != kind || secret.revealed != 0 || secret.found != 0)
                    continue;
                const float d = lengthSquared(scene->m_position + glm::vec2(secret.x, secret.y) - a);
                if (bestSecret == nullptr || d < best) {
                    best = d;
                    bestScene = scene.get();
                    bestSecret = &secret;
                }
            }
        }
        if (bestSecret != nullptr) {
            pointAtMarker(bestScene, bestSecret);
            return true;
        }
    }
    return false;
}

void AWorldMap::pointAtMarker(AMapScene* record, AMapSecret* secret)
{
    if (record == nullptr || secret == nullptr || secret < record->m_secrets.data() ||
        secret >= record->m_secrets.data() + record->m_secrets.size())
        return;
    if (!m_mapShown) {
        if (m_showMap)
            m_showMap();
        m_mapShown = true;
        resetView();
    }
    m_pointerActive = true;
    m_pointerArrived = false;
    m_pointerScene = record;
    m_pointerSecret = static_cast<int32_t>(secret - record->m_secrets.data());
    m_pointerStart = getAvatarMapPosition();
    m_pointerTime = 0.0f;
}

void AWorldMap::updatePointer(float dt)
{
    m_pointerTime += dt;
    const AMapSecret* secret = nullptr;
    if (m_pointerScene != nullptr && m_pointerSecret >= 0 &&
        m_pointerSecret < static_cast<int32_t>(m_pointerScene->m_secrets.size()))
        secret = &m_pointerScene->m_secrets[static_cast<size_t>(m_pointerSecret)];
    if (secret == nullptr) {
        // The target went away with its scene's room information: the pointer ends.
        m_pointerActive = false;
        m_pointerScene = nullptr;
        m_pointerSecret = -1;
        return;
    }
    const float t = m_pointerTime;
    const glm::vec2 target = m_pointerScene->m_position + glm::vec2(secret->x, secret->y);
    const glm::vec2 start = m_pointerStart;
    const float g = std::min(t / 3.0f - std::sin(kTwoPi * t / 3.0f) / kTwoPi, 1.0f);
    const glm::vec2 middle = (start + target) * 0.5f;
    movePointerObject(m_pointerObject, start + g * (middle - start));
    const float distance = std::sqrt(lengthSquared(target - start));
    const float goal = std::clamp(distance / 2.0f / std::tan(40.0f * kPi / 180.0f), kMapZoomedOutZoom, 240000.0f);
    m_zoom += (goal - m_zoom) * zoomEase(dt);

    static constexpr uint32_t kColours[3] = {packColor(243, 2, 136), packColor(255, 0, 255), packColor(255, 0, 170)};
    if (!m_pointerArrived) {
        const uint32_t colour = kColours[randomUInt32() % 3u];
        for (int i = 0; i < 5; ++i)
            spawnPointerParticle(start + g * (target - start), 400.0f, colour);
    } else if (t <= kMapPointerDuration) {
        const float w = std::clamp(5.0f * (t - 3.0f), 0.0f, 1.0f);
        for (int i = 0; i < 10; ++i)
            spawnPointerParticle(target, (1.0f - w) * 3500.0f, kColours[randomUInt32() % 3u]);
    }
    if (!m_pointerArrived && g > 0.98f) {
        XKAudioMgr* audio = XKAudioMgr::instance();
        if (audio != nullptr && audio->getTrack() != kMusicTrackCredits && audio->getTrack() != kMusicTrackMainMenu)
            audio->playSfx2D("pyramid_activated", 1.0f);
        m_pointerScene->m_secrets[static_cast<size_t>(m_pointerSecret)].revealed = 1;
        m_pointerArrived = true;
    }
    if (t < kMapPointerDuration)
        return;
    const bool apart = m_currentScene != nullptr && hasAny(m_currentScene->m_flags, kMapSceneSub | kMapSceneSecret);
    XKInputState* input = XKInputState::instance();
    if (apart && (input == nullptr || (!input->m_actionPressed && !input->m_runHeld && !input->m_mapPressed)))
        return;
    m_recentre = !apart;
    if (input != nullptr) {
        input->m_actionPressed = false;
        input->m_confirmPressed = false;
        input->m_backPressed = false;
        input->m_mapPressed = false;
        input->m_menuPressed = false;
    }
    m_pointerActive = false;
    m_pointerScene = nullptr;
    m_pointerSecret = -1;
    m_zoomedOut = true;
    if (apart) {
        movePointerObject(m_pointerObject, getViewTarget());
        m_zoomedOut = false;
        m_outerView = false;
    }
}

void AWorldMap::spawnPointerParticle(glm::vec2 point, float radius, uint32_t color)
{
    const bool mirrored = randomBool();
    const float distance = randomFloat01() * radius;
    const float a = randomAngle();
    const uint32_t w1 = randomUInt32();
    const float a2 = randomAngle();
    const uint32_t w2 = randomUInt32();
    const uint32_t w3 = randomUInt32();
    const uint32_t w4 = randomUInt32();
    if (m_particleLines.empty() || m_particles.getFreeCount() == 0)
        return;
    const XKImageAnimation* animation = m_particleLines[w4 % m_particleLines.size()];
    if (animation == nullptr || animation->getFrameCount() == 0)
        return;
    const uint32_t flags = kParticleAnimLifetime | (mirrored ? kParticleMirror : 0u);
    const glm::vec2 at = point + distance * glm::vec2(std::cos(a), std::sin(a));
    const float scale = 7.0f + 42.0f * wordToFloat01(w2);
    const float depth = 30.0f + 10.0f * (1.0f + wordToFloat01(w1));
    const float speed = 0.9f + 0.100000024f * wordToFloat01(w3);
    m_particles.spawnWithVelocity(flags, at, depth, a2, scale, glm::vec2(0.0f), 0.0f, 1.0f, speed, color, animation);
}

// [SECTION] Rendering

bool AWorldMap::loadImages()
{
    if (m_imagesLoaded)
        return true;
    XKResourceMgr* resources = XKResourceMgr::instance();
    if (resources == nullptr)
        return false;
    m_imagesLoaded = true;
    static const char* const kNumbers[4] = {"01", "02", "03", "04"};
    m_icons = resources->getImageSet("data/gui/map/icons");
    for (const char* n : kNumbers)
        m_lines.push_back(resources->getImageAnimation(std::string("data/gui/map/lines/") + n));
    for (const char* n : kNumbers)
        m_shadeLines.push_back(resources->getImageAnimation(std::string("data/gui/map/lines_shade/") + n));
    m_patternLines.push_back(resources->getImageAnimation("data/gui/map/lines_pattern/01"));
    m_dashLines.push_back(resources->getImageAnimation("data/gui/map/lines_dash/01"));
    m_areas = resources->getImageSet("data/gui/map/areas");
    for (const char* n : kNumbers)
        m_particleLines.push_back(resources->getImageAnimation(std::string("data/gui/map/lines/") + n));
    // A missing folder leaves its slot empty: those pieces are not drawn.
    m_particleLines.erase(std::remove(m_particleLines.begin(), m_particleLines.end(), nullptr), m_particleLines.end());
    return true;
}

void AWorldMap::resetView()
{
    m_zoom = kMapStartZoom;
    m_openTime = 0.0f;
    m_zoomedOut = false;
    m_outerView = false;
    if (ensureCameraController()) {
        m_cameraController->setTopDownDistance(kMapStartZoom);
        m_cameraController->updateProjection();
    }
    m_panVelocity = glm::vec2(0.0f);
    movePointerObject(m_pointerObject, getViewTarget());
    if (XKInputState* input = XKInputState::instance()) {
        input->m_axisX = 0.0f;
        input->m_axisY = 0.0f;
        input->m_actionPressed = false;
        input->m_confirmPressed = false;
        input->m_backPressed = false;
        input->m_mapPressed = false;
        input->m_menuPressed = false;
    }
}

namespace {

// Icon k of the map's symbols; false when the set lacks it (nothing is drawn).
bool drawIcon(const XKImageSet* icons, int32_t k, glm::vec2 p, float angle, float scale, float depth, uint32_t color)
{
    if (icons == nullptr || k < 0 || k >= icons->getImageCount())
        return false;
    const XKImageEntry& entry = icons->getEntries()[static_cast<size_t>(k)];
    if (entry.getImage() == nullptr)
        return false;
    const float s = scale * entry.scale;
    entry.getImage()->draw(p, angle + entry.angle, s, depth + scale * entry.depthOffset, color);
    return true;
}

int32_t markerIcon(const AMapMarker& marker)
{
    switch (marker.kind) {
    case 111:
    case 112:
    case 113:
        return 35;
    case 114:
        return 33;
    case 1125:
        return 7;
    case 1126:
        return 1;
    case 1127:
        return 2;
    case 1129:
        return 10;
    case 1131:
        return 3;
    case 1132:
        return 8;
    case 1133:
        return 12;
    case kMapKindStoryteller:
        switch (marker.value) {
        case 2:
        case 33:
            return 11;
        case 3:
        case 34:
            return 30;
        case 4:
            return 36;
        default:
            return 17;
        }
    case 1600:
        return 9;
    case kMapKindPyramid:
        return 4;
    case kMapKindSphere:
        switch (marker.value) {
        case 2:
        case 3:
        case 4:
        case 8:
        case 9:
            return 13;
        default:
            return 15;
        }
    case 2051:
        return 32;
    case kMapKindPoint:
        return 23;
    case kMapKindGate:
        return 20;
    case kMapKindSubEntrance:
        return marker.value == 1 ? 34 : 21;
    default:
        return -1;
    }
}

glm::vec2 bezier(const glm::vec2 p[4], float t)
{
    const float u = 1.0f - t;
    return u * u * u * p[0] + 3.0f * u * u * t * p[1] + 3.0f * u * t * t * p[2] + t * t * t * p[3];
}

uint32_t flickerColour(uint32_t base, uint32_t spread)
{
    // Blue, green and red from three successive draws, in that order.
    const uint32_t b = base + randomUInt32() % spread;
    const uint32_t g = base + randomUInt32() % spread;
    const uint32_t r = base + randomUInt32() % spread;
    return packColor(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
}

} // namespace

void AWorldMap::drawLine(glm::vec2 from, glm::vec2 to, float depth, float scale, uint32_t color, int32_t variant,
    int32_t frame)
{
    const XKImageEntry* entry = lineFrame(m_lines, variant, frame);
    if (entry != nullptr)
        drawLineEntry(entry, from, to, depth + entry->depthOffset, scale, color);
}

void AWorldMap::drawShadeLine(glm::vec2 from, glm::vec2 to, float scale, uint32_t color, int32_t variant,
    int32_t frame)
{
    const XKImageEntry* entry = lineFrame(m_shadeLines, variant, frame);
    if (entry != nullptr)
        drawLineEntry(entry, from, to, entry->depthOffset + 3.0f, scale, color);
}

void AWorldMap::drawPatternLine(glm::vec2 from, glm::vec2 to, float scale, uint32_t color, int32_t frame)
{
    const XKImageEntry* entry = lineFrame(m_patternLines, 0, frame);
    if (entry != nullptr)
        drawLineEntry(entry, from, to, entry->depthOffset + 10.5f, scale, color);
}

void AWorldMap::drawDashedCurve(const glm::vec2 points[4], float depth, float scale, uint32_t color, int32_t pieces,
    XKRandom& random)
{
    const int32_t n = pieces <= 0 ? 16 : pieces;
    for (int32_t k = 1; k <= n; ++k) {
        const glm::vec2 from = bezier(points, static_cast<float>(k - 1) / static_cast<float>(n));
        const glm::vec2 to = bezier(points, static_cast<float>(k) / static_cast<float>(n));
        drawDash(from, to, depth, scale, color, random);
    }
}

void AWorldMap::drawDash(glm::vec2 from, glm::vec2 to, float depth, float scale, uint32_t color, XKRandom& random)
{
    const uint32_t r = random.nextUInt32();
    if (m_dashLines.empty() || m_dashLines.front() == nullptr)
        return;
    const XKImageEntry* entry = m_dashLines.front()->getFrame(static_cast<int32_t>(r % 3u));
    if (entry == nullptr || entry->getImage() == nullptr)
        return;
    const glm::vec2 d = to - from;
    const float angle = std::atan2(d.y, d.x) + kPi / 2.0f + entry->angle;
    drawStretched(*entry->getImage(), from, angle, scale * 0.6666667f * entry->scale, entry->scale * scale,
        depth + entry->depthOffset, color);
}

void AWorldMap::drawSceneCells(const AMapScene& record, glm::vec2 origin, float lineScale)
{
    XKResourceMgr* resources = XKResourceMgr::instance();
    XKSpriteVertexBuffer* fills = nullptr;
    XKTexRect centre{0, 0, 0, 0};
    if (resources != nullptr && m_areas != nullptr && m_areas->getImageCount() > 0) {
        const XKImage* area = m_areas->getImage(0);
        const std::vector<XKSpriteVertexBuffer*>& buffers = resources->getSpriteBatch().getLayerBuffers();
        if (area != nullptr && area->m_bufferIndex >= 0 && area->m_bufferIndex < static_cast<int32_t>(buffers.size())) {
            fills = buffers[static_cast<size_t>(area->m_bufferIndex)];
            const auto u = static_cast<int16_t>((area->m_texRect.uMin + area->m_texRect.uMax) / 2);
            const auto v = static_cast<int16_t>((area->m_texRect.vMin + area->m_texRect.vMax) / 2);
            centre = XKTexRect{u, v, u, v};
        }
    }
    if (fills != nullptr)
        fills->clear();
    const auto vertex = [&](XKSpriteVertex* out, glm::vec2 p, uint32_t colour) {
        out->x = p.x;
        out->y = p.y;
        out->z = -4.0f;
        out->color = colour;
        out->u = centre.uMin;
        out->v = centre.vMin;
    };
    for (const AMapCell& cell : record.m_cells) {
        const glm::vec2 q = origin + glm::vec2(cell.x, cell.y);
        const size_t n = cell.edges.size();
        if ((cell.flags & kMapCellNoOutline) != 0) {
            // No fill.
        } else if ((cell.flags & kMapCellBlocked) != 0) {
            drawIcon(m_icons, 24 + static_cast<int32_t>(static_cast<uint32_t>(cell.id) % 3u), q, 0.0f, 6.6666f, 8.0f,
                kWhite);
        } else if (fills != nullptr && n > 0) {
            const bool water = (cell.flags & kMapCellWater) != 0;
            const uint32_t centreColour = water ? kWaterColour : mapGroundColour(cell.height);
            for (size_t i = 0; i < n; ++i) {
                const AMapCellEdge& a = cell.edges[i];
                const AMapCellEdge& b = cell.edges[(i + 1) % n];
                XKSpriteVertex* tri = fills->appendVertices(3);
                if (tri == nullptr)
                    break;
                vertex(tri, q, centreColour);
                vertex(tri + 1, origin + glm::vec2(a.x, a.y), water ? kWaterColour : mapGroundColour(a.height));
                vertex(tri + 2, origin + glm::vec2(b.x, b.y), water ? kWaterColour : mapGroundColour(b.height));
            }
            if (fills->getFreeVertices() < 60) {
                fills->drawTriangles();
                fills->clear();
            }
        }
        for (size_t i = 0; i < n; ++i) {
            const AMapCellEdge& e = cell.edges[i];
            const AMapCellEdge& next = cell.edges[(i + 1) % n];
            const glm::vec2 k0 = origin + glm::vec2(e.x, e.y);
            const glm::vec2 k1 = origin + glm::vec2(next.x, next.y);
            if ((e.flags & kMapEdgeArea) != 0)
                continue;
            if ((e.flags & kMapEdgeDrop) != 0) {
                drawLine(k0, k1, 6.0f, lineScale, mapCliffColour(cell.height), e.variant, e.frame);
                const glm::vec2 d = k1 - k0;
                const float length = std::sqrt(lengthSquared(d));
                const glm::vec2 normal = length > 0.0f ? glm::vec2(d.y, -d.x) / length * 50.0f : glm::vec2(0.0f);
                drawShadeLine(k1 + normal, k0 + normal, lineScale, mapShadeColour(cell.height), e.variant, e.frame);
                continue;
            }
            if ((e.flags & kMapEdgeWater) != 0) {
                drawLine(k0, k1, 7.0f, lineScale, kWaterColour, e.variant, e.frame);
                continue;
            }
            bool border = (e.flags & kMapEdgeBlocked) != 0;
            if (!border) {
                const bool open = (cell.flags & (kMapCellBlocked | kMapCellNoOutline)) == 0;
                if (open && e.neighbour < 0) {
                    border = true;
                } else if (e.neighbour >= 0) {
                    const auto it = record.m_cellIndex.find(e.neighbour);
                    if (it == record.m_cellIndex.end() || it->second < 0 ||
                        it->second >= static_cast<int32_t>(record.m_cells.size()))
                        border = true;
                    else
                        border = (record.m_cells[static_cast<size_t>(it->second)].flags &
                                     (kMapCellBlocked | kMapCellNoOutline)) != 0;
                }
            }
            if (border)
                drawLine(k0, k1, 5.0f, lineScale,
                    (cell.flags & kMapCellWater) != 0 ? kWaterColour : mapGroundColour(cell.height), e.variant,
                    e.frame);
        }
    }
    if (fills != nullptr && fills->getCount() > 0) {
        fills->drawTriangles();
        fills->clear();
    }
}

void AWorldMap::render()
{
    XKResourceMgr* resources = XKResourceMgr::instance();
    if (resources == nullptr || m_camera == nullptr || g_windowWidth <= 0)
        return;
    loadImages();
    // The map's images are loaded on first use: their layer is packed and uploaded here
    // (the GL thread) whenever its pack list changed.
    if (XKImageLayer* layer = resources->getLayer(resources->findLayerIndex(kMapLayerName))) {
        if (layer->packImages(true))
            layer->uploadTextures();
    }
    XKSpriteBatch& batch = resources->getSpriteBatch();
    batch.clear();
    const glm::vec4 view = m_camera->getViewRect(m_zoom);
    const float v = (view.z - view.x) / static_cast<float>(g_windowWidth);
    const float w = std::clamp((m_zoom - kMapStartZoom) / 18000.0f * 0.5f, 0.0f, 0.5f);
    const float lineScale = (1.0f - w / 2.0f) * v;
    const float p = (1.0f - w) * v;
    if (!(p > 0.0f) || !std::isfinite(p))
        return; // a camera without a projection yet shows nothing

    // Which scenes: inside a scene apart the map shows that scene alone, or (with the
    // pointer or the outer view) only the outer scenes, without the avatar.
    const int32_t flags = m_currentSegment != nullptr ? static_cast<int32_t>(m_currentSegment->m_flags) : 0;
    bool currentOnly = false;
    bool outerOnly = false;
    bool drawAvatar = true;
    if (hasAny(flags, kMapSceneApart)) {
        if (m_pointerActive) {
            outerOnly = true;
            drawAvatar = false;
        } else {
            currentOnly = true;
        }
    }
    if (hasAny(flags, kMapSceneSub | kMapSceneSecret) && m_outerView) {
        currentOnly = false;
        outerOnly = true;
        drawAvatar = false;
    }

    for (const std::unique_ptr<AMapScene>& scenePtr : m_scenes) {
        const AMapScene& scene = *scenePtr;
        const bool isCurrent = &scene == m_currentScene;
        if (!scene.m_visited && !scene.hasRevealedSecret())
            continue;
        if (currentOnly && !isCurrent)
            continue;
        if (outerOnly && hasAny(scene.m_flags, kMapSceneApart))
            continue;
        if (hasAny(scene.m_flags, kMapSceneApart) && !isCurrent)
            continue;
        if (!boxesOverlap(grow(scene.getMapBox(), 5000.0f), view))
            continue;
        const glm::vec2 o = scene.m_position;
        drawSceneCells(scene, o, lineScale);

        for (size_t i = 0; i < scene.m_connections.size(); ++i) {
            const AMapConnection& c = scene.m_connections[i];
            if (static_cast<uint32_t>(c.targetScene) < static_cast<uint32_t>(scene.m_index))
                continue;
            const glm::vec2 a = o + glm::vec2(c.x, c.y);
            const glm::vec2 d{c.dx, c.dy};
            glm::vec2 p1;
            glm::vec2 p2;
            glm::vec2 b;
            bool farSeen = false;
            const AMapScene* target = getMapSceneByIndex(c.targetScene);
            const AMapConnection* far = target != nullptr ? target->getConnection(c.targetConnection) : nullptr;
            if (far != nullptr) {
                b = target->m_position + glm::vec2(far->x, far->y);
                const float l = std::sqrt(lengthSquared(b - a)) * 0.25f;
                p1 = a + l * d;
                p2 = b + l * glm::vec2(far->dx, far->dy);
                farSeen = far->entranceSeen != 0;
            } else {
                // Unlinked, or linked to an exit the other scene lacks: a stub.
                p1 = a + 300.0f * d;
                p2 = p1 + 300.0f * d;
                b = p2 + 300.0f * d;
            }
            m_linkRandom.seed(c.seed);
            const int32_t e = 18 + static_cast<int32_t>(m_linkRandom.nextUInt32() & 1u);
            const int32_t s = 18 + static_cast<int32_t>(m_linkRandom.nextUInt32() & 1u);
            const float ae = wordToFloat01(m_linkRandom.nextUInt32()) * kTwoPi;
            const float as = wordToFloat01(m_linkRandom.nextUInt32()) * kTwoPi;
            const float length = std::sqrt(lengthSquared(p1 - a)) * 4.0f / (p * 9.0f) * 0.6666f;
            const int32_t pieces = std::isfinite(length) ? static_cast<int32_t>(std::clamp(length, 4.0f, 48.0f)) : 4;
            const glm::vec2 shadowOffset{30.0f, -30.0f};
            if (c.entranceSeen != 0) {
                drawIcon(m_icons, s, a + shadowOffset, as, 0.6666f * p, 0.0f, kShadowColour);
                drawIcon(m_icons, s, a, as, 0.6666f * p, 10.0f, kWhite);
            }
            if (farSeen) {
                drawIcon(m_icons, e, b + shadowOffset, ae, 0.6666f * p, 0.0f, kShadowColour);
                drawIcon(m_icons, e, b, ae, 0.6666f * p, 10.0f, kWhite);
            }
            if (c.entranceSeen != 0 && farSeen) {
                const glm::vec2 shadow[4] = {a + shadowOffset, p1 + shadowOffset, p2 + shadowOffset, b + shadowOffset};
                drawDashedCurve(shadow, 0.0f, p, kShadowColour, pieces, m_linkRandom);
                const glm::vec2 curve[4] = {a, p1, p2, b};
                drawDashedCurve(curve, 6.0f, p, kWhite, pieces, m_linkRandom);
            }
        }

        for (const AMapMarker& marker : scene.m_markers) {
            const glm::vec2 at = o + glm::vec2(marker.x1, marker.y1);
            const float small = 0.6666f * p;
            if (marker.kind == kMapKindLine) {
                drawPatternLine(at, o + glm::vec2(marker.x2, marker.y2), p, kPatternLineColour, marker.value);
            } else if (marker.kind == kMapKindOneWaySlope) {
                const glm::vec2 dir{marker.x2, marker.y2};
                drawIcon(m_icons, 31, at + dir * (35.0f * 9.0f * 0.6666f), std::atan2(dir.y, dir.x), 5.9994f, 10.5f,
                    mapCliffColour(static_cast<float>(marker.value) + 100.0f));
            } else if (marker.kind == kMapKindSphere && marker.value == 5) {
                drawIcon(m_icons, 15, at, 0.0f, 0.3333f * p, 10.0f, kDarkDotColour);
            } else if (marker.kind == kMapKindPoint) {
                drawIcon(m_icons, 23, at, 0.0f, 0.39996f * p, 10.0f, kWhite);
            } else {
                drawIcon(m_icons, markerIcon(marker), at, 0.0f, small, 10.0f, kWhite);
            }
        }

        for (const AMapSecret& secret : scene.m_secrets) {
            if (secret.revealed == 0 || secret.found != 0)
                continue;
            const glm::vec2 at = o + glm::vec2(secret.x, secret.y);
            if (secret.kind == kMapKindComplexPattern || secret.kind == kMapKindPattern)
                drawIcon(m_icons, 6, at, 0.0f, p, 10.0f, flickerColour(200, 56));
            else if (secret.kind == kMapKindSphere)
                drawIcon(m_icons, 14, at, 0.0f, p, 10.0f, flickerColour(230, 26));
        }
    }

    if (drawAvatar) {
        const bool second = m_avatarEffectVariant == 1;
        const float scale = 0.6666f * v;
        const auto alpha = static_cast<uint8_t>(std::clamp(static_cast<int>(std::sin(m_blinkPhase) * 55.0f + 200.0f), 0, 255));
        drawIcon(m_icons, second ? 27 : 0, m_avatarMapPos, 0.0f, scale, 11.0f, kWhite);
        drawIcon(m_icons, second ? 28 : 29, m_avatarMapPos, 0.0f, scale, 12.0f, packColor(255, 255, 255, alpha));
    }
    m_particles.draw();
    batch.flush();
}

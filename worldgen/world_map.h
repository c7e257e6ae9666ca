// AWorldMap: the map of one world zone. It keeps one record (AMapScene) per scene it
// knows: where the scene lies on the map, the ground cells the player has seen, the
// links to the neighbouring scenes, markers of notable objects and the scene's
// findable things. It lays the scenes out from the zone's grid, follows the player
// from scene to scene, takes in what is on screen once per update, draws itself
// through the global sprite batch, and keeps its records in the zone's ".map" cache.
//
// Two threads use a map. The loader thread appends grid nodes under m_changeLock and
// writes the cache under m_recordLock; the main thread only try-locks m_recordLock
// and skips that frame's record work when the lock is taken.
//
// [SECTION] index: records (AMapScene), map data and reset, the ".map" cache, layout
// and scene changes, update, outlines and markers, pointer, rendering.
#pragma once

#include "core/random.h"
#include "render/particle_pool.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class AGameObject;
class AVoronoiCell;
class AWorldGridNode;
class AWorldSegment;
class AWorldZone;
class DeflateWriter;
class InflateReader;
class XKCamera;
class XKImage;
class XKImageAnimation;
class XKImageSet;
class XKMapCameraController;
struct ARoomInfo;

// Map cell flags (AMapCell::flags).
constexpr uint16_t kMapCellBlocked = 1u << 0;   // a blocked cell: drawn as a rock symbol
constexpr uint16_t kMapCellNoOutline = 1u << 1; // not filled and bordered by nothing
constexpr uint16_t kMapCellWater = 1u << 2;

// Map edge flags (AMapCellEdge::flags).
constexpr uint8_t kMapEdgeDrop = 1u << 0;    // a wall where this cell is the higher one
constexpr uint8_t kMapEdgeBlocked = 1u << 1; // between an open and a blocked cell
constexpr uint8_t kMapEdgeWater = 1u << 2;   // between a water and a dry cell
constexpr uint8_t kMapEdgeArea = 1u << 3;    // both cells are marked by a level area

// Scene flags as the map reads them (the scene record's bits).
constexpr int32_t kMapSceneSub = 1 << 0;
constexpr int32_t kMapSceneVis = 1 << 1;
constexpr int32_t kMapSceneSecret = 1 << 3;
constexpr int32_t kMapSceneApart = kMapSceneSub | kMapSceneVis | kMapSceneSecret; // kept out of the outer map

// Object type ids the map knows.
constexpr uint16_t kMapKindStoryteller = 1400;
constexpr uint16_t kMapKindPyramid = 2049;
constexpr uint16_t kMapKindSphere = 2050;
constexpr uint16_t kMapKindEntrance = 4096;
constexpr uint16_t kMapKindComplexPattern = 4099;
constexpr uint16_t kMapKindPattern = 4101;
constexpr uint16_t kMapKindPoint = 4110; // queueMapLine with both points equal
constexpr uint16_t kMapKindLine = 4111;  // queueMapLine, value = line frame
constexpr uint16_t kMapKindGate = 4202;
constexpr uint16_t kMapKindSubEntrance = 4203;
constexpr uint16_t kMapKindOneWaySlope = 4204;

// Cache file.
constexpr uint32_t kMapCacheVersion = 1;
constexpr uint32_t kMapEdgeRecordSize = 20;   // bytes the writer writes per edge
constexpr uint32_t kMapMarkerRecordSize = 28; // bytes the writer writes per marker
// What a reader accepts before it allocates anything: far beyond what a zone holds.
constexpr uint32_t kMaxMapScenes = 4096;
constexpr uint32_t kMaxMapCells = 65536;        // per scene
constexpr uint32_t kMaxMapCellEdges = 256;      // per cell
constexpr uint32_t kMaxMapConnections = 1024;   // per scene
constexpr uint32_t kMaxMapMarkers = 65536;      // per scene
constexpr uint32_t kMaxMapSecrets = 4096;       // per scene
constexpr uint32_t kMaxMapRecordSize = 1024;    // bytes, edge and marker records
constexpr size_t kMaxMapCacheFileBytes = 256u << 20;

// Layout.
constexpr float kMapLinkDistance = 1200.0f;  // units between two linked exits
constexpr float kMapOverlapMargin = 900.0f;  // units around every scene box
constexpr float kMapRepelStrength = 10.0f;
constexpr float kMapPullStrength = 5.0f;
constexpr float kMapVelocityKeep = 0.7f;     // per relaxation step
constexpr int32_t kMapLayoutSteps = 60;
constexpr float kMapLayoutStep = 1.0f / 60.0f;

// Update and view.
constexpr float kMapStartZoom = 6000.0f;      // camera distance above the map
constexpr float kMapZoomedOutZoom = 24000.0f;
constexpr float kMapOutlineInterval = 0.2f;   // s between outline rebuilds
constexpr float kMapOutlineInset = 20.0f;     // units the visible rectangle shrinks by
constexpr float kMapHomeMargin = 1200.0f;     // units kept about the rooms the view opens on
constexpr float kMapMarkerSpread = 800.0f;    // ordinary markers keep this far apart
constexpr int32_t kMapMarkerSpreadRounds = 8;
constexpr float kMapPlacedNear = 250000.0f;   // squared units: the same placed marker
constexpr float kMapLineNear = 100.0f;        // squared units, points and lines
constexpr float kMapGateStorytellerGap = 600.0f;
constexpr int32_t kMapParticleCount = 512;
constexpr float kMapPointerDuration = 4.0f;   // s

// One edge of a seen cell, from its corner to the next (20 bytes in the file).
struct AMapCellEdge {
    float x = 0.0f;       // the corner where the edge starts
    float y = 0.0f;
    float height = 0.0f;  // ground height sampled for the corner
    int32_t neighbour = -1; // cell id across the edge, -1 for none
    uint8_t flags = 0;    // kMapEdge...
    uint8_t variant = 0;  // line image 0..3
    uint8_t frame = 0;    // line frame 0..2
    uint8_t reserved = 0;
};

struct AMapCell {
    int32_t id = 0;      // the voronoi cell's index
    float x = 0.0f;      // centre
    float y = 0.0f;
    int16_t height = 0;
    uint16_t flags = 0;  // kMapCell...
    std::vector<AMapCellEdge> edges; // one per polygon corner, in polygon order
};

struct AMapConnection {
    std::string name;    // the exit or entrance
    float x = 0.0f;      // link point
    float y = 0.0f;
    float dx = 0.0f;     // direction out of the scene
    float dy = 0.0f;
    int32_t targetScene = -1;
    int32_t targetConnection = -1;
    uint32_t seed = 0;   // keeps the link's drawing the same every frame
    uint8_t entranceSeen = 0;
};

// An object marker (28 bytes in the file).
struct AMapMarker {
    float x1 = 0.0f;
    float y1 = 0.0f;
    float x2 = 0.0f;
    float y2 = 0.0f;
    uint16_t kind = 0;   // the object's type id, kMapKindPoint or kMapKindLine
    uint16_t zero = 0;
    int32_t value = 0;   // ambience code, slope height or line frame
    uint32_t key = 0;    // FNV-1a of the object's name
};

struct AMapSecret {
    float x = 0.0f;
    float y = 0.0f;
    uint16_t kind = 0;
    uint8_t revealed = 0; // shown by the pointer animation
    uint8_t found = 0;
    std::string name;
};

// One queued request of AWorldMap::queueMapLine. The scene is kept by name and
// flags: the segment may be unloaded before the map's next update.
struct AQueuedMapMarker {
    bool hasScene = false;
    std::string sceneName;
    int32_t sceneFlags = 0;
    glm::vec2 point1{0.0f};
    glm::vec2 point2{0.0f};
    uint16_t kind = 0;
    int32_t value = 0;
    uint32_t key = 0;
};

// The marker kinds whose duplicates are recognised by place (the rest spread apart).
bool isPlacedMarkerKind(uint16_t kind);

// [SECTION] Records

class AMapScene {
public:
    AMapScene() = default;
    AMapScene(int32_t index, const std::string& name, int32_t flags);

    bool serialize(DeflateWriter& writer) const;
    // Reads one record; false on a wrong tag, a count or record size beyond the
    // reader's bounds, or a failed reader.
    bool deserialize(InflateReader& reader);

    // Forgets the seen cells and markers and hides every secret again.
    void clearOutline();

    int32_t findConnection(const std::string& name) const;
    AMapConnection* getConnection(int32_t index);
    const AMapConnection* getConnection(int32_t index) const;
    // The connection's seed is one draw of the global generator.
    int32_t addConnection(const std::string& name, glm::vec2 point, glm::vec2 direction, int32_t targetScene,
        int32_t targetConnection);
    int32_t setConnection(const std::string& name, glm::vec2 point, glm::vec2 direction);
    int32_t setLinkedConnection(const std::string& name, glm::vec2 point, glm::vec2 direction, int32_t targetScene,
        int32_t targetConnection);
    int32_t setConnectionTarget(int32_t index, int32_t targetScene, int32_t targetConnection);

    void setSecret(glm::vec2 point, uint16_t kind, const std::string& name);
    void setSecretsFromObjects(const std::vector<AGameObject*>& objects);
    bool hasRevealedSecret() const;
    bool allStorytellersFound() const;
    void setGridPosition(int32_t column, int32_t row, int32_t nodeType);

    void applyRoomInfo(const ARoomInfo* info);
    void repelOverlaps(float step, const std::vector<std::unique_ptr<AMapScene>>& records);
    void pullConnections(float step, const std::vector<std::unique_ptr<AMapScene>>& records);

    // The outline of what the rectangle shows of the segment (see the map update).
    void buildOutline(AWorldSegment& segment, const glm::vec4& rect,
        const std::function<bool(const AGameObject&)>& isFollower = {});
    AMapCell makeCell(const AVoronoiCell& cell, const AWorldSegment& segment) const;
    // isFollower tells whether the avatar leads the object (such objects are not marked).
    void addMarkerForObject(AGameObject& object, const std::function<bool(const AGameObject&)>& isFollower = {});
    void addObjectMarker(glm::vec2 point1, glm::vec2 point2, uint16_t kind, int32_t value, uint32_t key);
    void moveObjectMarker(glm::vec2 from, glm::vec2 to, uint16_t kind);
    void markSecretFound(AGameObject* object);
    void markSecretFoundAndMark(AGameObject& object, const std::function<bool(const AGameObject&)>& isFollower = {});

    // Scene box in map coordinates.
    glm::vec4 getMapBox() const;

    std::string m_name;
    int32_t m_index = 0;
    int32_t m_gridX = -1;
    int32_t m_gridY = -1;
    int32_t m_nodeType = 0;
    int32_t m_flags = 0;               // scene flags
    glm::vec4 m_bounds{0.0f};          // scene box, scene coordinates
    glm::vec2 m_position{0.0f};        // offset of the scene in map coordinates
    glm::vec2 m_velocity{0.0f};        // layout only, not stored
    std::vector<AMapCell> m_cells;
    std::unordered_map<int32_t, int32_t> m_cellIndex;
    std::vector<AMapConnection> m_connections;
    std::vector<AMapSecret> m_secrets;
    std::vector<AMapMarker> m_markers;
    bool m_visited = false;
    bool m_fixed = false;
    bool m_roomInfoApplied = false;    // not stored
};

class AWorldMap {
public:
    AWorldMap();
    ~AWorldMap();
    AWorldMap(const AWorldMap&) = delete;
    AWorldMap& operator=(const AWorldMap&) = delete;

    // The camera the map's layer draws with; the engine sets it once at start-up and
    // init hands it to every map made afterwards.
    static void setMapCamera(XKCamera* camera);

    // [SECTION] Map data

    // Attaches the zone and takes the map camera; may run on the loader thread, which
    // makes zones. The camera controller is made by the first update or view reset and
    // the images are loaded by the first render (main thread, GL context), so that
    // nothing here touches the camera the main thread draws with.
    void init(AWorldZone* zone);
    // Makes the camera controller when there is a camera; false without one.
    bool ensureCameraController();
    void reset();
    AMapScene* getMapScene(const std::string& name, int32_t flags);
    AMapScene* findMapScene(const std::string& name);
    AMapScene* getMapSceneByIndex(int32_t index);
    AMapScene* getMapSceneFor(const AWorldSegment* segment);
    void clearSceneRecord(const AWorldSegment* segment);
    int32_t getSceneCount() const { return static_cast<int32_t>(m_scenes.size()); }

    // [SECTION] Cache

    // temp folder + "cache/" + zone name + ".map"; empty without a zone, a temp folder
    // or with a zone name that could leave the cache folder.
    std::string getCachePath() const;
    // Written atomically: a failed write keeps the old file.
    bool serializeMap();
    bool serializeMapLocked();
    bool deserializeMap();
    // The file's bytes, and reading them from memory (the fuzz target's entry).
    bool serializeToBytes(std::string& bytes) const;
    bool deserializeFromBytes(const std::string& bytes, const std::string& sourceName);

    // [SECTION] Layout and scene changes

    void newWorldLayout();
    void postScenesChanged(const std::vector<AWorldGridNode*>& nodes);
    void updateScenesChangedCmd();
    void linkConnections(const std::vector<AMapScene*>& records);
    void placeLinkedScenes(const std::vector<AMapScene*>& records, bool onlyUnvisited);
    void relaxLayout(float step);
    void setCurrentScene(AWorldSegment* segment, glm::vec2 entryPoint);
    void enterScene(AWorldSegment* segment, const std::string& entranceName, glm::vec2 entrancePoint,
        glm::vec2 entranceDirection);
    void leaveSceneByExit(glm::vec2 exitPoint, glm::vec2 exitDirection, const std::string& exitName);
    void leaveScene();

    // [SECTION] Update, outlines and markers

    // Once per update while a world is active; mapShown is the game flow's world-map
    // flag.
    void update(float dt, bool mapShown);
    void setVisibleRect(const glm::vec4& rect);
    void flushMarkerQueues();
    // Retain the object; the next update marks it (found: its secret first).
    void queueMarker(AGameObject* object);
    void queueFoundMarker(AGameObject* object);
    void queueMapLine(AWorldSegment* segment, glm::vec2 point1, glm::vec2 point2, uint16_t kind, int32_t value);
    void moveObjectMarkerFor(const AWorldSegment* segment, glm::vec2 from, glm::vec2 to, uint16_t kind);
    void markSecretFoundFor(AGameObject* object);
    bool showNearestMarker(uint16_t kind);
    void pointAtMarker(AMapScene* record, AMapSecret* secret);
    bool areAllMarkersFound() const;
    bool isBusy() const;
    void resetPointerAndView();
    void toggleOuterView();
    bool toggleZoomedOut();
    glm::vec2 getAvatarMapPosition() const;
    // The part of the map the view opens on and glides back to: the current room's box
    // with the boxes of the rooms its links lead to that the map draws; inside a room
    // apart, that room alone. False (and the box untouched) without a current room.
    bool getHomeBox(glm::vec4& box) const;
    // The middle of the home box; the avatar's place without one.
    glm::vec2 getViewTarget() const;
    // The camera distance at which the home box, with kMapHomeMargin about it, fits the
    // window's picture; never below kMapStartZoom.
    float getHomeZoom() const;
    void updatePointer(float dt);
    void updateZoom(float dt);
    void spawnPointerParticle(glm::vec2 point, float radius, uint32_t color);
    // Amount of the post effects behind the open map, 0..1 (the engine reads it).
    float getBackdropAmount() const { return m_backdropAmount; }

    // [SECTION] Rendering

    void resetView();
    void render();
    void drawSceneCells(const AMapScene& record, glm::vec2 origin, float lineScale);
    void drawLine(glm::vec2 from, glm::vec2 to, float depth, float scale, uint32_t color, int32_t variant,
        int32_t frame);
    void drawShadeLine(glm::vec2 from, glm::vec2 to, float scale, uint32_t color, int32_t variant, int32_t frame);
    void drawPatternLine(glm::vec2 from, glm::vec2 to, float scale, uint32_t color, int32_t frame);
    void drawDashedCurve(const glm::vec2 points[4], float depth, float scale, uint32_t color, int32_t pieces,
        XKRandom& random);
    void drawDash(glm::vec2 from, glm::vec2 to, float depth, float scale, uint32_t color, XKRandom& random);
    // Loads the images when they are not loaded yet; false without a resource manager.
    bool loadImages();

    // Hooks into the game flow and the avatar, which the map does not own.
    std::function<void()> m_showMap;                          // sets the game flow's world-map flag
    std::function<bool(const AGameObject&)> m_isAvatarFollower; // the avatar leads the object
    int32_t m_avatarEffectVariant = 0; // the avatar's effect variant (1: the second avatar marker)

    // [SECTION] Members
    AWorldZone* m_zone = nullptr;
    AWorldSegment* m_currentSegment = nullptr;
    glm::vec4 m_visibleRect{0.0f};
    bool m_visibleRectSet = false;
    glm::vec4 m_bounds{0.0f};
    float m_rebuildTimer = 0.0f;
    float m_openTime = 0.0f;
    glm::vec2 m_panVelocity{0.0f};
    float m_blinkPhase = 0.0f;
    AMapScene* m_currentScene = nullptr;
    AMapScene* m_previousScene = nullptr;
    glm::vec2 m_exitPoint{0.0f};
    int32_t m_exitConnection = -1;
    std::vector<std::unique_ptr<AMapScene>> m_scenes;
    std::unordered_map<std::string, int32_t> m_sceneIndex;
    std::mutex m_changeLock;
    std::vector<AWorldGridNode*> m_changedNodes;
    // Set by the loader thread, read without the lock by the main thread.
    std::atomic<bool> m_scenesChanged{false};
    std::mutex m_recordLock;
    // The three queues take entries from any thread (objects of a scene that the
    // loader is still setting up) and are flushed by the map update.
    std::mutex m_queueLock;
    std::vector<AGameObject*> m_foundQueue;  // retained; guarded by m_queueLock
    std::vector<AGameObject*> m_markerQueue; // retained; guarded by m_queueLock
    std::vector<AQueuedMapMarker> m_queuedMarkers; // guarded by m_queueLock
    XKCamera* m_camera = nullptr;
    float m_zoom = kMapStartZoom;
    std::unique_ptr<XKMapCameraController> m_cameraController;
    AGameObject* m_pointerObject = nullptr; // owned (retained once)
    bool m_zoomedOut = false;
    bool m_outerView = false;
    AMapScene* m_pointerScene = nullptr;
    int32_t m_pointerSecret = -1; // index in m_pointerScene's secrets (room info may replace them)
    glm::vec2 m_pointerStart{0.0f};
    float m_pointerTime = 0.0f;
    bool m_pointerActive = false;
    bool m_pointerArrived = false;
    bool m_recentre = false;
    glm::vec2 m_avatarMapPos{0.0f};
    XKImageSet* m_icons = nullptr; // retained
    XKImageSet* m_areas = nullptr;
    std::vector<XKImageAnimation*> m_lines;
    std::vector<XKImageAnimation*> m_shadeLines;
    std::vector<XKImageAnimation*> m_dashLines;
    std::vector<XKImageAnimation*> m_patternLines;
    std::vector<XKImageAnimation*> m_particleLines;
    AParticlePool m_particles;
    bool m_mapShown = false;       // the flag of the last update
    bool m_runWasHeld = false;     // Shift in the last update (the map reacts to its press)
    bool m_imagesLoaded = false;
    float m_backdropAmount = 0.0f;
    XKRandom m_linkRandom{0};      // the link strokes' generator, reseeded per link
};

// AWorldSegment: one scene (one room of a world zone) at run time. It owns
// everything that lives in the scene: the cell grid with its ground grids, the
// voronoi ground cells, the game objects in the static, dynamic and entrance lists,
// the logic objects, the add and removal queues that keep the lists stable during a
// frame, the name map and the quad tree, the named areas and paths, the gates,
// spheres and sub-entrances, the spawn points, the wind and the effect particles.
// Objects point back to it and ask it for the ground, for other objects and for
// their scene's names. It is built on the loader thread (createWorldSegment or the
// scene cache) and then used by the main thread alone; it has no lock of its own.
//
// Index of the implementation files:
//   world_segment.cpp          [SECTION] construction, teardown, cell grid, caching
//   world_segment_objects.cpp  [SECTION] object lists, queues, names, frame update
//   world_segment_queries.cpp  [SECTION] ground, orientation and object queries
//   world_segment_exits.cpp    [SECTION] entrances, gates, spheres, avatar placement
//   world_segment_render.cpp   [SECTION] render passes
//   world_segment_ground.cpp   [SECTION] ground set-up, colours, brushes, cell flags, slopes
//   world_segment_paths.cpp    [SECTION] path curves and named paths
//   world_segment_wind.cpp     [SECTION] ambient wind and emitters
//   world_segment_setup.cpp    [SECTION] building a scene from its level file
//   world_segment_reward.cpp   [SECTION] storyteller reward
//   ground_decoration.cpp      [SECTION] decals and slope bottoms
#pragma once

#include "core/color.h"
#include "core/color_grid.h"
#include "core/random.h"
#include "objects/area_shape.h"
#include "objects/game_object_list.h"
#include "objects/voronoi_graph.h"
#include "render/camera.h"
#include "render/particle_pool.h"
#include "segment/ground_grid.h"
#include "segment/logic_object_list.h"
#include "segment/named_path.h"
#include "segment/quad_tree.h"
#include "segment/wind.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class AAvatar;
class AEntrance;
class AGameObject;
class AGate;
class ALevelScene;
class ALogicObject;
class APatternLayout;
class ASphere3d;
class ASubEntrance;
class AWorldSegmentData;
class AWaterArea;
class AWorldZone;
class XKImage;
class XKImageSet;

// Scene flags (AWorldSegment::m_flags), from the level file's scene record.
constexpr uint32_t kSceneFlagSub = 1u << 0;    // "sub": a sub-scene (cave colours, no ambient wind)
constexpr uint32_t kSceneFlagVis = 1u << 1;    // "vis": no ambient wind
constexpr uint32_t kSceneFlagFdr = 1u << 2;    // "fdr": handed to the ground set-up
constexpr uint32_t kSceneFlagSecret = 1u << 3; // "sec": a secret scene

constexpr uint32_t kSegmentQuadTreeLevels = 7;     // levels of the object quad tree over the scene rectangle
constexpr float kSegmentCellSize = 512.0f;         // world units per ground cell
constexpr int32_t kSegmentGridResolution = 64;     // samples per ground-grid side
constexpr size_t kSegmentListReserve = 2048;       // objects per list, reserved at construction
constexpr size_t kRenderListReserve = 2048;        // visible objects per frame
constexpr size_t kShadowListReserve = 4096;        // shadow casters per frame
constexpr size_t kQueryReserve = 1024;             // hits of one object query
constexpr size_t kTargetQueryReserve = 32;         // hits of a target search
constexpr int32_t kSegmentParticleCount = 1000;    // effect particles of the scene's objects

// Spawn points (ASpawnPoint::kind).
constexpr uint32_t kSpawnKindStart = 1; // level tag "start"
constexpr uint32_t kSpawnKindGate = 2;  // level tag "gate"

// Message codes the segment sends.
constexpr int32_t kMessageTouch = 4;            // to the first sphere
constexpr int32_t kMessageStorytellerLeave = 6; // to a storyteller replaced by a pyramid
constexpr int32_t kMessageAppear = 8;           // to a reward that fades in
constexpr int32_t kMessageExitsEntered = 240;   // to every exit: the avatar entered the scene
constexpr int32_t kMessageGateNotice = 241;
constexpr int32_t kMessageRewardGate = 242;     // to a gate left by a storyteller
constexpr int32_t kMessageSubEntranceNotice = 243;
constexpr int32_t kMessageAvatarReset = 1025;   // to the avatar when it is placed

// A place where the avatar may appear (12 bytes, as the scene cache stores it).
struct ASpawnPoint {
    float x = 0.0f;
    float y = 0.0f;
    uint32_t kind = kSpawnKindStart;
};
static_assert(sizeof(ASpawnPoint) == 12, "a spawn point is stored as three words");

// A named place of the scene: a level location (kind kAreaPoint) or a level area
// (kind kAreaEllipse, with its drawn half sizes), with its height. The weight is
// the shape's area value: 1 for a location, pi x half width x half height for an area.
struct ANamedArea : AAreaShape {
    float m_height = 0.0f;
};

// The seven colour views of a scheme image, valid while the scheme is held.
struct AColorScheme {
    XKImage* image = nullptr;           // retained from the resource manager; null with the built-in scheme
    XKColorGrid views[kColorViewCount]; // AGroundColorView order
};

class AWorldSegment {
public:
    // [SECTION] Construction and the cell grid

    // An empty segment whose generator is seeded with the id; its wind angle is one
    // draw of the calling thread's global generator (reseeded with the id by the
    // builder, so the angle is reproducible).
    explicit AWorldSegment(int32_t id);
    // clear, then gives back the colour scheme and the brush sets.
    ~AWorldSegment();
    AWorldSegment(const AWorldSegment&) = delete;
    AWorldSegment& operator=(const AWorldSegment&) = delete;

    // Empties the lists and queues, then frees the cell grid, the ground grids, the
    // water areas and the wind emitters and forgets the entry references and the
    // exit arrays.
    void clear();
    // The teardown of the lists and queues. An object that another holder still
    // retains is not deleted: it loses its segment and its last holder deletes it.
    void clearObjects();
    // Sizes the cell grid (nothing when the size is unchanged; a segment that has a
    // grid is cleared first) and the scene rectangle around the origin.
    void setGridSize(int32_t columns, int32_t rows);
    // Creates, stores and returns the ground grid of a cell; null outside the grid.
    AGroundGrid* createGroundGrid(int32_t column, int32_t row);
    // The ground grid of the cell under the point (indices truncated toward zero,
    // then tested), or null.
    AGroundGrid* getGroundGridAt(float x, float y) const;
    // Before the scene cache is written: the logic objects' pre-save hooks, then the
    // pending post-load objects whose fade finishes leave the post-load lists.
    void prepareForSave();
    // Sets the scene rectangle and lays the object quad tree over its size without a
    // cell grid (scenes that only hold objects, such as scratch segments).
    void setRect(const glm::vec4& rect);

    int32_t getId() const { return m_id; }
    const std::string& getLevelDefinitionName() const { return m_definitionName; }
    const std::string& getWorldZoneName() const { return m_zoneName; }
    void setLevelDefinitionName(const std::string& name) { m_definitionName = name; }
    void setWorldZoneName(const std::string& name) { m_zoneName = name; }
    bool isTearingDown() const { return m_tearingDown; }

    // Stores a copy of the record under its own name, replacing an entry of that name.
    void addNamedArea(const ANamedArea& area);
    AGameObject* getMessageSender() const { return m_messageSender; }
    void setMessageSender(AGameObject* sender) { m_messageSender = sender; }
    AGameObject* getImpulseSource() const { return m_pusher; }
    void setImpulseSource(AGameObject* source) { m_pusher = source; }
    // One word of the segment's generator as a float in [-1, 1).
    float randomSigned();

    // [SECTION] Object lists, queues and the frame update

    // AGOT 0: addStaticObject, AGOT 1: addDynamicObject; any other AGOT is refused
    // with an error line. Null: nothing. False when refused or null.
    bool addObject(AGameObject* object, bool immediate = true);
    // Null is ignored. Retains the object and makes this its segment; immediate adds
    // it to the list, the quad tree and the name map at once, otherwise it waits in
    // the queue that the next update flushes.
    void addDynamicObject(AGameObject* object, bool immediate);
    void addStaticObject(AGameObject* object, bool immediate);
    // Nothing while the segment is torn down; by AGOT as the two below.
    void removeObject(AGameObject* object);
    // Nothing while the segment is torn down or when the object is flagged removed
    // already; otherwise flags it removed and queues it.
    void removeDynamicObject(AGameObject* object);
    void removeStaticObject(AGameObject* object);
    // Gives back a reference another holder took. At count 0 the object is hidden,
    // retained again and queued for removal, so that the next update deletes it.
    void releaseObject(AGameObject* object);
    // An object removed from the lists while another holder kept it is being
    // deleted by that holder: the segment no longer remembers it (called by the
    // object's destructor).
    void forgetRemovedObject(AGameObject* object);
    void addLogicObject(ALogicObject* object);
    void removeLogicObject(ALogicObject* object);
    // The object takes the name's entry (a later object of the same name wins).
    void registerObjectName(AGameObject* object);
    AGameObject* findObject(std::string_view name) const;
    // Appends the objects found under the ":"-separated names, in their order.
    void findObjectsByNameList(std::string_view names, std::vector<AGameObject*>& out) const;
    // Moves an object of another segment into this one at the point on the ground;
    // the old segment's reference becomes this one's. The object loses its name.
    void transferObject(AGameObject* object, glm::vec2 point);
    void requestPostLoadUpdate(AGameObject* object);
    void cancelPostLoadUpdate(AGameObject* object);
    void requestRunOncePostLoad(AGameObject* object);
    void cancelRunOncePostLoad(AGameObject* object);
    // Deletes an object that was made for the segment but never added to it (a
    // placement that did not fit, a record that could not be read back), taking it
    // off the post-load lists its set-up may have put it on.
    void discardUnplacedObject(AGameObject* object);
    void updatePostLoadObjects(float dt);
    // Once after a scene was read back: postLoadUpdate(1/60) on the run-once list.
    void runPostLoadUpdate();
    // Retains the object for the world map.
    void addTrackedObject(AGameObject* object);
    void collectActiveTrackedObjects(std::vector<AGameObject*>& out) const;
    // Flushes the queues in their fixed order, then (dt > 0 only) updates the avatar,
    // the logic objects, the dynamic objects, the entrances, the wind, the pending
    // post-load objects, the water areas, the wind emitters and the particles.
    void update(float dt);
    // The queue flush alone (the first part of update).
    void flushObjectQueues();

    const AGameObjectList& getStaticObjects() const { return m_staticObjects; }
    const AGameObjectList& getDynamicObjects() const { return m_dynamicObjects; }
    const AGameObjectList& getEntrances() const { return m_entrances; }
    const ALogicObjectList& getLogicObjects() const { return m_logicObjects; }

    // [SECTION] Ground queries (0, null or black outside the ground grids)

    float getGroundHeight(float x, float y) const;
    float getGroundHeight(glm::vec2 p) const { return getGroundHeight(p.x, p.y); }
    // The sample's height plus the water depth of its kind: the water surface.
    float getSurfaceHeight(glm::vec2 p) const;
    AGroundPoint* getGroundPoint(float x, float y);
    const AGroundPoint* getGroundPoint(float x, float y) const;
    Color getGroundColor(glm::vec2 p) const;
    // Appends the grid of every cell the rectangle overlaps, row by row (indices
    // clamped into the grid).
    void getGroundGridsInRect(const ABox& rect, std::vector<AGroundGrid*>& out) const;
    void setGroundKindInRadius(glm::vec2 p, float radius, uint8_t kind);
    void paintGroundInRadius(glm::vec2 p, float radius, uint8_t kind);
    void paintPathAt(glm::vec2 p);
    void darkenDecalsNear(glm::vec2 p, float height);
    // A wall edge of the nearest cell lies within 75 units of the point.
    bool isNearWall(glm::vec2 p) const;

    // [SECTION] Orientation

    float mirrorAngle(float angle) const;
    glm::vec2 mirrorVector(glm::vec2 v) const;

    // [SECTION] Named data

    const ANamedArea* findArea(std::string_view name) const;
    const ANamedPathGroup* findPath(std::string_view name) const;
    // The trodden paths laid on the ground (each a curve over its cells).
    const std::vector<std::unique_ptr<APathCurve>>& getPathCurves() const { return m_pathCurves; }
    APatternLayout* findPatternLayout(std::string_view name) const;
    // The layout of that name (created empty on first use) gains the location.
    void addPatternLocation(const std::string& layoutName, const std::string& locationName, glm::vec2 point,
        int32_t colorIndex);
    // The layout of that name gains the path; nothing when there is no such layout.
    void addPatternPath(const std::string& layoutName, const std::string& fromName, const std::string& toName);

    // [SECTION] Object queries (hits come from the quad tree in its order)

    void getObjectsOfType(glm::vec2 p, float radius, uint16_t typeId, std::vector<AGameObject*>& out) const;
    void getObjectsOfTypeInBox(glm::vec2 p, float halfSize, uint16_t typeId, std::vector<AGameObject*>& out) const;
    void getDynamicObjectsOfType(uint16_t typeId, std::vector<AGameObject*>& out) const;
    void getAnimalsInRadius(glm::vec2 p, float radius, std::vector<AGameObject*>& out) const;
    void getNearbyObjects(glm::vec2 p, std::vector<AGameObject*>& out) const;
    void getCloseObjects(glm::vec2 p, std::vector<AGameObject*>& out) const;
    void getCollidersNear(glm::vec2 p, std::vector<AGameObject*>& out) const;
    // How many of its objects the segment has deleted so far: a caller that keeps
    // object pointers from one update to the next looks them up again when it moved.
    uint64_t objectDeletions() const { return m_objectDeletions; }
    bool hasSceneryInRadius(glm::vec2 p, float radius) const;
    // `out` holds exactly the objects found afterwards.
    void getObjectsInRadiusList(glm::vec2 p, float radius, uint32_t excludeMask, std::vector<AGameObject*>& out) const;
    bool getObjectsInRect(const ABox& rect, std::vector<AGameObject*>& out) const;
    bool getCollidingObjects(const ACollisionBody& body, std::vector<AGameObject*>& out) const;
    bool getCollidingObjectsInRect(const ABox& rect, const ACollisionBody& body, std::vector<AGameObject*>& out) const;
    bool hasCollisionAt(const ACollisionBody& body) const;
    AGameObject* findNearestObjectOfType(glm::vec2 p, float radius, uint16_t typeId) const;
    AGameObject* findNearestActiveObject(glm::vec2 p, float radius, const AGameObject& seeker, bool heightCheck) const;
    AGameObject* findNearestReachableTarget(glm::vec2 p, const AGameObject& seeker) const;
    // What the tutorial's interaction hint points at: the nearest deer, rabbit,
    // sheep, pyramid, complex-pattern part or open simple complex pattern whose
    // centre lies within 205 units (plus its body radius) of p and within 100 units
    // of height z; the first of equal distances; null when none.
    AGameObject* findNearestFocusObject(glm::vec2 p, float z) const;
    // Whether a pattern that is not solved yet lies within 3000 units (plus its body
    // radius) of p: a large complex pattern that is not complete, else any other
    // pattern object (type id 4101) that is not solved. What the music plays its
    // pattern cue for.
    bool isUnsolvedPatternNear(glm::vec2 p) const;
    // One raw draw of the global generator picks among the objects of the type
    // between min and max (none drawn when there is none).
    AGameObject* pickRandomObjectNear(glm::vec2 p, float minDistance, float maxDistance, uint16_t typeId) const;
    bool findObjectOfTypeNear(glm::vec2 p, float radius, uint16_t typeId) const;
    int32_t countDeerNear(glm::vec2 p) const;
    bool isNearLandingBlocker(glm::vec2 p) const;
    AEntrance* findNearestEntrance(glm::vec2 p, const AGameObject* excluded) const;
    ASubEntrance* findNearestSubEntrance(glm::vec2 p, const AGameObject* excluded) const;
    AEntrance* findNearestOtherEntrance(glm::vec2 p) const;
    ASubEntrance* findNearestOtherSubEntrance(glm::vec2 p) const;
    // Whether a solid or soft body (not a, not b) crosses the line between them.
    bool isLineBlocked(const AGameObject& a, const AGameObject& b) const;
    bool getLineBlockers(glm::vec2 p, glm::vec2 q, std::vector<AGameObject*>& out) const;
    // Plain ground under the object and nothing in its way (its body scaled by
    // `factor` when below 1).
    bool isPlaceFree(const AGameObject* object, float factor) const;
    void clearSceneryInBody(const ACollisionBody& body);
    void clearSceneryInCircle(glm::vec2 p, float z, float radius, float height);
    void clearSoftSceneryInRadius(glm::vec2 p, float radius);
    void removeFlaggedBlockersNear(glm::vec2 p);
    void sendMessageInRadius(int32_t code, glm::vec2 p, float radius);
    // Another visible object whose body overlaps the object's body scaled by factor.
    bool collidesScaled(const AGameObject& object, float factor) const;

    // [SECTION] Exits, spawn points and avatar placement

    void addEntrance(AEntrance* entrance);
    // The world manager sees it first (streaming is not built yet); then the gate is
    // kept once.
    void addGate(AGate* gate, bool preload);
    void addSphere(ASphere3d* sphere);
    void addSubEntrance(ASubEntrance* subEntrance);
    void notifyExitsEntered();
    void notifyExits();
    void touchFirstSphere();
    // (scene, zone) pairs the exits lead to.
    void getExitDestinations(std::vector<std::pair<std::string, std::string>>& out) const;
    void addSpawnPointKind1(glm::vec2 p);
    void addSpawnPointKind2(glm::vec2 p);
    ASpawnPoint getLastSpawnPoint() const;
    AEntrance* findEntrance(std::string_view name) const;
    void rememberEntrance(std::string_view name);
    void rememberSubEntrance(std::string_view name);
    ASpawnPoint getRespawnPoint() const;
    void placeAvatar(AAvatar* avatar);
    void enterByEntrance(AAvatar* avatar, const std::string& name);
    AGate* enterByGate(AAvatar* avatar, const std::string& name);
    void enterBySphere(AAvatar* avatar, const std::string& name);
    void enterBySphereIndex(AAvatar* avatar, int32_t cluster, int32_t world);
    ASubEntrance* enterBySubEntrance(AAvatar* avatar, const std::string& name);
    void enterAtPoint(AAvatar* avatar, glm::vec2 p);
    // Records the scene as solved in the current save slot.
    void markSolved();

    // [SECTION] World map forwarding (world_segment_map.cpp): to the owning zone's
    // map; nothing without a zone. The queues retain the object until the map's
    // next update has marked it.

    void queueMapMarker(AGameObject* object);
    // The object's secret is marked found, then its marker is refreshed.
    void queueMapMarkerUpdate(AGameObject* object);
    void markSecretFound(AGameObject* object);
    void moveMapMarker(glm::vec2 from, glm::vec2 to, uint16_t kind);
    void queueMapPoint(glm::vec2 point);
    void queueMapLine(glm::vec2 from, glm::vec2 to, int32_t value);

    // [SECTION] Render passes (main thread)

    // Collects this frame's visible objects and shadow casters. The camera's eye
    // terms give the view footprint; the light's view volume is the shadow volume.
    void prepareRender(const glm::vec4& viewRect, const glm::vec4& shadowRect, const XKCameraEyeTerms& eyeTerms,
        const XKFrustum* shadowVolume);
    void renderShadows();
    // The ground rectangle (min x, min y, max x, max y) of the last prepared frame.
    const glm::vec4& getViewRect() const { return m_viewRect; }
    void renderGround();
    void renderFirstPassObjects();
    void renderObjects();
    // The ground grids under the shadow rectangle (50 units margin), shadow decals.
    void drawGroundShadows();

    // [SECTION] Ground set-up

    bool setupGround(int32_t columns, int32_t rows, float cellSize, int32_t resolution, float density,
        uint32_t groundSeed, uint32_t secondGroundSeed, uint32_t sceneFlags, int32_t sceneCm, bool buildCells);
    void loadGroundBrushes();
    void releaseGroundBrushes();
    // Loads the scheme image and points the seven views into it (rectangles clamped
    // to the image). False, with an error line, when the image cannot be loaded.
    bool loadGroundColors(const std::string& schemePath);
    void releaseGroundColors();
    // A one-colour scheme held in the segment, for when no scheme image loads.
    void useBuiltInColors();
    void applyCellToGroundGrids(const AVoronoiCell& cell);
    void updateCellEdgeFlags();
    void placeOneWaySlopes(glm::vec2 a, glm::vec2 b);
    void removeSlopeBlockersNear(glm::vec2 p);
    void splitCellsByBlocking();
    void pushPlantsAt(glm::vec2 p, glm::vec2 direction);
    void updateEntrances(float dt) { m_entrances.updateAll(dt); }
    const XKImageSet* getBrushSet(AGroundBrushSet set) const { return m_groundBrushes[set]; }
    const XKColorGrid& getColorView(AGroundColorView view) const { return m_colorScheme.views[view]; }

    // [SECTION] Paths

    void buildPathCurve(const std::vector<AVoronoiCell*>& cells, APathCurve& curve, bool storeInCells);
    void registerPathCurve(std::unique_ptr<APathCurve> curve);
    void stampPathCurve(const APathCurve& curve);
    void addPathCurveFromCells(const std::vector<AVoronoiCell*>& cells);
    void buildGroundPaths(const AWorldSegmentData& level);
    void buildNamedPaths(const AWorldSegmentData& level);
    void registerNamedPath(const std::string& group, const std::string& fromName, const std::string& toName,
        glm::vec2 fromPosition, glm::vec2 toPosition, std::vector<AVoronoiCell*> nodes);
    void addNamedPath(const std::string& group, const std::string& fromName, const std::string& toName);

    // [SECTION] Wind

    // Adds an emitter; with applyMirror its angle is turned with the room.
    void addWindEmitter(glm::vec2 centre, glm::vec2 halfSize, float angle, int32_t strength, int32_t gustPattern,
        bool applyMirror);
    void updateWind(float dt, bool pushPlants);
    void updateWindPaused(float dt) { updateWind(dt, false); }

    // [SECTION] Decoration

    void buildAfterLoad();
    void placeSlopeBottoms();

    // [SECTION] Set-up from the level file

    // Builds the scene's content from loaded level data; false (logged) when there
    // is no scene record or the ground cannot be built.
    bool setupWorldSegment(AWorldSegmentData& level, int32_t rotation, bool mirror, int32_t colorIndex,
        AWorldZone* zone);

    // [SECTION] Storyteller reward

    void spawnStorytellerReward(glm::vec3 position, int32_t storytellerType, int32_t rewardMode);
    // Hints on the owning zone's world map; false without a zone or map.
    bool showMapHintPrimary();
    bool showMapHintPattern();

    // [SECTION] Members (declaration order is destruction order, reversed)

    XKRandom m_random; // the segment's own generator, seeded with its id
    int32_t m_id = 0;
    float m_voronoiDensity = 0.0f;
    uint32_t m_groundSeed = 0;
    uint32_t m_secondGroundSeed = 0;
    uint32_t m_flags = 0;      // kSceneFlag... bits
    int32_t m_sceneCm = 0;     // the scene record's "cm", kept for the scene cache
    int32_t m_viewLevel = 0;   // camera distance row, clamped to 0..3 by the camera
    int32_t m_gridWidth = 0;   // ground cells along x
    int32_t m_gridHeight = 0;  // ground cells along y
    float m_cellSize = kSegmentCellSize;
    int32_t m_gridResolution = kSegmentGridResolution;
    float m_worldWidth = 0.0f;
    float m_worldHeight = 0.0f;
    float m_originX = 0.0f;    // minimum corner of the grid: the scene is centred on (0, 0)
    float m_originY = 0.0f;
    glm::vec4 m_rect{0.0f};    // the grid's rectangle: min x, min y, max x, max y

    AGameObjectList m_dynamicObjects; // AGOT 1; updated every frame
    AGameObjectList m_staticObjects;  // AGOT 0; never updated
    ALogicObjectList m_logicObjects;
    AGameObjectList m_entrances;      // AEntrance objects of the level's exits
    std::vector<AGate*> m_gates;              // each once; the gates live in an object list
    std::vector<ASphere3d*> m_spheres;
    std::vector<ASubEntrance*> m_subEntrances;
    std::map<std::string, ANamedArea, std::less<>> m_namedAreas;
    std::map<std::string, std::unique_ptr<ANamedPathGroup>, std::less<>> m_namedPaths;
    std::vector<std::unique_ptr<APathCurve>> m_pathCurves;
    // Connected groups of water cells; updated every frame, drawn where they meet
    // the view.
    std::vector<std::unique_ptr<AWaterArea>> m_waterAreas;
    std::vector<std::unique_ptr<AWindEmitter>> m_windEmitters;
    std::vector<ASpawnPoint> m_startPoints;
    std::vector<ASpawnPoint> m_gatePoints;
    bool m_swapXY = false;
    bool m_flipX = false;
    bool m_flipY = false;
    AColorScheme m_colorScheme;
    float m_lowestGroundHeight = 0.0f;  // of the ground drawn by the last ground pass
    float m_highestGroundHeight = 0.0f;
    std::string m_sceneName;
    std::string m_zoneName;
    std::string m_definitionName;       // the level file
    bool m_avatarPlaced = false;
    AWorldZone* m_zone = nullptr;       // not owned; may be null
    AAvatar* m_avatar = nullptr;        // not owned; in no object list
    std::vector<AGameObject*> m_pendingPostLoad;
    bool m_tearingDown = false;
    std::vector<AGroundGrid*> m_groundGridMap; // gridWidth x gridHeight, row-major
    std::vector<std::unique_ptr<AGroundGrid>> m_groundGrids; // creation order
    // Declared before the lists' users: objects leave their nodes when deleted.
    AQuadTree m_quadTree;
    AVoronoiGraph m_voronoiGraph;
    std::map<std::string, AGameObject*, std::less<>> m_objectsByName;
    std::vector<AGameObject*> m_dynamicAddQueue;
    std::vector<AGameObject*> m_dynamicRemoveQueue;
    std::vector<AGameObject*> m_staticAddQueue;
    std::vector<AGameObject*> m_staticRemoveQueue;
    std::vector<AGameObject*> m_postLoadRequests;
    std::vector<ALogicObject*> m_logicAddQueue;
    std::vector<ALogicObject*> m_logicRemoveQueue;
    std::vector<AGameObject*> m_runOncePostLoad;
    std::vector<AQuadTreeItem*> m_renderList;
    std::vector<AQuadTreeItem*> m_shadowList;
    glm::vec4 m_viewRect{0.0f};
    glm::vec4 m_shadowRect{0.0f};
    ViewFootprint m_viewFootprint;
    XKFrustum m_shadowVolume;
    bool m_hasShadowVolume = false;
    AParticlePool m_particles;
    AWindParticles m_windParticles;
    float m_windAngle = 0.0f;    // radians
    float m_ambientWind = -1.0f; // ambient wind factor; below 0: none
    // Message passing: a sender writes itself (and, for some codes, a number) here
    // just before it calls another object's onMessage; broadcasts set the flag for
    // their duration. The collision step names the mover in the pusher slot (the
    // impulse source) before a soft body's applyImpulse. None of them is owned; a
    // removed object is cleared out of them when the removal queue is flushed.
    AGameObject* m_messageSender = nullptr;
    float m_messageValue = 0.0f;
    bool m_broadcasting = false;
    AGameObject* m_pusher = nullptr;
    AGameObject* m_entryEntrance = nullptr;
    AGameObject* m_entrySubEntrance = nullptr;
    AGameObject* m_entryGate = nullptr;
    std::vector<AGameObject*> m_trackedObjects; // retained
    // Objects taken out of the lists whose references other holders still keep:
    // deleted when the last one comes back through releaseObject.
    std::vector<AGameObject*> m_removedHeldObjects;
    uint64_t m_objectDeletions = 0;
    std::vector<AVoronoiCell*> m_cellsAll;
    std::vector<AVoronoiCell*> m_cellsOpen;
    std::vector<AVoronoiCell*> m_cellsBlocked;
    std::vector<AVoronoiCell*> m_cellsBlockedHard;
    // Pattern layouts built from the level data: owned, in order of creation, and
    // found by name.
    std::vector<std::unique_ptr<APatternLayout>> m_patternLayouts;
    std::unordered_map<std::string, APatternLayout*> m_patternLayoutsByName;
    XKImageSet* m_groundBrushes[kBrushSetCount] = {}; // retained

private:
    // Scratch of the object queries: the quad tree's hits before filtering.
    mutable std::vector<AQuadTreeItem*> m_queryHits;
    mutable std::vector<AQuadTreeItem*> m_targetHits;
    std::vector<AQuadTreeItem*> m_windHits;
    void addToList(AGameObjectList& list, AGameObject* object);
    void queueRemoval(AGameObject* object, bool dynamic);
    void forgetInSlots(const AGameObject* object);
    void flushRemovals(std::vector<AGameObject*>& queue, AGameObjectList& list, bool staticList);
    void eraseNameEntry(AGameObject* object);
    void detachOrDelete(AGameObject* object);
    void moveAvatarTo(AAvatar& avatar, glm::vec2 p, float height);
    float sampleHeightAt(glm::vec2 p) const;
    void sendMessage(AGameObject* object, int32_t code);
    template <typename Keep>
    void collect(std::vector<AGameObject*>& out, Keep keep) const;
};

// Builds a scene from its level file (on the loader thread): loads the level data,
// reseeds the calling thread's global generator with the room seed, constructs the
// segment with the room seed as its id and runs its set-up. Null, logged, when the
// level file cannot be read, the scene record is missing or the ground cannot be
// built (the loader reports the scene as failed).
AWorldSegment* createWorldSegment(const std::string& sceneName, const std::string& levelFile, int32_t roomSeed,
    int32_t rotation, bool mirror, int32_t colorIndex, AWorldZone* zone);

// The colour-scheme name of a room: the scene's custom colour, else the zone's cave
// (a sub-scene) or world list by the colour index; the defaults when a list has no
// entry or there is no zone. The name comes from the zone's colour lists: the set-up
// checks that it stays inside the scheme folder before it becomes a path.
std::string schemeNameFor(const ALevelScene& scene, int32_t colorIndex, const AWorldZone* zone);

// A clock for the set-up's steps, for measuring where building a scene spends its
// time: while one is installed on a thread, the set-up on that thread calls it with
// the name of each step it has just finished. Null (the game's case) removes it.
using ASetupStepHook = void (*)(const char* step, void* context);
void setSetupStepHook(ASetupStepHook hook, void* context);

// "a:b:c" from the objects' names (their made-up names for objects without one).
std::string joinObjectNames(const std::vector<AGameObject*>& objects);

// The six-octave ground noise (about -2..2) and its value in [0, 1].
float fractalNoise(float x, float y);
float fractalNoise01(float x, float y);
// The six octaves without the +1, scaled into [0, 1].
float fractalNoiseNormalized(float x, float y);

// True when segment p1-p2 and segment p3-p4 cross: neither pair of end points lies
// strictly on one side of the other segment's line.
bool segmentsIntersect(glm::vec2 p1, glm::vec2 p2, glm::vec2 p3, glm::vec2 p4);

// True when the segment from p to q passes through the circle (centre c, radius r).
bool segmentHitsCircle(glm::vec2 p, glm::vec2 q, glm::vec2 c, float r);

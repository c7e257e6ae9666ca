// One scene of a world zone at run time. So far what the engine core and the object
// framework use of it: the id and its random generator, the two names printed in
// messages, the per-frame calls the engine makes, the object lists with their add
// and removal queues, the object quad tree, the voronoi ground cells, the slots
// through which objects pass messages and pushes, and a least start of the ground
// heights (one grid of samples).
// The segment's real ground, set-up from a level file and render passes grow here
// with the world-segment subsystem.
#pragma once

#include "core/random.h"
#include "objects/game_object_list.h"
#include "objects/voronoi_graph.h"
#include "segment/quad_tree.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <string>
#include <vector>

class AGameObject;
struct XKCameraEyeTerms;
struct XKFrustum;

// Scene flags (AWorldSegment::m_flags), from the level file's scene record.
constexpr uint32_t kSceneFlagSub = 1u << 0;    // "sub": a sub-scene (cave colours, no ambient wind)
constexpr uint32_t kSceneFlagVis = 1u << 1;    // "vis": no ambient wind
constexpr uint32_t kSceneFlagFdr = 1u << 2;    // "fdr": handed to the ground set-up
constexpr uint32_t kSceneFlagSecret = 1u << 3; // "sec": a secret scene

constexpr uint32_t kSegmentQuadTreeLevels = 7; // levels of the object quad tree over the scene rectangle

class AWorldSegment {
public:
    // An empty segment whose random generator is seeded with the id.
    explicit AWorldSegment(int32_t id);
    // Sets the teardown flag, then deletes the listed and queued objects directly.
    ~AWorldSegment();

    AWorldSegment(const AWorldSegment&) = delete;
    AWorldSegment& operator=(const AWorldSegment&) = delete;

    int32_t getId() const { return m_id; }

    // The full per-frame update: the add and removal queues are flushed, then the
    // objects of the static and the dynamic list are updated.
    void update(float dt);
    // Advances only the wind; the engine calls it while the world map is shown.
    void updateWind(float dt, bool flag);
    // Collects the visible objects and the shadow casters for this frame's passes.
    void prepareRender(const glm::vec4& viewRect, const glm::vec4& shadowRect, const XKCameraEyeTerms& eyeTerms,
        const XKFrustum* lightFrustum);
    // The render passes, in the order the engine calls them, into the bound target.
    void renderGround();
    void renderFirstPassObjects();
    void renderObjects();
    void renderShadows();

    // The level file the segment was built from, and the world zone it belongs to;
    // both are set when the segment is created and printed in messages.
    const std::string& getLevelDefinitionName() const { return m_levelDefinitionName; }
    const std::string& getWorldZoneName() const { return m_worldZoneName; }
    void setLevelDefinitionName(const std::string& name) { m_levelDefinitionName = name; }
    void setWorldZoneName(const std::string& name) { m_worldZoneName = name; }

    // Sets the scene rectangle and lays the object quad tree over its size (the
    // tree stays centred on the origin). Objects filed before are not re-filed.
    void setRect(const glm::vec4& rect);

    // Objects. The segment holds one reference to every object it lists or queues.

    // Files the object by its AGOT: static or dynamic list, at once; any other value
    // is refused with an error line. False when refused or null.
    bool addObject(AGameObject* object);
    // Null is ignored. Retains the object and makes this its segment; immediate adds
    // it to the list and the quad tree at once, otherwise it waits in the queue that
    // the next update flushes.
    void addStaticObject(AGameObject* object, bool immediate);
    void addDynamicObject(AGameObject* object, bool immediate);
    // Nothing while the segment is torn down or when the object is flagged removed
    // already; otherwise flags it removed and queues it. The next update takes it
    // out of its list and the quad tree and releases it (deleted at count 0).
    void removeStaticObject(AGameObject* object);
    void removeDynamicObject(AGameObject* object);
    // Adds the queued objects and takes out the removed ones; update calls it first.
    void flushObjectQueues();

    const AGameObjectList& getStaticObjects() const { return m_staticObjects; }
    const AGameObjectList& getDynamicObjects() const { return m_dynamicObjects; }
    bool isTearingDown() const { return m_tearingDown; }

    // Least start of the ground: one grid of `columns` x `rows` height samples,
    // row by row, sample (i, j) covering the square of side `spacing` whose lower
    // corner is origin + (i, j) x spacing. False, with an error line and the grid
    // emptied, when the sizes do not match or are unusable.
    bool setGroundHeights(glm::vec2 origin, float spacing, int32_t columns, int32_t rows, std::vector<float> heights);
    // The height of the sample under the point; 0 outside the grid.
    float getGroundHeight(float x, float y) const;

    // What the camera and the render passes read (the rest of the segment grows here):
    glm::vec4 m_rect{0.0f};          // scene rectangle: min x, min y, max x, max y
    uint32_t m_flags = 0;            // kSceneFlag... bits
    int32_t m_viewLevel = 0;         // camera distance row, clamped to 0..3 by the camera
    float m_lowestGroundHeight = 0.0f;  // of the last ground pass
    float m_highestGroundHeight = 0.0f; // of the last ground pass

    XKRandom m_random;               // the segment's own generator, seeded with its id
    // Declared before the lists: objects leave their nodes when the lists delete them.
    AQuadTree m_quadTree;            // every listed object, filed by its box
    AVoronoiGraph m_voronoiGraph;    // the ground cells (built by the segment's set-up)

    // Message passing: a sender writes itself (and, for some codes, a number) here
    // just before it calls another object's onMessage; broadcasts set the flag for
    // their duration. The collision step names the mover in the pusher slot before a
    // soft body's applyImpulse. None of them is owned; a removed object is cleared
    // out of them when the removal queue is flushed.
    AGameObject* m_messageSender = nullptr;
    float m_messageValue = 0.0f;
    bool m_broadcasting = false;
    AGameObject* m_pusher = nullptr;

private:
    void addToList(AGameObjectList& list, AGameObject* object);
    void queueRemoval(AGameObject* object, bool dynamic);
    void forgetInSlots(const AGameObject* object);

    int32_t m_id = 0;
    std::string m_levelDefinitionName;
    std::string m_worldZoneName;
    bool m_tearingDown = false;

    AGameObjectList m_staticObjects;
    AGameObjectList m_dynamicObjects;
    std::vector<AGameObject*> m_staticAddQueue;  // retained, waiting for the next flush
    std::vector<AGameObject*> m_dynamicAddQueue;
    std::vector<AGameObject*> m_staticRemoveQueue; // flagged removed, still listed
    std::vector<AGameObject*> m_dynamicRemoveQueue;

    glm::vec2 m_groundOrigin{0.0f};
    float m_groundSpacing = 0.0f;
    int32_t m_groundColumns = 0;
    int32_t m_groundRows = 0;
    std::vector<float> m_groundHeights;
};

// ASheep: the herd animal. Sheep keep together by a flocking rule over their
// neighbours, wander about the herd's centre, walk to grass tufts and eat them, flee
// from threats along a route of voronoi cells and can follow a named path of the
// segment. A touch of the avatar may make a sheep its pet, which greets it and then
// circles and follows it. A sheep that finds no grass, or a pet that the avatar
// touches again, teleports: it swirls for two seconds and reappears at a distant
// grass tuft, carrying along what stands close behind it, the avatar and other pets
// included. A sheep standing in water swells up for a while, and the avatar can
// bounce off a fully swollen one. Each sheep owns a second collision body
// (ASheepProxy) over its rear that grows as it swells.
//
// Set-up and the record reader run on the world loader thread; everything else on
// the main thread.
#pragma once

#include "creatures/animal.h"
#include "creatures/animal_proxy.h"
#include "creatures/animal_record.h"
#include "objects/object_classes.h"
#include "objects/object_helpers.h"
#include "objects/state_machine.h"
#include "render/animation_cursor.h"
#include "scenery/teleporting_animal.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class ASceneStringTable;
class XKImageAnimation;
class XKKeyValueMap;

// The states of a sheep, besides the shared ones.
namespace SheepState {
constexpr const char* kRest = "rest";
constexpr const char* kWalkGrass = "walk_grass";
constexpr const char* kEat = "eat";
constexpr const char* kFlee = "flee";
constexpr const char* kPet = "pet";
constexpr const char* kPetGreet = "pet_greet";
constexpr const char* kPort = "port";
constexpr const char* kBloatJump = "bloat_jump";
constexpr const char* kFollowPath = "follow_path";
} // namespace SheepState

// The sheep's record after the animal head (little-endian).
constexpr uint32_t kSheepRecordSize = 84;       // bytes
constexpr size_t kSheepRecordGraphics = 72;     // u32 string index of the graphics folder
constexpr size_t kSheepRecordPathName = 76;     // u32 string index of the path group's name ("" without one)
constexpr size_t kSheepRecordPathIndex = 80;    // u16
constexpr size_t kSheepRecordNodeIndex = 82;    // u16
constexpr APathCursorFields kSheepPathFields{kSheepRecordPathName, kSheepRecordPathIndex, kSheepRecordNodeIndex};

// The rear body of a sheep: a movable circle in the static list that hands every
// message to its sheep, so that touching the rear touches the sheep. Never saved or
// drawn.
class ASheepProxy : public AAnimalProxy {
public:
    static constexpr int32_t kClassId = 1300;
    static constexpr uint16_t kTypeId = kTypeIdBlocker;
};

// One parameter set of the herd rule (view angles in degrees).
struct ASheepHerdParams {
    float neighbourGap;
    float sameKindView;
    float otherKindView;
    float blockGap;
    float alignment;
    float cohesion;
    float separation;
    float avoidance;
};

namespace SheepHerd {
constexpr ASheepHerdParams kGraze{650.0f, 180.0f, 80.0f, 16.0f, 2.0f, 3.0f, 12.0f, 12.0f};
constexpr ASheepHerdParams kClose{650.0f, 180.0f, 80.0f, 16.0f, 8.0f, 8.0f, 10.0f, 10.0f};
constexpr ASheepHerdParams kTravel{650.0f, 130.0f, 90.0f, 8.0f, 9.0f, 8.0f, 12.0f, 12.0f};
} // namespace SheepHerd

// The answer of the herd rule.
struct ASheepFlock {
    glm::vec2 force{0.0f};
    bool blocked = false;
};

class ASheep : public AAnimal, public ATeleportingAnimal {
public:
    static constexpr int32_t kClassId = kClassIdASheep;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ASheep();
    // Detaches and removes the proxy, gives back the animations and effects.
    ~ASheep() override;

    // [SECTION] Root operations

    void draw() override;
    void drawShadow() override;
    void onMessage(int32_t code) override;
    // The animal set-up, palette and size (a lamb on 15 % of the segment's draws),
    // then init with the descriptor's graphics.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // "cv_path": the named path the sheep follows.
    void parseExtraArg(const XKKeyValueMap& args) override;
    // The state, the bloat, then the proxy's placement.
    void update(float dt) override;
    // 32 a burst, 34 a freeze and 35 a vaporize particle.
    void spawnEffect(int32_t code) override;
    // After a move into another segment: path, route and herd forgotten, the proxy
    // follows.
    void onTransfer() override;
    // Never; another sheep ahead slows this one down.
    bool canPassMovable(AGameObject* other, float dt) override;

    // [SECTION] Teleport as the teleport bush sees it

    bool isTeleporting() const override;
    void cancelTeleport() override;

    // [SECTION] Record

    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // [SECTION] Behaviour (public for the tests and the scene)

    // Loads the looks, makes the proxy and the states; starts in "rest".
    void init(const std::string& graphics);
    // Follows the named path of the segment; nothing when it has none of that name.
    void setFollowPath(const std::string& groupName);
    // The herd rule over the neighbour list, ignoring the sheep itself and `ignored`.
    ASheepFlock flock(const ASheepHerdParams& params, std::span<AGameObject* const> neighbours,
        const AGameObject* ignored) const;
    // One herd-steered step toward m_target.
    void herdSteer(float dt, float seekLength, const ASheepHerdParams& params);
    // The bloat clock, cursor and proxy size.
    void updateBloat(float dt);
    // The proxy over the sheep's rear.
    void placeProxy();

    void enterRest();
    bool goForGrass();
    void enterEat();
    void afterEat();
    void enterFlee();
    void enterPetGreet();
    bool startTeleport();
    bool tryTeleportWithOwner();
    void unpet();
    void restartPath();
    void enterBloatJump();
    void endBloatJump();
    bool checkThreat(float dt);
    void useTrotAnimation();

    // The states.
    void stateRest(float dt);
    void stateWalkGrass(float dt);
    void stateEat(float dt);
    void stateFlee(float dt);
    void statePetGreet(float dt);
    void statePet(float dt);
    void statePort(float dt);
    void stateBloatJump(float dt);
    void stateFollowPath(float dt);
    void stateSheepDie(float dt);

    const std::string& currentState() const { return m_states.getCurrentStateName(); }
    bool inWater() const;
    // The proxy's radius for the bloat cursor's frame.
    float proxyRadius() const;
    // The bloat cursor's frame and frame count (0 without a bloat group).
    int32_t bloatFrame() const { return m_bloatCursor.frame; }
    int32_t bloatFrameCount() const;
    bool bloatOnLastFrame() const;

    // [SECTION] Fields

    float m_speedFactor = 1.0f;
    ShadowedAnimation m_trotAnimation;
    ShadowedAnimation m_bloatAnimation;
    ShadowedAnimation m_eatAnimation;
    XKAnimationCursor m_mainCursor;   // trot and eat; m_cursor points at it
    XKAnimationCursor m_bloatCursor;  // its frame is the bloat size
    XKImageAnimation* m_burstEffect = nullptr; // counted reference
    XKImageAnimation* m_puffEffect = nullptr;  // counted reference
    std::vector<AVoronoiCell*> m_fleePath;
    int32_t m_fleeIndex = 0;
    AWorldPathCursor m_pathCursor;
    std::vector<AGameObject*> m_neighbours;
    glm::vec2 m_target{0.0f};
    glm::vec2 m_steerVector{0.0f};
    float m_neighbourTimer = 0.0f;
    uint64_t m_neighbourDeletions = 0; // the segment's deletion count when they were looked up
    float m_blockedTime = 0.0f;
    AGameObject* m_owner = nullptr;   // not owned; the avatar holds the sheep as its follower
    float m_orbitAngle = 0.0f;
    float m_orbitRadius = 100.0f;
    float m_threatTimer = 0.0f;
    float m_grassTimer = 0.0f;
    float m_bloatTime = 0.0f;
    float m_baseRadius = 1.0f;
    float m_cooldown = 0.0f;
    bool m_repick = true;
    bool m_bloating = false;
    bool m_bloated = false;
    ASheepProxy* m_proxy = nullptr;   // retained while the sheep holds it
    std::string m_graphics;           // the folder of the three animations
    std::string m_pathName;           // the followed path group's name, or empty
    AStateMachine m_states;

private:
    // A new wander point about the herd's centre.
    void pickWanderPoint();
    // Nearest grass within 490 of the point 60 ahead, or null.
    AGameObject* findGrassAhead() const;
    // The teleport's jump: the sheep and what stands behind it move to the target.
    void teleportJump();
    void clearHerd();
    glm::vec2 behind() const;
    glm::vec2 behindOf(glm::vec2 point) const;
    // Effects.
    void burst(glm::vec2 position, float height, float size, Color color);
    void swirl(glm::vec2 position, float height, Color color);
    void puffs(glm::vec2 position, float height, Color color);
    void appearParticles();
    void playSoundAt(const char* name, float volume, glm::vec2 position, float height, bool positional) const;
    void designEvent(const char* part2, const char* part3) const;
    void sendAround(int32_t code, glm::vec2 point, float radius);
    // Moves the sheep to a point at the ground height there and re-files it.
    void placeAt(glm::vec2 point);
    void releaseLooks();

    float m_swirlShare = 0.0f;        // swirl particles owed across updates
    float m_greetFacing = 0.0f;       // radians: where the greeting sheep turns to
    float m_stepDt = 0.0f;            // the update's step, for the collision callback
    int32_t m_lastEatFrame = -1;      // the eat sound plays once per showing of its frame
    std::vector<AGameObject*> m_found; // reused by the queries of one update
};

// ADeer: the wild deer on the animal base. It grazes around the point it was placed,
// flees from threats along routes over the voronoi cells, keeps away from the exits,
// walks named paths, jumps (startled, freely forward, or to a chosen landing) and is
// the animal the avatar rides: the deer carries its rider toward the room's sights
// while a timing prompt shows, and a press of the action key in the prompt's window
// tames it, so that the player steers it until the ride ends.
//
// Index of the implementation files:
//   deer.cpp         [SECTION] construction, set-up, record, messages, collision hooks, drawing
//   deer_states.cpp  [SECTION] gait, threats, going home, "rest", "flee", "follow_path", "jump", "die"
//   deer_riding.cpp  [SECTION] "mounted", "rider", the end of a ride, ride routes, landing check
#pragma once

#include "creatures/animal.h"
#include "objects/object_classes.h"
#include "objects/object_helpers.h"
#include "objects/shadowed_animation.h"
#include "objects/state_machine.h"
#include "objects/steering.h"
#include "objects/voronoi_graph.h"
#include "render/animation_cursor.h"
#include "render/particle_pool.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class ASceneStringTable;
class XKImageAnimation;

// [SECTION] Tunables (speeds in world units per second, times in seconds)

constexpr float kDeerTrotSpeed = 492.0f;             // the unit the deer's speeds are multiples of
constexpr float kDeerGrazeSpeed = 98.4f;             // 0.2 trot: the walk while grazing
constexpr float kDeerFleeSpeed = 590.4f;             // 1.2 trot, times the speed factor
constexpr float kDeerMountedSpeed = 639.6f;          // 1.3 trot, times the speed factor
constexpr float kDeerRiderSpeed = 910.2f;            // 1.85 trot: steered by the player
constexpr float kDeerRiderIdleSpeed = 123.0f;        // 0.25 trot: tamed, before the stick moves
constexpr float kDeerWalkGaitLimit = 246.0f;         // 0.5 trot: at or below, the walk gait
constexpr float kDeerBushBreakSpeed = 590.4f;        // 1.2 trot: faster, bushes break
constexpr float kDeerSplashSpeed = 196.8f;           // 0.4 trot: faster, every footfall splashes
constexpr float kDeerJumpForwardSpeed = 615.0f;      // the free jump's reach per second of jump
constexpr float kDeerStepHeight = 90.0f;
constexpr float kDeerCollisionDrag = 0.01f;
constexpr float kDeerPauseSlowdown = 0.85f;          // m_maxSpeed factor per 1/60 s while pausing
constexpr float kDeerJumpNeckFactor = 0.9f;          // neck bend factor per 1/60 s in the air
constexpr float kDeerThreatRadius = 800.0f;
constexpr float kDeerThreatHeight = 200.0f;
constexpr float kDeerFleeLength = 775.0f;            // a threat's flee route reaches this far
constexpr float kDeerExitNear = 1500.0f;             // an entrance this near sends the deer home
constexpr float kDeerFleeTime = 16.0f;               // longest flight
constexpr float kDeerRideTime = 16.0f;               // riding time after taming (each jump adds 4)
constexpr float kDeerRideJumpCost = 4.0f;
constexpr float kDeerUntamedRideTime = 7.0f;
constexpr float kDeerDieTime = 0.4f;
constexpr float kDeerRiderHeight = 10.25f;           // the rider sits this far above the deer
constexpr float kDeerJumpHeightLimit = 30.0f;        // a landing this far above or below is refused
constexpr float kDeerChasmDrop = 100.0f;             // ground this far below the landing: a fall
constexpr float kDeerJumpArcHeight = 50.0f;
constexpr float kDeerLandingClearRadius = 120.0f;
constexpr int32_t kDeerEffectParticles = 16;         // prompt and reply bubbles
constexpr int32_t kDeerAppearParticles = 5;
constexpr uint32_t kDeerFirstFootfallFrame = 3;      // splash frames of the trot cycle: 3 and 9
constexpr uint32_t kDeerSecondFootfallFrame = 9;

constexpr const char* kDeerBurstEffect = "data/particles/circular/05";
constexpr const char* kDeerTalkEffect = "data/particles/talk/01";
constexpr const char* kDeerPlantBurstEffect = "data/particles/vaporize/06";
constexpr const char* kDeerDefaultGraphics = "data/animations/deermale";

// Record layout after the 72-byte animal head.
constexpr uint32_t kDeerRecordSize = 88;
constexpr size_t kDeerRecordGraphics = 72;   // u32 string index of the graphics folder
constexpr size_t kDeerRecordSpeedFactor = 76; // f32
constexpr size_t kDeerRecordPathName = 80;   // u32 string index of the path group's name
constexpr size_t kDeerRecordPathIndex = 84;  // u16
constexpr size_t kDeerRecordNodeIndex = 86;  // u16

// The deer's own state names (the shared ones are CreatureState's).
namespace DeerState {
constexpr const char* kRest = "rest";
constexpr const char* kFlee = "flee";
constexpr const char* kMounted = "mounted";
constexpr const char* kRider = "rider";
constexpr const char* kFollowPath = "follow_path";
constexpr const char* kJump = "jump";
} // namespace DeerState

// The messages the deer answers besides the shared ones, and the music events it posts.
namespace DeerCode {
constexpr int32_t kTouched = 4;       // the avatar's action: offer a ride
constexpr int32_t kAppeared = 8;
constexpr int32_t kPlantHit = 2;      // to plants and ferns the deer runs through
constexpr int32_t kMountMe = 130;     // request to the avatar
constexpr int32_t kMounted = 131;
constexpr int32_t kDismounted = 132;
constexpr int32_t kJumpStarted = 133; // to the rider
constexpr int32_t kOpenGate = 242;
constexpr int32_t kGoHome = 1024;
constexpr uint32_t kMusicRideStarted = 1024;
constexpr uint32_t kMusicDeerCalm = 1025;
} // namespace DeerCode

class ADeer : public AAnimal {
public:
    static constexpr int32_t kClassId = kClassIdADeer;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ADeer();
    // Gives back the animations and effects.
    ~ADeer() override;

    // [SECTION] Root operations

    // The body (lifted by the jump arc while jumping), then the prompt bubbles in the
    // deer's own frame.
    void draw() override;
    void onMessage(int32_t code) override;
    // The root set-up, a personal speed factor and heading, the palette, then init.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // "cv_path": the named path group to walk.
    void parseExtraArg(const XKKeyValueMap& args) override;
    void update(float dt) override;
    // 32 appear burst, 34 freeze, 35 vaporize.
    void spawnEffect(int32_t code) override;
    float getTopZ() const override;
    bool canPassMovable(AGameObject* other, float dt) override;
    bool canPassSoft(AGameObject* other, float dt) override;
    void onTouchSmallSoft(AGameObject* other, float dt) override;

    // [SECTION] Set-up and record

    // Type, movement values, states, animations of the folder and effects; starts
    // grazing. Run by setup and by deserialize.
    void init(const std::string& graphicsFolder);
    // Walks the segment's path group of that name; nothing when there is none.
    void setPath(const std::string& groupName);
    // The 88-byte record: the animal head, graphics folder, speed factor and path.
    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // [SECTION] Behaviour (deer_states.cpp)

    void moveWithGait(float dt);
    // True when a threat was found and the flight route away from it is set.
    bool checkThreats(float dt);
    // A route back to the spawn point, run as a flight over the current state.
    void returnHome();
    // Only with a complete jump pair: "jump" over the current state.
    void startJump(bool toPoint, glm::vec2 point);
    // Back on the ground: the trot, the collision switches off; the state that
    // jumped resumes.
    void land();
    // Whether the jump pair has both its group and its shadow group.
    bool canJump() const;
    // The total time of the jump group's frames; 0 without it.
    float jumpDuration() const;

    void stateRest(float dt);
    void stateFlee(float dt);
    void stateFollowPath(float dt);
    void stateJump(float dt);
    void stateDeerDie(float dt);

    // [SECTION] Riding (deer_riding.cpp)

    void stateMounted(float dt);
    void stateRider(float dt);
    void endRide();
    void planRideRoute();
    // No rock, square rock, slope blocker or slope bottom within 120 of the point.
    bool isLandingClear(glm::vec2 point) const;

    bool isDyingOrDead() const;
    bool isInState(const char* name) const;
    const std::string& currentStateName() const;

    // [SECTION] Fields

    float m_speedFactor = 1.0f;                // personal speed multiplier, saved
    ShadowedAnimation m_trotAnimation;         // <graphics>/trot
    ShadowedAnimation m_jumpAnimation;         // <graphics>/jump
    XKImageAnimation* m_burstEffect = nullptr;      // counted reference
    XKImageAnimation* m_talkEffect = nullptr;       // counted reference
    XKImageAnimation* m_plantBurstEffect = nullptr; // counted reference
    ASteeringSeek m_seek;
    std::vector<AVoronoiCell*> m_route;        // the flight or ride route
    int32_t m_routeCursor = 0;                 // the route builder's cursor
    uint32_t m_routeIndex = 0;                 // the route cell that is the current target
    AWorldPathCursor m_pathCursor;             // the named path; no group means none
    std::string m_pathName;                    // the group's name, for the record
    std::string m_graphicsFolder;              // the descriptor's graphics folder, for the record
    AParticlePool m_effectPool;                // drawn in the deer's own frame
    float m_pauseTime = 0.0f;                  // "rest": standing still; "rider": to the next wander change
    float m_walkTime = 0.0f;                   // "rest": walking; "jump": the jump's duration
    float m_threatCheckTime = 0.0f;
    float m_exitCheckTime = 0.0f;
    float m_jumpCooldown = 0.0f;
    AGameObject* m_rider = nullptr;            // not retained
    glm::vec2 m_wanderOffset{0.0f};
    glm::vec2 m_jumpStart{0.0f};
    glm::vec2 m_jumpTarget{0.0f};
    float m_jumpStartZ = 0.0f;
    float m_jumpTargetZ = 0.0f;
    float m_jumpArc = 0.0f;                    // height above the straight line of the jump
    uint32_t m_footfallFrame = kDeerFirstFootfallFrame;
    bool m_routeWanted = true;
    bool m_promptShown = false;
    bool m_jumpToPoint = false;
    bool m_riderIdle = false;

    AStateMachine m_states;
    XKAnimationCursor m_cursorStore;

private:
    mutable std::vector<AGameObject*> m_nearby; // reused by the scans
    ACellPath m_cellPath;               // reused by the route searches

    void releaseLooks();
    // What landing undoes of a jump, without resuming the state that jumped.
    void endJumpFlight();
    // Message 4, 131 and 132 (deer_riding.cpp).
    void offerRide(AGameObject* sender);
    void onMounted(AGameObject* sender);
    void onDismounted(AGameObject* sender);
    // A ride state without its rider ends the ride (true then).
    bool rideHasNoRider();
    void spawnAppearParticles();
    void carryRider();
    void sendToRider(int32_t code);
    void sendTo(AGameObject* to, int32_t code);
    // A non-positional sound, unless the credits or the main menu's music plays.
    void playFlatSound(const char* name) const;
    void postMusic(uint32_t code) const;
    // Tries a route from the start cell to the goal, by the pass's search; true
    // when one came out.
    bool tryRoute(AVoronoiCell* start, AVoronoiCell* goal, bool allowMarked, float maxEndDistance = -1.0f);
    // The equivalent-disc point near a path cursor's node; false without one.
    bool pathNodeTarget(glm::vec2& target) const;
    void pickWanderTarget();
    // One of the segment's entrances lies within kDeerExitNear.
    bool isEntranceNear() const;
};

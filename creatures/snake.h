// ASnake: an animal that keeps to the area around its spawn point. It walks in a
// rhythm of short moves and pauses and looks for prey; prey at a middle distance in
// front of it is spat at: on land one fast spit that soon splits into a fan, in the
// water a fan of 19 short spits. After every attack, and whenever prey comes too
// close, it flees along voronoi cells and then walks again. A "snake3" snake is
// smaller and home-bound: it hunts in a smaller radius, turns twice as fast and runs
// home when it strays 1700 from its spawn point. Snakes are saved in the scene cache.
//
// Set-up and the record reader run on the world loader thread while a scene is
// built, the rest on the main thread.
#pragma once

#include "core/color.h"
#include "creatures/animal.h"
#include "objects/object_classes.h"
#include "objects/shadowed_animation.h"
#include "objects/state_machine.h"
#include "objects/steering.h"
#include "objects/voronoi_graph.h"
#include "render/animation_cursor.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <span>
#include <vector>

class ASnakeSpit;
class XKImageAnimation;

// [SECTION] Tunables

constexpr const char* kSnakeWalkFolder = "data/animations/snake/walk";
constexpr const char* kSnakeAttackFolder = "data/animations/snake/attack";
constexpr const char* kSnakeSpitStartEffect = "data/particles/snake/spitstart";
constexpr const char* kSnakeSplashEffect = "data/particles/snake/splash";
constexpr const char* kSnakeSpitDescriptor = "snakespit";
constexpr const char* kSnakeHomeBoundMark = "snake3"; // in a descriptor's name: a home-bound snake

constexpr uint32_t kSnakeRecordSize = 76;       // bytes
constexpr size_t kSnakeRecordHomeBound = 72;    // byte: 1 home-bound; then 3 bytes of padding

constexpr float kSnakeScaleMin = 1.1f;          // draw scale, [min, max) from the segment's generator
constexpr float kSnakeScaleMax = 1.2f;
constexpr float kSnakeHomeBoundScale = 0.8f;    // x the draw for a home-bound snake
constexpr float kSnakeCollisionDrag = 0.01f;
constexpr float kSnakeWaterDepth = -18.5f;
constexpr float kSnakeWaterSpeed = 1.1f;

constexpr float kSnakeScanMin = 0.5f;           // seconds between target searches, [min, max)
constexpr float kSnakeScanMax = 0.7f;
constexpr float kSnakeHuntRadius = 3000.0f;
constexpr float kSnakeHomeBoundHuntRadius = 2000.0f;
constexpr float kSnakeHomeRange = 1700.0f;      // a home-bound snake this far from home runs home
constexpr float kSnakeFleeDistance = 300.0f;    // prey closer makes it flee
constexpr float kSnakeSpitDistance = 600.0f;    // prey from the flee distance to this is spat at
constexpr float kSnakeSpitFacing = 0.5f;        // radians either side of the heading, on land
constexpr float kSnakeBiteFacing = 0.3f;        // in the water
constexpr uint16_t kSnakeSpitFrameBelow = 3;    // the walk frame must be below this ...
constexpr uint16_t kSnakeSpitFrameAbove = 19;   // ... or above this
constexpr float kSnakeWalkSpeed = 220.0f;
constexpr float kSnakeMoveTime = 2.0f;          // seconds of moving before a pause
constexpr float kSnakePauseWithTargetMin = 0.2f;
constexpr float kSnakePauseWithTargetMax = 0.6f;
constexpr float kSnakePauseMin = 1.0f;
constexpr float kSnakePauseMax = 3.0f;
constexpr float kSnakeDriftHomeTime = 12.0f;    // seconds without prey before it heads home

constexpr float kSnakeFleeLength = 1000.0f;
constexpr float kSnakeFleeHomeTime = 12.0f;
constexpr float kSnakeFleeWaterTime = 5.0f;
constexpr float kSnakeFleeLandTime = 2.5f;
constexpr float kSnakeFleeHomeSpeed = 330.0f;
constexpr float kSnakeFleeAwaySpeed = 440.0f;
constexpr float kSnakeFleeMinSpeed = 44.0f;     // a slower flight runs at the home speed
constexpr float kSnakeCellReached = 200.0f;     // this near a flight cell's centre, the next one

constexpr float kSnakeCooldownMin = 0.5f;       // seconds after an attack, [min, max)
constexpr float kSnakeCooldownMax = 1.0f;
constexpr int32_t kSnakeWaterColorColumn = 3;   // of the water colour view, row 0: the water spits' colour
constexpr float kSnakeMouthForward = 90.0f;     // x the scale, along the heading
constexpr float kSnakeMouthLeft = 12.0f;        // x the scale, to its left
constexpr float kSnakeSpitHeight = 15.0f;       // x the scale, above z
constexpr float kSnakeSpitSpeed = 400.0f;
constexpr int32_t kSnakeWaterSpits = 19;
constexpr float kSnakeWaterSpitStep = 0.5f * 3.1415927f * 0.005f; // radians between the water spits
constexpr float kSnakeWaterSpitSpeedMin = 300.0f;
constexpr float kSnakeWaterSpitSpeedMax = 800.0f;
constexpr int32_t kSnakeWaterSpitSplits = 10;   // water spits never split
constexpr float kSnakeWaterSpitAge = 3.5f;      // they fly only briefly
constexpr float kSnakeOverlayDepth = 14.0f;     // above z

// Steering.
constexpr float kSnakeDangerLow = 0.3f;
constexpr float kSnakeDangerHigh = 0.85f;
constexpr float kSnakeAvoidHoldDecay = 3.0f;
constexpr float kSnakeAvoidHoldTime = 1.0f;
constexpr float kSnakeSpeedDamping = 0.1f;
constexpr float kSnakeNeckGain = 25.0f;
constexpr float kSnakeSlowSpeed = 77.0f;        // below: steers and turns harder
constexpr float kSnakeSteeringWeight = 0.8f;
constexpr float kSnakeSlowSteeringWeight = 1.1f;
constexpr float kSnakeNeckRate = 2.25f;         // / (scale + 0.1)
constexpr float kSnakeTurnRate = 1.2f;
constexpr float kSnakeSlowTurnRate = 1.5f;
constexpr float kSnakeMinTurnSpeed = 50.0f;
constexpr float kSnakeAvoidThreshold = 0.9f;
constexpr float kSnakeAvoidTurnBoost = 5.0f;
constexpr float kSnakeStride = 220.0f;          // x the scale
constexpr float kSnakeWaterNeckSpeed = 22.0f;   // slower in the water: the neck straightens
constexpr float kSnakeWaterNeckKeep = 0.9f;     // per 1/60 s
constexpr float kSnakeStuckHeight = 100.0f;     // off the ground by more while avoiding: stuck fast
constexpr float kSnakeStuckRate = 20.0f;        // extra per second then
constexpr float kSnakeStuckLimit = 3.0f;
constexpr float kSnakeStuckDecay = 5.0f;        // per second while not avoiding

constexpr int32_t kSnakeSplashCount = 10;       // splash particles along the body
constexpr float kSnakeSplashReach = 100.0f;     // behind the head

// Message codes the snake answers besides the shared ones.
namespace SnakeCode {
constexpr int32_t kSpawned = 8; // made in the scene during play
} // namespace SnakeCode

// The snake's states by name.
namespace SnakeState {
constexpr const char* kWalk = "walk";
constexpr const char* kFlee = "flee";
constexpr const char* kAttack = "attack";
constexpr const char* kAttackBite = "attack_bite";
} // namespace SnakeState

enum class ASnakeFlight : uint8_t { kHome, kAway };

class ASnake : public AAnimal {
public:
    static constexpr int32_t kClassId = kClassIdASnake;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ASnake();
    // Deletes the spare spit; gives back the animations, effects and target.
    ~ASnake() override;

    // [SECTION] Root operations

    // The body, then the spit overlay at the mouth while it plays.
    void draw() override;
    void drawShadow() override;
    // 8 the spawn sound and a splash; the rest (not while dying or dead) the animal's,
    // 32 first ending a spit that has not left.
    void onMessage(int32_t code) override;
    // The animal set-up, the palette, the scale (smaller when home-bound) on the
    // body, then init.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // 32 splashes along the body; 34 and 35 one freeze or vaporize particle.
    void spawnEffect(int32_t code) override;

    // [SECTION] Record

    // The animal head and the home-bound byte.
    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    // Restores the head and the home-bound byte, then init: walking.
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // [SECTION] Operations of the states

    // Animations, states, effects, tuning and the spare spit; walking.
    void init();
    void enterWalk();
    void enterAttack();
    void enterAttackBite();
    void startFlee(ASnakeFlight flight);
    // The snake's steering tunables, the animal's steer, then the stuck test.
    void steerSnake(float dt);

    // [SECTION] States

    void stateWalk(float dt);
    void stateFlee(float dt);
    void stateAttack(float dt);
    void stateAttackBite(float dt);

    // [SECTION] Fields

    bool m_homeBound = false;
    ShadowedAnimation m_walkAnimation;
    ShadowedAnimation m_attackAnimation;
    XKImageAnimation* m_spitStartEffect = nullptr; // counted reference
    XKImageAnimation* m_splashEffect = nullptr;    // counted reference
    XKAnimationCursor m_spitCursor;                // the overlay at the mouth
    std::vector<AVoronoiCell*> m_fleePath;         // in walking order
    int32_t m_fleeIndex = 0;                       // the flight cell walked to
    ASteeringSeek m_seek;
    Color m_spitColor = kColorWhite;
    float m_attackCooldown = 0.0f;
    float m_scanTime = 0.0f;
    float m_stuckTime = 0.0f;
    bool m_spitActive = false;                     // the overlay is playing
    bool m_spitDone = false;                       // the spit of this attack has left
    AGameObject* m_target = nullptr;               // counted: the prey
    ASnakeSpit* m_spareSpit = nullptr;             // owned, never in a segment

    AStateMachine m_states;
    XKAnimationCursor m_cursorStore;

private:
    void setTarget(AGameObject* target);
    void releaseTarget();
    void makeCurrent(ShadowedAnimation& animation);
    // The attack states: the overlay, then the spit (count spits) on its last frame.
    void runAttack(float dt, bool water);
    void shootSpits(bool water);
    void drawOverlay();

    ACellPath m_cellPath;                          // reused by the home flights
};

// AWolf: the pack hunter. It sleeps until prey comes near, wakes, stands up, wanders,
// turns towards its target, splits into a pair that circles the target and scatters,
// then charges and leaps; a leap that touches live prey kills it, and the wolf
// vanishes. Clones count against the first wolf's pack, which caps the wolves
// turning on prey at once. Built on the animal base (movement chain, palette, shared
// states and messages).
#pragma once

#include "creatures/animal.h"
#include "objects/object_classes.h"
#include "objects/shadowed_animation.h"
#include "objects/state_machine.h"
#include "objects/steering.h"
#include "render/animation_cursor.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class XKImageAnimation;

// [SECTION] Tunables

constexpr const char* kWolfRunFolder = "runcycle";          // animation folders under the graphics folder
constexpr const char* kWolfWalkFolder = "walk";
constexpr const char* kWolfWakeupFolder = "wakeup";
constexpr const char* kWolfGraphicsFallback = "data/animations/wolf";
constexpr const char* kWolfDustEffect = "data/particles/circular/05";
constexpr std::array<const char*, 4> kWolfSplashEffects = {"data/particles/liquid/00", "data/particles/liquid/01",
    "data/particles/liquid/02", "data/particles/liquid/03"};

constexpr uint32_t kWolfRecordSize = 80;     // bytes
constexpr size_t kWolfRecordIsClone = 72;    // i32: 1 for a clone (never restored), else 0
constexpr size_t kWolfRecordSizeFactor = 76; // f32

constexpr float kWolfSizeFactorBase = 0.8f;       // speed factor of a placed wolf: base + [0, spread)
constexpr float kWolfSizeFactorSpread = 0.15f;
constexpr float kWolfCloneSizeFactorSpread = 0.1f; // a clone's: base + [0, this)
constexpr float kWolfSizeFactorMin = 0.1f;         // a record's factor must lie in [min, max]
constexpr float kWolfSizeFactorMax = 2.0f;

constexpr float kWolfRunSpeed = 650.0f;      // world units per second, cruise when chasing (x size factor)
constexpr float kWolfWalkSpeed = 250.0f;     // cruise when wandering (x size factor)
constexpr float kWolfToWalkSpeed = 350.0f;   // a running wolf cruising this slow or slower walks
constexpr float kWolfToRunSpeed = 455.0f;    // a walking wolf cruising this fast or faster runs
constexpr float kWolfRunStride = 650.0f;     // ground per second of run animation
constexpr float kWolfWalkStride = 250.0f;
constexpr float kWolfStepOffset = 28.0f;     // world units moved on standing up / lying down
constexpr float kWolfWaterDepth = 20.0f;
constexpr float kWolfStepHeight = 26.0f;
constexpr float kWolfCollisionDrag = 0.025f;
constexpr Color kWolfBaseColor{168, 66, 0, 255};
constexpr int32_t kWolfBaseColorIndex = 4;   // palette colour that replaces the base colour
constexpr float kWolfRunTurnRate = 20.0f;    // turn rate when running: this / (1 + speed / 120)
constexpr float kWolfRunTurnSpeed = 120.0f;

constexpr float kWolfSleepClearRadius = 100.0f; // soft scenery this near fades when the wolf falls asleep
constexpr float kWolfSleepCheckTime = 0.33f;    // seconds between prey checks while asleep
constexpr float kWolfSleepCheckJitter = 0.1f;
constexpr float kWolfSleepSearchRadius = 1000.0f;
constexpr float kWolfWakeDistance = 950.0f;     // prey this near wakes the wolf
constexpr float kWolfStandDistance = 700.0f;    // ... and this near (in sight) makes it stand up
constexpr float kWolfBreathRate = 0.7f;         // radians of breath phase per second, x (0.7 + [0, 0.5))
constexpr float kWolfBreathDepth = 0.015f;      // draw scale amplitude
constexpr int32_t kWolfWakeFrame = 4;           // the wakeup animation holds here until the wolf stands
constexpr float kWolfWakeHold = 0.5f;           // seconds awake before standing up
constexpr float kWolfLaydownRateMin = 0.48f;    // the lying-down animation's speed, [min, max)
constexpr float kWolfLaydownRateMax = 0.52f;

constexpr float kWolfWanderNear = 250.0f;       // a wander point this near is replaced
constexpr float kWolfRestCheckTime = 0.75f;     // seconds between target searches while resting
constexpr float kWolfRestStartCooldown = 0.2f;  // after standing up without prey
constexpr float kWolfTargetCheckTime = 0.75f;   // seconds between target checks while hunting
constexpr float kWolfTargetCheckJitter = 0.2f;
constexpr int32_t kWolfPackCap = 3;             // wolves turning on prey at once; more attack at once
constexpr float kWolfTurnLoseTime = 2.0f;       // seconds of prey out of reach before giving up turning
constexpr float kWolfCloneDistance = 400.0f;    // facing prey this near, the wolf splits
constexpr float kWolfCloneTurnTime = 3.0f;      // ... or after turning this long
constexpr float kWolfCloneFacing = 0.35f;       // radians
constexpr float kWolfMoveAwayDistance = 2000.0f;
constexpr float kWolfReturnDistance = 480.0f;   // farther than this, a wolf moving away turns back
constexpr float kWolfAttackFar = 900.0f;        // prey farther counts as lost sight
constexpr float kWolfLostSightGive = 6.0f;      // seconds out of sight before moving away
constexpr float kWolfLostSightRecover = 3.0f;   // lost-sight seconds recovered per second in sight
constexpr float kWolfLeapDistance = 700.0f;
constexpr float kWolfLeapFacing = 0.1f;         // radians
constexpr float kWolfLostSightRelease = 15.0f;
constexpr float kWolfAttackTimeLimit = 17.0f;
constexpr float kWolfCloneTime = 2.0f;          // seconds a pair circles at most
constexpr float kWolfClonePairTime = 1.5f;      // ... or until this
constexpr float kWolfCloneSplitAngle = 0.15707964f; // radians (pi / 20) between the pair ends the circling
constexpr float kWolfCircleRate = 0.5f;         // circling angle per second per second in the state
constexpr float kWolfCircleStart = 0.25f;
constexpr float kWolfCircleFacingShare = 0.35f; // of the way the heading turns to the prey per 1/60 s
constexpr float kWolfCircleNeck = 0.012f;       // radians of neck jitter either way
constexpr float kWolfPairRadius = 1.0f;         // collision radius of a circling pair
constexpr float kWolfBodyRadius = 30.0f;        // collision radius afterwards

constexpr float kWolfLeapSlowUntil = 0.4f;      // seconds: the leap first gathers ...
constexpr float kWolfLeapFastUntil = 1.0f;      // ... then flies ...
constexpr float kWolfLeapGather = 0.5f;         // speed factors per 1/60 s of the three phases
constexpr float kWolfLeapBoost = 2.0f;
constexpr float kWolfLeapSlow = 0.8f;
constexpr float kWolfLeapMinSpeed = 162.5f;
constexpr float kWolfLeapMaxSpeed = 1950.0f;
constexpr float kWolfLeapNeckKeep = 0.9f;       // neck bend kept per 1/60 s
constexpr float kWolfLeapTime = 2.0f;
constexpr float kWolfLeapStopTime = 0.8f;       // after this a push or a dead target ends the leap
constexpr float kWolfDustScale = 0.75f;

constexpr float kWolfRippleAheadMin = 36.0f;    // world units ahead of the wolf, [min, max)
constexpr float kWolfRippleAheadMax = 46.0f;
constexpr float kWolfRippleSide = 10.0f;        // either way
constexpr uint16_t kWolfRippleFrameA = 3;       // the walk/run frames that start ripples, in turn
constexpr uint16_t kWolfRippleFrameB = 6;

// Message codes the wolf answers besides the shared ones.
namespace WolfCode {
constexpr int32_t kFadeOut = 1;       // sent to soft scenery around a wolf falling asleep
constexpr int32_t kBitten = 2;        // sent to a small soft body the leaping wolf touches
constexpr int32_t kSpawned = 8;       // the wolf was made in the scene during play
constexpr int32_t kAttackSender = 65; // hunt the segment's message sender
} // namespace WolfCode

// The wolf's states by name.
namespace WolfState {
constexpr const char* kRest = "rest";
constexpr const char* kAttack = "attack";
constexpr const char* kAttackJump = "attackJump";
constexpr const char* kCloned = "cloned";
constexpr const char* kTurnToTarget = "turnToTarget";
constexpr const char* kMoveAway = "moveAway";
constexpr const char* kSleep = "sleep";
constexpr const char* kWakeup = "wakeup";
constexpr const char* kStandup = "standup";
constexpr const char* kLaydown = "laydown";
} // namespace WolfState

class AWolf : public AAnimal {
public:
    static constexpr int32_t kClassId = kClassIdAWolf;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    AWolf();
    // Gives back the target, the source and the leader, the animations and effects.
    ~AWolf() override;

    // [SECTION] Root operations

    // The animal set-up, a palette row, a speed factor in [0.8, 0.95), a random
    // heading, then init: asleep.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // 65 hunt the sender, 33 wakes a sleeping wolf (then the shared exposure), 8 the
    // spawn sound and dust, 80 marks a wolf that arose from a transform; the rest is
    // the animal's.
    void onMessage(int32_t code) override;
    // 32 a dust burst; 34 and 35 as every animal.
    void spawnEffect(int32_t code) override;
    // The bite: prey the wolf reacts to dies at its touch (message 32), and the wolf
    // vanishes (a clone is dismissed); the bodies then pass through each other.
    bool canPassMovable(AGameObject* other, float dt) override;
    // While leaping, small soft bodies it touches are bitten (message 2).
    void onTouchSmallSoft(AGameObject* other, float dt) override;

    // [SECTION] Record

    // The animal head, the clone field (72) and the speed factor (76).
    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    // Restores head and speed factor and goes to sleep; a clone's record gives a
    // wolf flagged removed, which the reader drops.
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // [SECTION] Operations of the states

    // Animations, tuning, states and effects; asleep, lying down.
    void init();
    // Takes the target (the old one given back); the pack count decides between
    // turning on it (below the cap, counted) and attacking at once.
    void engage(AGameObject* target);
    // The periodic check for the nearest reachable prey; true when none is left and
    // the wolf moves away (the state must stop).
    bool updateTarget(float dt);
    // Splits the wolf: a clone is made beside it and both circle the target.
    void spawnClone();
    void initAsClone(AWolf& source);
    // Removes a clone and gives its count back to the leader.
    void dismissClone();
    // Leaves after a successful bite.
    void vanish();
    void decrementPackCounter();
    // The gait (walk or run, with hysteresis) and its tuning, footstep ripples, steer.
    void steerWithGait(float dt);

    // A clone has a leader (the first wolf of its pack).
    bool isClone() const { return m_leader != nullptr; }
    int32_t packCountForCap() const { return m_leader != nullptr ? m_leader->m_packCount : m_packCount; }

    // [SECTION] States

    void stateRest(float dt);
    void stateAttack(float dt);
    void stateAttackJump(float dt);
    void stateCloned(float dt);
    void stateTurnToTarget(float dt);
    void stateMoveAway(float dt);
    void stateSleep(float dt);
    void stateWakeup(float dt);
    void stateStandup(float dt);
    void stateLaydown(float dt);

    // [SECTION] Fields

    float m_sizeFactor = 1.0f;              // speed factor of this wolf
    ShadowedAnimation m_runAnim;
    ShadowedAnimation m_walkAnim;
    ShadowedAnimation m_wakeupAnim;         // lying down, waking, standing up
    ASteeringSeek m_seek;                   // towards the wander point or the prey
    XKImageAnimation* m_dustEffect = nullptr;              // counted reference
    std::array<XKImageAnimation*, 4> m_splashEffects{};     // counted references
    AWolf* m_leader = nullptr;              // counted: the first wolf of the pack (clones only)
    AWolf* m_cloneSource = nullptr;         // counted: the wolf this clone split from, while circling
    int32_t m_packCount = 0;                // pack members turning on prey (kept on the leader)
    AGameObject* m_target = nullptr;        // counted: the prey
    float m_lostSightTime = 0.0f;           // seconds the prey was far or out of sight
    float m_actionCooldown = 0.0f;          // seconds before the next leap or search
    float m_checkTimer = 0.0f;              // seconds of the periodic checks
    uint16_t m_rippleFrame = kWolfRippleFrameA;
    bool m_needNewWanderPoint = true;
    bool m_chasing = false;                 // up and running (cruise 650 instead of 250)
    bool m_isClone = false;                 // the clone of a pair (circles the other way)
    bool m_biting = false;                  // leaping: small soft bodies touched are bitten
    bool m_justFellAsleep = true;           // the first sleep update clears soft scenery around
    bool m_transformed = false;             // arose from a transform

    AStateMachine m_states;
    XKAnimationCursor m_cursorStore;
    std::string m_graphicsFolder = kWolfGraphicsFallback; // the descriptor's "graphics"

private:
    void setTarget(AGameObject* target);
    void releaseHeld(AGameObject* object);
    void releaseTarget();
    void releaseCloneSource();
    void releaseLeader();
    void clearTimers();
    // Moves along the heading by `distance` (negative: back), keeping z.
    void stepAlongHeading(float distance);
    // Up and running: the state after standing up or being told to attack.
    void startRunning();
    void goToMoveAway(float cooldown);
    void leaveCircling();
    void pickWanderPoint();
    bool isInSight(const AGameObject& other) const;
    bool isInDeepWater(const AGameObject& other) const;
    bool isOutOfView() const;
    void noteHunted() const;
    void setGroundHeight();

    std::vector<AGameObject*> m_closeObjects; // reused by the scenery clearing
};

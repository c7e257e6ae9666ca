// AAvatar: the player's figure, made once by the engine root and kept for the whole
// run. A moving object driven by the input state that walks, runs, swims, sits,
// rides, jumps from objects, leads pets, falls and dies. It is its own small state
// machine (one integer state with an entry operation and a step per state), talks to
// other objects through messages and requests, and reports to the game flow
// (AGameFlow::instance()), the engine (ASceneEffectsHost) and the audio manager.
//
// Index of the implementation files:
//   avatar.cpp           [SECTION] set-up, effects, respawn and resets, palette, overrides
//   avatar_movement.cpp  [SECTION] frame update, input and stamina, free movement, cycle
//   avatar_states.cpp    [SECTION] state entries and steps, actions, harm and death, holes
//   avatar_riding.cpp    [SECTION] mounts, jumps, followers, commanded objects
//   avatar_messages.cpp  [SECTION] messages and requests
//   avatar_draw.cpp      [SECTION] drawing, shadow and particle effects
#pragma once

#include "core/color.h"
#include "gameflow/tutorial.h"
#include "objects/moving_object.h"
#include "objects/shadowed_animation.h"
#include "render/animation_cursor.h"
#include "render/particle_pool.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ALogicObject;
class XKAnimationGroup;
class XKColorTable;
class XKImageAnimation;
class XKShadowAnimationGroup;

// [SECTION] Body and tunables

constexpr float kAvatarBodyRadius = 23.0f;   // world units
constexpr float kAvatarBodyHeight = 120.0f;  // world units
constexpr float kAvatarBoundingRadius = 50.0f;
constexpr float kAvatarMass = 100.0f;
constexpr float kAvatarSpring = 40000.0f;
constexpr float kAvatarStepHeight = 20.0f;   // world units
constexpr int32_t kAvatarParticleCount = 256; // per own pool

// Speeds, world units per second.
constexpr float kAvatarWalkSpeed = 439.8f;
constexpr float kAvatarRunSpeed = 660.0f;
constexpr float kAvatarSwimSpeed = 270.0f;
constexpr float kAvatarSwimRunSpeed = 540.0f;
constexpr float kAvatarMinCycleSpeed = 329.85f;  // the walk goes on to the next footfall at least this fast
constexpr float kAvatarRunThreshold = 495.0f;    // running starts above this speed
constexpr float kAvatarDashLimit = 1650.0f;
constexpr float kAvatarDashFloor = 330.0f;
constexpr float kAvatarLaunchSpeed = 1320.0f;
constexpr float kAvatarSlideSpeed = 659.7f;

constexpr float kAvatarMaxStaminaCeiling = 5.0f;
constexpr float kAvatarMaxSpeedBoost = 500.0f;
constexpr float kAvatarTouchRadius = 165.0f;      // the action button's touch, world units
constexpr float kAvatarDeathBroadcast = 20000.0f; // world units
constexpr float kAvatarEndBroadcast = 2000.0f;
constexpr float kAvatarPortalBroadcast = 200.0f;
constexpr float kAvatarSinkRate = 40.0f;          // world units per second while dying
constexpr float kAvatarSinkDepth = 140.0f;        // below the ground: the death is reported
// A player put back at the respawn point gets a fair moment before anything hunts the
// avatar again: this long, or until it has walked this far from the point.
constexpr float kAvatarRespawnGrace = 3.0f;       // seconds
constexpr float kAvatarRespawnGraceReach = 300.0f; // world units
constexpr int32_t kAvatarMaxFollowers = 12;
constexpr float kAvatarFollowerSpread = 30.0f;    // followers are moved this far from the avatar
constexpr uint32_t kAvatarBaseColor = 0xffb48901u; // packed RGBA of the avatar's own effects

// States (AAvatar::m_state). Other objects reach them only through messages.
enum AAvatarState : int32_t {
    kAvatarNone = 0,
    kAvatarIdle = 1,
    kAvatarWalk = 2,
    kAvatarRun = 3,
    kAvatarDash = 4,
    kAvatarLaunched = 6,
    kAvatarFalling = 7,
    kAvatarMounting = 8,
    kAvatarRiding = 9,
    kAvatarSit = 10,
    kAvatarGreet = 11,
    kAvatarStandUp = 12,
    kAvatarMountJump = 20,
    kAvatarSheepJump = 21,
    kAvatarSlide = 22,
    kAvatarPortal = 32,
    kAvatarLifted = 33,
    kAvatarSwim = 64,
    kAvatarHold = 128,
};

// The names the scene entries used before the states had theirs.
constexpr int32_t kAvatarStateArrival = kAvatarLaunched;
constexpr int32_t kAvatarStateSphereArrival = kAvatarSit;

// Message and request codes of the avatar's protocol.
namespace AvatarCode {
constexpr int32_t kFadeOut = 1;          // to a rock or tree hit while launched
constexpr int32_t kDestroyed = 2;        // to small soft objects run through; to all near a portal arrival
constexpr int32_t kTouch = 4;            // the action button
constexpr int32_t kLetGo = 6;            // to commanded objects
constexpr int32_t kAppear = 8;           // to a planted tree
constexpr int32_t kDie = 32;
constexpr int32_t kHarm = 33;
constexpr int32_t kKilled = 38;
constexpr int32_t kTutorialNote = 64;
constexpr int32_t kHold = 70;
constexpr int32_t kRelease = 71;
constexpr int32_t kPlantTree = 128;
constexpr int32_t kMountMe = 130;        // request
constexpr int32_t kMounted = 131;
constexpr int32_t kDismounted = 132;
constexpr int32_t kMountJump = 133;
constexpr int32_t kJumpEnded = 134;
constexpr int32_t kLeave = 140;
constexpr int32_t kTakeMeAsPet = 141;    // request
constexpr int32_t kStoodUp = 142;
constexpr int32_t kMayIMoveYou = 143;    // request and message
constexpr int32_t kReleaseFollowers = 145;
constexpr int32_t kJumpFromMe = 147;     // request
constexpr int32_t kTeleport = 149;
constexpr int32_t kGatherFollowers = 150;
constexpr int32_t kCommandJoin = 160;
constexpr int32_t kCommandLeave = 161;
constexpr int32_t kSit = 200;
constexpr int32_t kStandUp = 201;
constexpr int32_t kLift = 202;
constexpr int32_t kStoryDismount = 220;
constexpr int32_t kNearEntrance = 245;
constexpr int32_t kDeath = 256;
constexpr int32_t kDash = 512;
constexpr int32_t kCharge = 513;
constexpr int32_t kEnergy = 514;
constexpr int32_t kRabbitEnergy = 516;
constexpr int32_t kSlide = 517;
constexpr int32_t kSceneChange = 1024;
constexpr int32_t kPlaced = 1025;
} // namespace AvatarCode

// [SECTION] Animation set

// The ten animations of a variant, in this order.
enum AAvatarAnim : int32_t {
    kAvatarAnimIdleBreathing = 0,
    kAvatarAnimIdleLookAround,
    kAvatarAnimSlowRun, // the walk
    kAvatarAnimRun,
    kAvatarAnimFall,
    kAvatarAnimSit,
    kAvatarAnimMount,
    kAvatarAnimMountJump,
    kAvatarAnimJumpSheep,
    kAvatarAnimSwim,
    kAvatarAnimCount,
};

// Folder names of the ten animations under the variant's folder.
extern const char* const kAvatarAnimNames[kAvatarAnimCount];

// The folder of a variant: "data/animations/avatar/01/" for 1, ".../02/" for any other.
std::string avatarVariantFolder(int32_t variant);

struct AAvatarAnimSet {
    std::array<ShadowedAnimation, kAvatarAnimCount> entries{};
    int32_t variant = 0;
};

// [SECTION] Death holes

// The hole a death or the action button opens; ADeathHole is the scenery's, so the
// avatar describes it and the maker installed by the scenery builds it.
struct AAvatarDeathHole {
    glm::vec2 centre{0.0f};
    float halfSide = 0.0f;     // of the square around the avatar, world units
    float radius = 0.0f;
    float duration = 0.0f;     // seconds
    bool restores = false;     // puts the ground and objects back when it closes
    std::vector<AGameObject*>* objects = nullptr; // what it takes (scratch of the avatar)
    bool takesGround = false;  // the ground grids of the square go along
    AGameObject* owner = nullptr;
    AGameObject* victim = nullptr;
};
// Builds the logic object of a hole (not yet added to the segment), or null.
using ADeathHoleMaker = ALogicObject* (*)(AWorldSegment& segment, const AAvatarDeathHole& hole);
// The process's maker, the scenery's death hole (makeAvatarDeathHole) until another
// is installed (null: no hole opens; the avatar still plants its tree when told the
// hole closed). Returns the previous one.
ADeathHoleMaker setDeathHoleMaker(ADeathHoleMaker maker);

// A key's presses while a state cannot take them yet: a press (the key going
// down) is kept until it is taken, however short the press was.
struct AAvatarPressLatch {
    bool held = false;    // down at the last note
    bool pressed = false; // went down since the last take
    void note(bool down)
    {
        pressed = pressed || (down && !held);
        held = down;
    }
    bool take()
    {
        const bool was = pressed;
        pressed = false;
        return was;
    }
};

// [SECTION] The avatar

class AAvatar : public AMovingObject {
public:
    AAvatar();
    ~AAvatar() override;

    // [SECTION] Set-up, respawn and resets (avatar.cpp)

    // The avatar's own set-up (it has no descriptor): body, flags and pools.
    virtual void setup();
    using AGameObject::setup;
    // Loads the variant's animation set and, once, the particle animations and the
    // colour tables; then respawn(true).
    void loadEffects(int32_t variant);
    // To the origin; companions let go with notice unless dropCompanions (their world
    // is gone); then a fresh life facing a random way.
    virtual void respawn(bool dropCompanions);
    // Clears the per-life state; the state itself stays.
    virtual void resetState();
    void resetWithRandomHeading();
    // Seated at once (after a load or a variant switch).
    virtual void resetToState10();
    // Arrived through a sphere: hidden until it emerges.
    void resetToState32();
    // To the segment's respawn point; the respawn grace starts there.
    void moveToRespawnPoint();
    // The respawn grace from where the avatar stands: no creature takes it for its
    // prey for kAvatarRespawnGrace seconds or until it has walked
    // kAvatarRespawnGraceReach from here. A respawn gives it, and so does a saved
    // game continued or loaded, which puts the avatar where the player did not
    // choose to stand just now. A reset ends it.
    void startRespawnGrace();
    // Runs out at the launch speed along the direction for `seconds`, then runs on.
    void launch(float direction, float seconds);
    bool isFollower(const AGameObject* object) const;

    // [SECTION] Overrides
    void draw() override;
    void drawShadow() override;
    void onMessage(int32_t code) override;
    void update(float dt) override;
    bool request(AGameObject* sender, int32_t code, int32_t argument = 0) override;
    float getZ() const override;
    // False while dying or falling, and during the respawn grace: no creature takes
    // the avatar for its prey then.
    bool isActive() const override;
    bool isSpecialMode() const override { return m_state == kAvatarSwim; }
    Color getRandomColor() override;
    Color getBaseColor() const override { return m_baseColor; }
    void updatePalette() override;
    bool canPassMovable(AGameObject* /*other*/, float /*dt*/) override { return m_state == kAvatarRiding; }
    bool canPassSoft(AGameObject* other, float dt) override;
    void onTouchSmallSoft(AGameObject* other, float dt) override;
    void onStuck(float overlap) override;

    // [SECTION] States and actions (avatar_states.cpp)

    // The entry operation; nothing when the state is current unless forced.
    virtual void setState(int32_t state, bool forced = false);
    void knockDown(AGameObject* attacker, int32_t killerClass);
    void die(bool withHole);
    void handleAction(float dt);
    void emergeFromPortal();
    void openActionDeathHole();
    void openFinalDeathHole();
    void openDeathHoleAtDeath();
    void addEnergy(float stamina, float boost);
    void plantTree();

    // [SECTION] Riding, jumps, followers (avatar_riding.cpp)

    bool setMount(AGameObject* animal);
    void alignToSaddle(glm::vec2 animalPosition, float animalHeading);
    void dismount();
    void releaseMount(bool sendSceneChange);
    bool setJumpCarrier(AGameObject* object);
    void releaseJumpCarrier();
    void finishSheepJump();
    void releaseFollowers();
    bool noteCommandFailure();
    int32_t getFollowerCount() const { return static_cast<int32_t>(m_followers.size()); }
    AGameObject* getFollower(int32_t index) const { return m_followers[static_cast<size_t>(index)]; }
    // A follower (or former one) that is being deleted says goodbye here. On the
    // thread that made or updates the avatar it leaves the list at once; on any other (its
    // scene is unloaded on the world loader thread) the goodbye is queued under a
    // lock and carried out by the next update, so that the list changes on the main
    // thread only. The object is never touched, and it leaves the list without a
    // release (it is being deleted). A queued goodbye passes over the followers
    // taken after it was queued: a new object at the reused address stays.
    void noteFollowerGone(const AGameObject* follower);

    // [SECTION] Drawing and effects (avatar_draw.cpp)

    void drawSwimming(float size);
    void emitLocalParticle(const XKImageAnimation* animation, uint32_t color, float angle, float scale);
    void emitActionParticle();
    void emitEnergyParticle();
    void emitPantPuff();
    void emitConnectFail();
    void emitRunDust(float dt);
    void emitPlantHit(const AGameObject& object);
    void emitPortalParticles();
    void emitSwimStroke();
    void emitWaterEntry();
    void emitWaterExit();
    void updatePanting(float dt);

    // [SECTION] Fields

    AAvatarAnimSet m_anims;
    int32_t m_currentAnim = -1;           // index into m_anims, -1 for none
    XKAnimationCursor m_cursor;           // plays the current animation's group
    XKColorTable* m_bodyColors = nullptr; // retained
    const uint32_t* m_bodyRow = nullptr;  // into the segment's colour scheme
    XKColorTable* m_swimColors = nullptr;
    const uint32_t* m_swimRow = nullptr;
    std::array<XKImageAnimation*, 4> m_runDustAnims{};
    std::array<XKImageAnimation*, 3> m_pantAnims{};
    XKImageAnimation* m_actionAnim = nullptr;
    XKImageAnimation* m_chargeAnim = nullptr;
    std::array<XKImageAnimation*, 3> m_connectFailAnims{};
    XKImageAnimation* m_plantHitAnim = nullptr;
    XKImageAnimation* m_energyAnim = nullptr;
    std::vector<XKImageAnimation*> m_portalAnims;
    std::vector<XKImageAnimation*> m_waterAnims;
    std::vector<XKImageAnimation*> m_fireflyAnims; // held for others; the avatar draws none
    AParticlePool m_localParticles;   // at the avatar's position
    AParticlePool m_turningParticles; // at its position, turned with its heading
    Color m_baseColor = kColorWhite;
    float m_plantHitCooldown = 0.0f;

    int32_t m_state = kAvatarNone;
    float m_stateTime = 0.0f;   // seconds in the state (some states count it down)
    float m_idleTime = 0.0f;
    float m_idleTotal = 0.0f;
    float m_targetHeading = 0.0f; // radians
    float m_measuredSpeed = 0.0f; // units per second moved in the last frame
    float m_animRate = 0.0f;
    float m_swimLean = 0.0f;      // radians
    float m_runDust = 0.0f;       // 0..1
    float m_speedBoost = 0.0f;    // 0..500 units per second
    float m_jumpBaseZ = 0.0f;
    float m_stamina = 0.0f;
    float m_maxStamina = 1.0f;    // 1..5
    float m_pantTime = 0.0f;
    float m_pantCooldown = 0.0f;
    int32_t m_pantCount = 0;
    bool m_exhausted = false;
    bool m_panting = false;
    float m_inputSpeed = 0.0f;
    glm::vec2 m_inputDir{1.0f, 0.0f};
    bool m_manualSteer = false;
    bool m_running = false;
    bool m_idleMirrored = false;
    bool m_seated = false;
    bool m_protectedFromHarm = false;
    bool m_hitWall = false;
    bool m_deathHoleUsed = false;
    bool m_walkAgainstPush = false;
    // What the tutorial reads; the avatar advances its timers in the default states
    // while it is active, and the game flow sets its map-opened flag.
    ATutorialRecord m_tutorialRecord;
    bool& m_tutorialTracking = m_tutorialRecord.m_active;
    bool& m_tutorialActed = m_tutorialRecord.m_actionDone;
    bool& m_tutorialMapOpened = m_tutorialRecord.m_mapOpened;
    int32_t& m_tutorialActions = m_tutorialRecord.m_actionCount;
    float& m_tutorialTimer = m_tutorialRecord.m_sinceStart;   // the tutorial presets it
    float& m_tutorialRunTime = m_tutorialRecord.m_running;
    float& m_tutorialTotalTime = m_tutorialRecord.m_sinceReset; // 0 on every scene change
    // Seconds since the last reset (message 1024): the wolf boss and its moon read it
    // and set it back to 0.
    float m_resetTimer = 0.0f;
    int32_t m_actionPresses = 0;
    bool m_showActionParticle = false;
    int32_t m_stepFrame = 0;
    float m_sitLimit = 0.0f;
    float m_launchTime = 0.0f;
    std::vector<AGameObject*> m_followers; // oldest first, each retained
    AGameObject* m_mount = nullptr;        // retained
    AGameObject* m_jumpCarrier = nullptr;  // retained
    int32_t m_jumpPhase = 0;
    glm::vec3 m_jumpStart{0.0f};
    glm::vec3 m_jumpTarget{0.0f};
    float m_jumpSpeed = 0.0f;
    glm::vec2 m_slideStart{0.0f};
    glm::vec2 m_slideEnd{0.0f};
    float m_slideStartZ = 0.0f;
    float m_slideEndZ = 0.0f;
    glm::vec2 m_plantSpot{0.0f};
    float m_knockHeading = 0.0f;
    int32_t m_chargeCount = 0;
    int32_t m_chargeKind = 0;
    float m_chargeSparkTime = 0.0f;
    std::vector<AGameObject*> m_commandedObjects; // not retained
    int32_t m_commandFailures = 0;
    float m_squeezeTime = 0.0f;
    float m_pushTimer = 0.0f;
    float m_exposure = 0.0f;
    float m_exposureInput = 0.0f;
    float m_requestCooldown = 0.0f;
    int32_t m_killerClass = 0;
    float m_respawnGrace = 0.0f;          // seconds left of the respawn grace
    glm::vec2 m_respawnPoint{0.0f};       // where the grace started
    glm::vec2 m_liftTarget{0.0f};
    glm::vec2 m_liftGoal{0.0f};
    AGameObject* m_liftSource = nullptr;
    bool m_effectsLoaded = false;
    bool m_updateDisabled = false; // the main-menu flag: set with the hidden flag in the main-menu world
    // The push velocity (units per second) that wind and gates add frame by frame,
    // and whether it may be run against.
    glm::vec2 m_pushVelocity{0.0f};
    bool m_resistiblePush = false;
    bool m_inputFromStick = false; // the last input came from the analog stick
    // The arrival (state 32) waits before a key brings the avatar out and again
    // before steering stands it up; a tap made while it waits counts when the wait
    // ends, as a held key does.
    AAvatarPressLatch m_arrivalKeys;  // left, right, up, down or run
    AAvatarPressLatch m_arrivalSteer; // steering input (the input speed)

    // Older names that the scene entries and the wind still use.
    float& m_facingAngle = m_heading;
    float& m_movementAngle = m_targetHeading;
    float& m_arrivalDuration = m_launchTime;
    glm::vec2& m_windVelocity = m_pushVelocity;
    bool& m_lightWind = m_resistiblePush;

    // [SECTION] Steps shared by the states (avatar_movement.cpp)

    void inputStep(float dt);
    void defaultStep(float dt);
    void freeMovementTail(float dt);
    // The rest tail: bounds, action handling (optional), cycle, pools, quad tree.
    void restTail(float dt, bool withAction = true);
    void turningStep(float dt);
    void speedStep(float dt);
    void cycleStep(float dt, bool collided, bool touched);
    // Moves the proposed position by the push; applied tells whether it acted.
    glm::vec2 applyPush(glm::vec2 p, float dt, bool& applied);
    void updateIdle(float dt);
    void updateDash(float dt);
    void updateLaunched(float dt);
    void updateFalling(float dt);
    void updateMounting(float dt);
    void updateRiding(float dt);
    void updateSit(float dt);
    void updateGreet(float dt);
    void updateStandUp(float dt);
    void updateSheepJump(float dt);
    void updateSlide(float dt);
    void updatePortal(float dt);
    void updateLifted(float dt);
    void updateSwim(float dt);
    // Turns towards the first follower while seated on frames 0 and 1 (sit and greet).
    void turnToFirstFollower(float dt);
    bool showsFootFrame() const;
    // Restart of the cursor on an animation of the set.
    void restartAnim(int32_t anim);
    const ShadowedAnimation* currentEntry() const;
    // Sends a message with the avatar (or nobody) as the segment's sender.
    void sendTo(AGameObject* target, int32_t code, bool writeSender = true);
    void broadcast(int32_t code, float radius);
    // The action button's touch: message 4 to every object within
    // kAvatarTouchRadius, those in front of the avatar first and, on each side,
    // the nearest first. An animal that answers a touch by asking something of
    // the avatar (a deer to be ridden, a rabbit to be a pet) is answered in that
    // order and the request cooldown refuses the others: the touch takes what the
    // avatar faces and stands nearest to.
    void touchAround();
    void noteTutorialInteraction();
    void playSound(const char* name, float volume) const;
    float groundHeightAt(glm::vec2 p) const;
    void refreshBoundsAndRefile();
    void letGoOfFollower(size_t index, bool writeSender);
    void moveNearAvatar(AGameObject* object);
    void openDeathHole(float halfSide, float radius, float duration, bool restores, bool objectsOfRocks,
                       const char* sound, float volume);

    // Scratch of the death-hole queries, reserved once.
    std::vector<AGameObject*> m_holeObjects;
    // Scratch of the touch: what it reaches, in the order it is touched.
    struct ATouchTarget {
        AGameObject* object;
        bool behind;        // outside the half-plane the avatar faces
        float distanceSq;   // squared units from the avatar to its centre
        uint32_t found;     // the order the query gave, for equal ones
    };
    std::vector<AQuadTreeItem*> m_touchHits;
    std::vector<ATouchTarget> m_touchTargets;

    // Goodbyes of followers deleted on another thread (noteFollowerGone).
    struct AGoneFollower {
        const AGameObject* object;
        uint64_t takenBefore; // m_followersTaken when it was queued
    };
    // The follower leaves the list unless it was taken after `takenBefore` followers.
    void forgetFollower(const AGameObject* follower, uint64_t takenBefore);
    void applyGoneFollowers();
    std::mutex m_goneMutex;
    std::vector<AGoneFollower> m_goneFollowers;      // guarded by m_goneMutex
    std::atomic<bool> m_hasGoneFollowers{false};
    std::atomic<uint64_t> m_followersTaken{0};       // followers ever taken; written by the updating thread
    // The thread that made the avatar (the main thread), then that of the last update.
    std::atomic<std::thread::id> m_updateThread{std::this_thread::get_id()};
};

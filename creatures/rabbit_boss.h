// ARabbitBoss: the large rabbit of a boss room. It starts hidden and watches the rabbits
// of its room, linking those that sit close together with drifting particles. When the
// avatar has gathered enough rabbits round it, the boss acts by its mode ("cv_state"):
// 0 it stays hidden and makes up to 200 new rabbits, each a bound pet of the avatar;
// 1 it appears among the rabbits, every rabbit near dies, and it charges the avatar,
// which may mount it by touching it; 2 it appears beside the avatar, which mounts it,
// and carries it for 12 s while every rabbit near follows the boss, then vanishes and
// hands the rabbits to the avatar. Its work ends by opening the room's first sphere and
// telling the avatar to let its followers go. Built on the animal base without the
// shared states: it cannot be killed, frozen, exposed or transformed. Never saved.
#pragma once

#include "creatures/animal.h"
#include "objects/object_classes.h"
#include "objects/shadowed_animation.h"
#include "objects/state_machine.h"
#include "objects/steering.h"
#include "render/animation_cursor.h"

#include <glm/vec2.hpp>

#include <array>
#include <cstdint>
#include <vector>

class XKImageAnimation;
class XKKeyValueMap;

// [SECTION] Tunables

constexpr const char* kRabbitBossWalkAnim = "data/animations/rabbitboss/walk";
constexpr const char* kRabbitBossPuffEffect = "data/particles/circular/05";
constexpr std::array<const char*, 5> kRabbitBossLinkEffects = {"data/particles/vaporize/05",
    "data/particles/vaporize/08", "data/particles/circular/06", "data/particles/circular/05",
    "data/particles/circular/04"};
constexpr const char* kRabbitBossRabbitDesc = "rabbit";
constexpr const char* kRabbitBossModeKey = "cv_state";

constexpr float kRabbitBossStepHeight = 150.0f;
constexpr float kRabbitBossWaterDepth = 17.0f;
constexpr float kRabbitBossCollisionDrag = 0.01f;
constexpr Color kRabbitBossBaseColor{184, 180, 164, 255};
constexpr int32_t kRabbitBossBaseColorIndex = 4;

constexpr float kRabbitBossRefreshTime = 0.9f;       // seconds between looks at the room's rabbits, + [0, 0.2)
constexpr float kRabbitBossRefreshJitter = 0.2f;
constexpr float kRabbitBossHiddenStart = 0.2f;       // seconds before the first look
constexpr float kRabbitBossCloseRabbits = 250.0f;    // world units: rabbits this close are linked
constexpr float kRabbitBossLinkNearAvatar = 800.0f;  // ... while the pair's midpoint is this near the avatar
constexpr float kRabbitBossPairNearAvatar = 700.0f;  // both this near the avatar: the pair counts
constexpr int32_t kRabbitBossPairsNeeded = 20;       // more counted pairs than this ...
constexpr int32_t kRabbitBossFollowersSpawner = 6;   // ... and at least these followers (mode 0)
constexpr int32_t kRabbitBossFollowersChaser = 9;    // ... (mode 1)
constexpr float kRabbitBossGatherRadius = 1000.0f;   // mode 2: rabbits this near the boss count ...
constexpr int32_t kRabbitBossGatherCount = 9;        // ... this many of them ...
constexpr float kRabbitBossAvatarReach = 900.0f;     // ... with the avatar nearer than this
constexpr float kRabbitBossRabbitReach = 5000.0f;    // rabbits this near the boss are killed or bound
constexpr float kRabbitBossPostBlend = 0.1f;         // the blur blend kept on while hidden

constexpr float kRabbitBossLinkChance = 0.3f;        // a draw above this makes no link particle
constexpr float kRabbitBossLinkSpeed = 50.0f;        // world units per second along the pair
constexpr float kRabbitBossLinkSize = 0.1f;          // x [0.25, 1)

constexpr int32_t kRabbitBossBurstParticles = 12;
constexpr float kRabbitBossPuffScale = 0.5f;

constexpr float kRabbitBossSpawnInterval = 0.75f;    // seconds between batches of new rabbits
constexpr float kRabbitBossSpawnNearAvatar = 900.0f; // both rabbits of a pair this near the avatar
constexpr int32_t kRabbitBossBatchLimit = 12;        // a batch ends once more than this were made
constexpr int32_t kRabbitBossSpawnTotal = 200;

constexpr float kRabbitBossRunSpeed = 600.0f;        // world units per second
constexpr float kRabbitBossHoldSpeed = 150.0f;
constexpr float kRabbitBossChaseLead = 400.0f;       // the first charge aims this far beyond the avatar
constexpr float kRabbitBossChaseTime = 2.0f;         // seconds of that charge
constexpr float kRabbitBossChaserNotify = 6.0f;      // seconds of running before the chaser's notification
constexpr float kRabbitBossRideTime = 12.0f;         // seconds of a ride
constexpr float kRabbitBossRideReach = 400.0f;       // the rider steers towards this far ahead
constexpr float kRabbitBossStickDeadZone = 0.25f;
constexpr float kRabbitBossSwerveChance = 25.0f;     // percent
constexpr float kRabbitBossSwerveMin = 0.1f;         // seconds between swerve draws, [min, max)
constexpr float kRabbitBossSwerveMax = 0.2f;
constexpr float kRabbitBossLookTime = 8.0f;          // seconds the avatar looks at the boss after a ride
constexpr float kRabbitBossFadeNotify = 4.0f;        // seconds after the end before the notification

constexpr size_t kRabbitBossTrackedReserve = 512;    // rabbits tracked without a reallocation
constexpr size_t kRabbitBossScratchReserve = 1024;

// Codes the boss answers and sends.
namespace RabbitBossCode {
constexpr int32_t kTouched = 4;          // from the avatar; also to the room's first sphere at the end
constexpr int32_t kAppear = 8;           // the appearance burst; also sent to a rabbit it makes
constexpr int32_t kMounted = 131;
constexpr int32_t kDismounted = 132;
constexpr int32_t kMountMe = 130;        // request to the avatar
constexpr int32_t kBindAsPet = 144;      // to the rabbits
constexpr int32_t kReleaseFollowers = 145;
constexpr int32_t kLookAtMe = 200;       // to the avatar after a ride, with the look time as the value
constexpr int32_t kDie = 32;             // to the rabbits round a chaser
} // namespace RabbitBossCode

namespace RabbitBossState {
constexpr const char* kHidden = "hidden";
constexpr const char* kRun = "run";
constexpr const char* kRunWait = "run_wait";
constexpr const char* kRunMc = "run_mc";
constexpr const char* kRider = "rider";
constexpr const char* kSpawnRabbits = "spawn_rabbits";
constexpr const char* kFadeOut = "fade_out";
} // namespace RabbitBossState

// The boss's modes ("cv_state").
enum class ARabbitBossMode : int32_t {
    kSpawner = 0,
    kChaser = 1,
    kMount = 2,
};

class ARabbitBoss : public AAnimal {
public:
    static constexpr int32_t kClassId = kClassIdARabbitBoss;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ARabbitBoss();
    // Gives back the animation, the effects and every tracked rabbit.
    ~ARabbitBoss() override;

    // 4 touched (the sender may mount it), 8 the appearance burst, 131 mounted, 132
    // dismounted; nothing while hidden, and never the shared animal messages.
    void onMessage(int32_t code) override;
    // The animal set-up, a palette row, a random heading and the initialisation. The
    // boss then has no state until parseExtraArg gives it its mode.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // The mode from "cv_state" (0 when missing; logged and 0 when it is no integer),
    // then hidden.
    void parseExtraArg(const XKKeyValueMap& args) override;
    // 32 a puff; 34 and 35 as every animal.
    void spawnEffect(int32_t code) override;
    bool canPassSoft(AGameObject* /*other*/, float /*dt*/) override { return false; }
    void onTouchSmallSoft(AGameObject* /*other*/, float /*dt*/) override {}

    // Base fields, states, animation and effects (inside setup).
    void init();
    void enterHidden();
    void enterRunWait();
    void enterRider();
    void enterFadeOut();
    // Every tracked rabbit given back and the list cleared.
    void releaseRabbits();
    // The look at the room's rabbits when its timer runs out, then the link particles
    // of close pairs near the avatar.
    void refreshRabbits(float dt);
    void emitLinkParticle(const AGameObject& a, AGameObject& b);
    void spawnBurst();
    void steerBoss(float dt);
    // The sphere opens and the avatar lets its followers go (once).
    void notify();

    void stateHidden(float dt);
    void stateRun(float dt);
    void stateRunWait(float dt);
    void stateRider(float dt);
    void stateSpawnRabbits(float dt);
    void stateFadeOut(float dt);

    ShadowedAnimation m_walkAnimation;
    XKImageAnimation* m_puffEffect = nullptr;                        // counted reference
    std::array<XKImageAnimation*, 5> m_linkEffects{};                // counted references
    ASteeringSeek m_seek;
    ARabbitBossMode m_mode = ARabbitBossMode::kSpawner;
    int32_t m_modeValue = 0;               // "cv_state" as given (a value out of the modes does nothing)
    bool m_sphereNotified = false;
    glm::vec2 m_holdPoint{0.0f};
    float m_runTime = 0.0f;                // seconds in the run states; in "rider" the swerve timer
    bool m_riderIdle = true;
    glm::vec2 m_swerve{0.0f};
    AGameObject* m_rider = nullptr;        // not held
    std::vector<AGameObject*> m_trackedRabbits; // each held

    AStateMachine m_states;
    XKAnimationCursor m_cursorStore;

private:
    // Refills the tracked list from the room's rabbits, each held.
    void trackRoomRabbits();
    void releaseHeld(AGameObject* object);
    // The rabbits within reach of the boss get the code, the sender as given.
    void sendToRabbitsNear(int32_t code, AGameObject* sender);
    // Counts the pairs near the avatar (modes 0 and 1) and acts on them.
    void watchPairs();
    void appearBesideAvatar();
    void send(AGameObject& to, int32_t code, AGameObject* sender, float value = 0.0f);

    std::vector<AGameObject*> m_scratch;   // reused by the room queries
    std::vector<AGameObject*> m_pairRabbits; // rabbits of counted pairs, reused
};

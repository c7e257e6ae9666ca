// AWolfBoss: the wolf-boss encounter. Hidden, it keeps sending sleeping wolves ahead of
// the avatar and places a reflected moon (AWolfMoon) ahead of it. When the avatar
// catches a full moon, the avatar is hidden and the boss, a giant wolf, runs in its
// place under the player's control. The first two runs end after 1 s and 3 s with a
// flash that clears every creature near; the third summons 140 wolves that hunt the
// boss, which shrugs off every bite; after 12 s or 160 bites the encounter ends, the
// avatar returns and the room's first sphere opens. Built on the animal base; never
// saved in the scene cache (a room entered again has no boss).
#pragma once

#include "creatures/animal.h"
#include "objects/object_classes.h"
#include "objects/shadowed_animation.h"
#include "objects/state_machine.h"
#include "render/animation_cursor.h"

#include <array>
#include <cstdint>

class AWolfMoon;
enum class AMusicEvent : uint32_t;
class XKImageAnimation;

// [SECTION] Tunables

constexpr const char* kWolfBossRunAnim = "data/animations/wolfboss/runcycle";
constexpr const char* kWolfBossMoonDesc = "wolfmoon";
constexpr const char* kWolfBossWolfDesc = "wolf";
constexpr const char* kWolfBossCircleEffect = "data/particles/circular/05";
constexpr std::array<const char*, 4> kWolfBossLiquidEffects = {"data/particles/liquid/00",
    "data/particles/liquid/01", "data/particles/liquid/02", "data/particles/liquid/03"};

constexpr float kWolfBossScale = 2.0f;          // drawn, and body and mass grown, this many times
constexpr float kWolfBossWaterDepth = 40.0f;
constexpr float kWolfBossStepHeight = 26.0f;
constexpr float kWolfBossCollisionDrag = 0.025f;
constexpr Color kWolfBossBaseColor{168, 66, 0, 255};
constexpr int32_t kWolfBossBaseColorIndex = 4;  // palette colour that replaces the base colour

constexpr float kWolfBossMoonWait = 5.0f;        // seconds of the avatar's reset timer before a moon is placed
constexpr float kWolfBossAhead = 2000.0f;        // world units ahead of the avatar: the moon and the wolves
constexpr float kWolfBossEdgeMargin = 3000.0f;   // a moon this near the room's edge goes towards the centre
constexpr float kWolfBossSideways = 500.0f;      // either way
constexpr float kWolfBossWolfTimeMin = 4.0f;     // seconds between wolves sent ahead, [min, max)
constexpr float kWolfBossWolfTimeMax = 5.0f;

constexpr float kWolfBossFirstRun = 1.0f;        // seconds of the first run (and of any short run but the second)
constexpr float kWolfBossSecondRun = 3.0f;       // seconds of the second run
constexpr float kWolfBossFlashLead = 0.07f;      // the flash covers the last seconds of a short run
constexpr float kWolfBossClearRadius = 2000.0f;  // a short run's end clears the creatures this near
constexpr float kWolfBossFlashBurst = 250.0f;
constexpr int32_t kWolfBossShortRuns = 2;        // catches that give short runs
constexpr float kWolfBossSummonFrom = 1.0f;      // the last run summons its wolves between these seconds
constexpr float kWolfBossSummonUntil = 2.0f;
constexpr float kWolfBossSummonedAt = 3.0f;      // ... and its clock then jumps here
constexpr int32_t kWolfBossSummonCount = 140;
constexpr float kWolfBossSummonAhead = 100.0f;
constexpr float kWolfBossSummonMin = 600.0f;     // ring of the summoned wolves, [min, max)
constexpr float kWolfBossSummonMax = 1000.0f;
constexpr float kWolfBossLastRun = 12.0f;        // seconds
constexpr int32_t kWolfBossBiteLimit = 160;
constexpr float kWolfBossBiteBurst = 300.0f;

constexpr float kWolfBossRunSpeed = 1200.0f;     // world units per second
constexpr float kWolfBossNeckGain = 16.0f;
constexpr float kWolfBossNeckRate = 1.0f;
constexpr float kWolfBossTurnRate = 0.7f;
constexpr float kWolfBossSpeedDamping = 0.5f;
constexpr float kWolfBossStride = 2400.0f;
constexpr float kWolfBossStickDeadZone = 0.3f;
constexpr float kWolfBossAvatarAhead = 150.0f;   // the hidden avatar is carried this far ahead

constexpr int32_t kWolfBossEndBursts = 32;
constexpr float kWolfBossEndBurstRadius = 200.0f;
constexpr float kWolfBossEndBurstDistance = 800.0f;
constexpr float kWolfBossEndRadius = 3000.0f;
constexpr int32_t kWolfBossBurstParticles = 12;

constexpr uint16_t kWolfBossRippleFrameA = 3;    // run frames that start ripples, in turn
constexpr uint16_t kWolfBossRippleFrameB = 6;

// Codes the boss answers.
namespace WolfBossCode {
constexpr int32_t kMoonLeft = 2;
constexpr int32_t kMoonCaught = 3;
constexpr int32_t kBite = 32;           // from a biting wolf; the boss sends it back to kill the wolf
constexpr int32_t kAvatarGone = 256;    // the avatar's wide broadcast
constexpr int32_t kActivateSphere = 4;  // to the room's first sphere at the end
} // namespace WolfBossCode

namespace WolfBossState {
constexpr const char* kMoon = "moon";
constexpr const char* kRun = "run";
} // namespace WolfBossState

class AWolfBoss : public AAnimal {
public:
    static constexpr int32_t kClassId = kClassIdAWolfBoss;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    AWolfBoss();
    // Deletes a moon it still holds (one never handed to the room), then gives back
    // its animations and effects.
    ~AWolfBoss() override;

    // 3 the avatar caught the moon (a run starts), 2 the moon left, 256 one catch
    // fewer, 32 a bite while running; nothing else (not the shared messages).
    void onMessage(int32_t code) override;
    // The animal set-up, a palette row, twice the size, then init.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;

    // Tuning, states, animation and effects, the first moon (held until placed); hidden.
    void init();
    // Twelve burst particles within radius of the point.
    void burstAt(glm::vec2 point, float radius);
    // The end of the encounter (once).
    void finish();

    void stateMoon(float dt);
    void stateRun(float dt);

    AWolfMoon* m_pendingMoon = nullptr;     // owned until handed to the room
    ShadowedAnimation m_runAnim;
    std::array<XKImageAnimation*, 3> m_burstEffects{}; // counted references
    XKImageAnimation* m_circleEffect = nullptr;         // counted references, held only
    std::array<XKImageAnimation*, 4> m_liquidEffects{};
    uint16_t m_rippleFrame = kWolfBossRippleFrameA;
    int32_t m_moonsTaken = 0;
    float m_runTime = 0.0f;
    float m_wolfTimer = 0.0f;
    int32_t m_bitesTaken = 0;
    bool m_moonPlaced = false;
    bool m_moonMissing = false;             // no moon can be made here: none is asked for again

    AStateMachine m_states;
    XKAnimationCursor m_cursorStore;

private:
    // The held moon (given up by the boss) or a new one; null when none can be made.
    AWolfMoon* takeMoon();
    AWolfMoon* makeMoon();
    void placeMoon();
    void sendWolfAhead();
    void summonWolves();
    void endShortRun();
    // Every object within radius gets the code, the boss as sender.
    void broadcast(int32_t code, float radius);
    void postMusic(AMusicEvent event) const;
    void steerByInput(float dt);
    void carryAvatar();
    void startRipple();
};

// AWolfMoon: the reflected moon that drifts on the ground ahead of the avatar during the
// wolf-boss encounter. It drifts towards the avatar, flees once the avatar comes near,
// and a full moon that the avatar reaches is caught: it fades with a flash, bursts and
// tells the boss that placed it (message 3). A moon that is not caught (half and rising
// moons never are) gives up after the avatar waits long enough, or when it is far
// away, and tells the boss that it left (message 2). Either way the moon then takes
// itself out of the room. A root object drawn in the first pass, never saved.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"
#include "render/animation_cursor.h"

#include <array>
#include <cstdint>

class XKImageAnimation;
class AWolfBoss;

// [SECTION] Tunables

constexpr const char* kWolfMoonFullAnim = "data/particles/water/moon";
constexpr const char* kWolfMoonHalfAnim = "data/particles/water/moonhalf";
constexpr const char* kWolfMoonRisingAnim = "data/particles/water/moonrising";
constexpr const char* kWolfMoonFadeAnim = "data/particles/water/moonfade";
constexpr std::array<const char*, 3> kWolfBurstEffects = {
    "data/particles/vaporize/03", "data/particles/vaporize/03", "data/particles/snake/splash"};
// Held for the encounter's looks; nothing draws them.
constexpr std::array<const char*, 4> kWolfMoonSpareEffects = {"data/particles/vaporize/02",
    "data/particles/vaporize/07", "data/particles/vaporize/08", "data/particles/vaporize/09"};

constexpr float kWolfMoonNoticeDistance = 1400.0f; // world units: the avatar this near makes it flee
constexpr float kWolfMoonApproach = 700.0f;        // units per second per second towards a far avatar
constexpr float kWolfMoonDamping = 0.97f;          // velocity kept per 1/60 s
constexpr float kWolfMoonCatchDistance = 350.0f;   // a full moon this near the avatar is caught
constexpr float kWolfMoonFleeRange = 1500.0f;      // it flees from an avatar nearer than this ...
constexpr float kWolfMoonPushRange = 800.0f;       // ... and is pushed away nearer than this
constexpr float kWolfMoonPush = 880000.0f;         // push strength: this / (distance + 1) per second
constexpr float kWolfMoonDragSpeed = 300.0f;       // faster than this the drag builds up
constexpr float kWolfMoonDragDecay = 0.9f;         // drag kept per 1/60 s while slower
constexpr float kWolfMoonDragShare = 0.03f;        // velocity divided by 1 + this x drag per 1/60 s
constexpr float kWolfMoonFadeTime = 1.0f;          // seconds of the caught moon's fade
constexpr float kWolfMoonFlashFrom = 0.93f;        // seconds into the fade the flash starts
constexpr float kWolfMoonWaitAfter = 3.0f;         // the avatar's reset timer past this counts as waiting
constexpr float kWolfMoonGiveUpWait = 10.0f;       // seconds of waiting before it gives up ...
constexpr float kWolfMoonGiveUpNear = 800.0f;      // ... unless the avatar is this near
constexpr float kWolfMoonGiveUpFar = 3000.0f;      // farther than this it gives up at once
constexpr float kWolfMoonGoneDamping = 0.5f;       // velocity kept per 1/60 s once gone
constexpr float kWolfMoonDepth = 60.0f;            // drawn this high above z
constexpr Color kWolfMoonColor{140, 198, 246, 255};

constexpr int32_t kWolfMoonBurstParticles = 64;
constexpr float kWolfMoonBurstRadius = 400.0f;
constexpr int32_t kWolfMoonSplashParticles = 3;
constexpr float kWolfMoonSplashRadius = 150.0f;

// The moon's phases.
enum class AWolfMoonPhase : int32_t {
    kDrifting = 0,
    kFleeing = 1,
    kFading = 2,
    kGone = 3,
};

// The moon's kinds, from the descriptor's graphics value.
enum class AWolfMoonKind : int32_t {
    kFull = 0,
    kHalf = 1,   // "half"
    kRising = 2, // "rising"
};

// Codes between the moon and its boss.
namespace WolfMoonCode {
constexpr int32_t kLeft = 2;       // to the boss: the moon gave up
constexpr int32_t kCaught = 3;     // to the boss: the avatar caught the moon
constexpr int32_t kTakeBoss = 4;   // request to the moon: the sender is its boss
} // namespace WolfMoonCode

class AWolfMoon : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAWolfMoon;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    AWolfMoon() = default;
    // Gives back the animations and its hold on the boss.
    ~AWolfMoon() override;

    // In phases 0 to 2 the current frame at the moon, tinted moonlight blue; no shadow.
    void draw() override;
    void applyImpulse(float /*strength*/, glm::vec2 /*direction*/) override {}
    void onMessage(int32_t /*code*/) override {}
    // The root set-up, the first pass, the kind from the descriptor's graphics value
    // ("half", "rising", anything else full), the animations; drifting in.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // Drifts, flees, fades or gives up (see the phases); moves and re-files itself.
    void update(float dt) override;
    // 4: the sender becomes the moon's boss (held until the moon leaves); true. Other
    // codes false.
    bool request(AGameObject* sender, int32_t code, int32_t argument = 0) override;

    // Bursts, hides and tells the boss (the moon as sender) the code; the boss is let go.
    void leave(int32_t code);
    void burst();
    void splashAt(glm::vec2 point);

    AWolfMoonPhase m_phase = AWolfMoonPhase::kDrifting;
    AWolfMoonKind m_kind = AWolfMoonKind::kFull;
    glm::vec2 m_fleeDirection{0.0f};
    XKImageAnimation* m_moonAnim = nullptr;  // counted reference
    XKImageAnimation* m_fadeAnim = nullptr;  // counted reference
    XKAnimationCursor m_cursor;
    std::array<XKImageAnimation*, 3> m_burstEffects{}; // counted references
    std::array<XKImageAnimation*, 4> m_spareEffects{}; // counted references
    glm::vec2 m_velocity{0.0f};
    float m_fadeTime = 0.0f;
    float m_drag = 0.0f;
    float m_waitTime = 0.0f;
    AGameObject* m_boss = nullptr;            // counted while the moon is out

private:
    void releaseBoss();
    // Takes the moon out of its room (once).
    void removeSelf();
};

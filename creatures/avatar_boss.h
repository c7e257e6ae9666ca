// AAvatarBoss: a second figure of the avatar. It sits in the air above the ground,
// bobbing, in the avatar's sit animation, surrounded by fireflies. Placed hidden
// ("cv_hidden" 1), it waits unseen until the avatar comes within 50 units and then calls
// it over (message 202, every update while the avatar stays that close); the avatar
// rises at the spot and answers 202 once it has risen, and the boss comes into view
// where the avatar is, in the avatar's colours and size, turning in two seconds into
// its own colours at one and a half times that size, and hands the avatar its centre
// point. A later message 256 ends its fireflies. Never saved in the scene cache.
#pragma once

#include "objects/moving_object.h"
#include "objects/object_classes.h"
#include "objects/shadowed_animation.h"
#include "objects/state_machine.h"
#include "render/animation_cursor.h"
#include "render/particle_pool.h"

#include <glm/vec2.hpp>

#include <array>
#include <cstdint>
#include <vector>

class XKColorTable;
class XKImageAnimation;
class XKKeyValueMap;

// [SECTION] Tunables

constexpr const char* kAvatarBossSitFolder = "sit";
constexpr const char* kAvatarBossOwnColors = "data/colors/avatar_boss.clr";
constexpr const char* kAvatarBossAvatarColors = "data/colors/avatar.clr";
constexpr std::array<const char*, 4> kAvatarBossFireflies = {"data/particles/fireflies/01",
    "data/particles/fireflies/02", "data/particles/fireflies/03", "data/particles/fireflies/04"};
constexpr const char* kAvatarBossDirKey = "se_dir";
constexpr const char* kAvatarBossHiddenKey = "cv_hidden";
constexpr const char* kAvatarBossCentreKey = "cv_center";

constexpr float kAvatarBossCallDistance = 50.0f;  // world units: the avatar this near is called
constexpr float kAvatarBossHover = 50.0f;         // height above the ground
constexpr float kAvatarBossBob = 2.0f;            // world units of bobbing, either way
constexpr float kAvatarBossScale = 1.5f;          // its own size, in avatar sizes
constexpr float kAvatarBossBreath = 0.05f;        // scale swing, either way
constexpr float kAvatarBossBreathRate = 1.3f;     // of the bobbing clock
constexpr float kAvatarBossFadeRate = 0.5f;       // of the fade per second: two seconds from the avatar's looks
constexpr uint8_t kAvatarBossGroundKind = 2;      // painted round a hidden boss
constexpr float kAvatarBossGroundRadius = 60.0f;
constexpr int32_t kAvatarBossFireflyCount = 60;
constexpr float kAvatarBossFireflyRadius = 2000.0f;
constexpr float kAvatarBossFireflyLow = 20.0f;    // above the boss, [low, high)
constexpr float kAvatarBossFireflyHigh = 550.0f;
constexpr float kAvatarBossFireflyLifetime = 40.0f; // seconds

// Codes the boss answers and sends.
namespace AvatarBossCode {
constexpr int32_t kLift = 202;        // to the avatar: come and rise; from it: risen
constexpr int32_t kAvatarGone = 256;  // the fireflies end
} // namespace AvatarBossCode

namespace AvatarBossState {
constexpr const char* kSit = "sit";
constexpr const char* kHidden = "hidden";
} // namespace AvatarBossState

class AAvatarBoss : public AMovingObject {
public:
    static constexpr int32_t kClassId = kClassIdAAvatarBoss;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    AAvatarBoss();
    // Gives back the animation, the colour tables and the firefly animations.
    ~AAvatarBoss() override;

    // The sit frame, mirrored when drawn so, in the current colours, then the fireflies.
    void draw() override;
    void drawShadow() override;
    // 202 while hidden: it sits where the sender is and hands the avatar its centre
    // point; 256 ends the fireflies. Others are ignored.
    void onMessage(int32_t code) override;
    // The object set-up, its type id and a facing of 0 turned with the room.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // "se_dir" (facing, radians), "cv_hidden" (1: starts hidden), "cv_center" (a named
    // location of the room: the centre point handed to the avatar); then init.
    void parseExtraArg(const XKKeyValueMap& args) override;
    // The state, the animation, the bounds and its place in the room.
    void update(float dt) override;

    // States, the sit animation of the avatar's variant, fireflies and colours.
    void init();
    // The avatar variant whose sit the boss takes.
    int32_t avatarVariant() const;
    void enterHidden();
    void enterSit();
    // Current colour i: the own colour blended towards the avatar's by the fade.
    void applyFade();
    void stateHidden(float dt);
    void stateSit(float dt);

    ShadowedAnimation m_sitAnim;
    XKAnimationCursor m_cursor;
    std::array<XKImageAnimation*, 4> m_fireflyAnims{}; // counted references
    XKColorTable* m_ownColors = nullptr;               // counted reference
    const uint32_t* m_ownRow = nullptr;                // the first row in the room's scheme
    XKColorTable* m_avatarColors = nullptr;            // counted reference
    const uint32_t* m_avatarRow = nullptr;
    std::vector<uint32_t> m_colors;                    // current colours, one per own column
    AStateMachine m_states;
    float m_phase = 0.0f;        // seconds of the bobbing clock
    float m_fade = 0.0f;         // 1: the avatar's colours and size, 0: its own
    float m_settledTime = 0.0f;  // seconds since the fade ended
    float m_drawScale = kAvatarBossScale;
    glm::vec2 m_centre{0.0f};    // handed to the avatar
    bool m_mirrored = false;
    bool m_startsHidden = false;
    bool m_settled = false;
    bool m_firefliesStopped = false;
    AParticlePool m_fireflies;

private:
    void releaseColors();
    void putCursorOnLastFrame();
};

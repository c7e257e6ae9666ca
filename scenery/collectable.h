// ACollectable: a pod on the ground, a body and a fruit in the scene's colours. It
// opens when the avatar comes within 650 units; within 70 units (or touched) it is
// gathered: it sheds skin and spores and lets go a pearl that flies, trailing
// particles, into the avatar and there sends it message 514. Gathering marks the
// scene solved when the pod is tied to it ("solv") and hands the pod to the world map.
// When the avatar dies, opened pods close again and can be gathered anew.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"
#include "render/animation_cursor.h"

#include <glm/vec2.hpp>

#include <array>
#include <cstdint>
#include <span>

class ASceneStringTable;
class XKAnimationGroup;
class XKColorTable;
class XKImageAnimation;

namespace CollectableState {
constexpr int32_t kWaiting = 0;
constexpr int32_t kNoticed = 1;
constexpr int32_t kOpening = 2;
constexpr int32_t kShedding = 3;
constexpr int32_t kPearlFlying = 4;
constexpr int32_t kDelivered = 5;
constexpr int32_t kDone = 6;
} // namespace CollectableState

class ACollectable : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdACollectable;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);
    static constexpr uint32_t kRecordSize = 68;      // bytes
    static constexpr float kNoticeRadius = 650.0f;
    static constexpr float kGatherRadius = 70.0f;
    static constexpr float kArrivalRadius = 10.0f;   // the pearl reaches the avatar within this
    static constexpr float kArrivalFlight = 0.8f;    // seconds of flight before it may arrive
    static constexpr float kSpawnDelay = 1.5f;       // seconds without proximity after message 8
    static constexpr float kMaxPull = 200000.0f;
    static constexpr int32_t kMessagePearl = 514;

    ACollectable();
    ~ACollectable() override;

    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // "solv" equal to 1 ties the pod to the scene's completion.
    void parseExtraArg(const XKKeyValueMap& args) override;
    // 4 gathers, 8 spawns, 256 (the avatar died) closes an opened pod.
    void onMessage(int32_t code) override;
    void update(float dt) override;
    void draw() override;
    void drawShadow() override;
    // Pushes never move a pod.
    void applyImpulse(float /*strength*/, glm::vec2 /*direction*/) override {}

    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // The look: kind, both colour rows (drawn when randomizeRows), groups and cursors.
    void setupGraphics(bool randomizeRows);
    void gather();
    void launchPearl();
    void flyPearl(float dt);
    void spawnEffect(int32_t code) override;

    int32_t m_state = CollectableState::kWaiting;
    float m_rotation = 0.0f;  // radians
    float m_scale = 1.0f;
    uint8_t m_bodyRow = 0;
    uint8_t m_fruitRow = 0;
    bool m_solvesScene = false;
    XKColorTable* m_bodyTable = nullptr;   // retained
    const uint32_t* m_bodyPalette = nullptr;
    XKColorTable* m_fruitTable = nullptr;  // retained
    const uint32_t* m_fruitPalette = nullptr;
    XKAnimationGroup* m_body = nullptr;    // retained
    XKAnimationCursor m_bodyCursor;
    XKAnimationGroup* m_fruit = nullptr;   // retained
    XKAnimationCursor m_fruitCursor;
    std::array<XKImageAnimation*, 5> m_skinAnimations{};  // retained
    std::array<XKImageAnimation*, 4> m_sporeAnimations{}; // retained
    std::array<XKImageAnimation*, 3> m_trailAnimations{}; // retained
    XKImageAnimation* m_spawnAnimation = nullptr;         // retained
    XKImageAnimation* m_pearl = nullptr;                  // retained
    XKAnimationCursor m_pearlCursor;
    glm::vec2 m_pearlVelocity{0.0f};  // units per second
    glm::vec2 m_pearlPosition{0.0f};
    glm::vec2 m_pearlPrevious{0.0f};
    float m_pearlHeight = 0.0f;
    Color m_pearlColor = kColorWhite;
    uint32_t m_kind = 0;              // the body frame at rest, 0..2
    float m_flightTime = 0.0f;
    float m_trailTimer = 0.0f;
    float m_spawnDelay = 0.0f;

private:
    void releaseResources();
    void drawPearl(bool white) const;
    void resetCursors();
    uint32_t fruitParticleColor() const;
};

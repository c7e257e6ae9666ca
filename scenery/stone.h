// AStone: a small rock that can be kicked. Movers push it away; it rolls, curving
// and slowing down, falls back to the ground when it was lifted, climbs small steps
// and bounces off walls. A rolling stone stands on the segment's pending post-load
// list until it has settled. The pattern stone is built on it.
#pragma once

#include "objects/object_classes.h"
#include "scenery/static_object.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <span>

constexpr uint32_t kStoneRecordSize = 68; // bytes (classes 7 and 64)

class AStone : public AStaticObject {
public:
    static constexpr int32_t kClassId = kClassIdAStone;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    static constexpr float kKickStrength = 2.3e7f; // strength x distance of a kick
    static constexpr float kKickMinDistance = 30.0f;
    static constexpr float kKickReach = 100.0f;    // units: farther senders do not kick
    static constexpr float kGravity = 300.0f;      // units per second squared
    static constexpr float kWallHeight = 100.0f;   // a step this high or higher bounces the stone back

    AStone() = default;
    // Off the post-load lists while rolling.
    ~AStone() override;

    // The root set-up, first pass, type id 107, the static group (a random variant),
    // the seed and the stone look, the palette row.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    void draw() override;
    // The first layer only, in white, a little smaller.
    void drawShadow() override;
    // Speeds the stone up along the direction and sets it spinning; starts rolling.
    void applyImpulse(float strength, glm::vec2 direction) override;
    // 1, 2, 4 and 7 kick it away from a sender closer than 100 units.
    void onMessage(int32_t code) override;
    // One rolling step; true once it has settled.
    bool postLoadUpdate(float dt) override;

    // Head, look, seed, rotation.
    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    // The look drawn again from the seed; the stone comes back at rest.
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // Per layer an angle in [-pi, pi) and a scale in [0.9, 1.1), from the seed.
    void drawStoneLook();
    // The step of a rolling stone; true once settled (at rest again).
    bool roll(float dt);
    bool isRolling() const { return m_rolling; }

    uint32_t m_seed = 0;
    float m_rotation = 0.0f;         // radians, in (-pi, pi]
    glm::vec2 m_velocity{0.0f};      // units per second
    float m_verticalVelocity = 0.0f; // units per second, while falling
    float m_spin = 0.0f;             // radians per second
    bool m_rolling = false;
};

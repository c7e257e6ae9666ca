// ABushTeleport: a bush that carries the avatar, and everything standing around it,
// to a named area of the same scene. Touched (message 4) and accepted by the avatar
// (request 143), or refused while sheep near the avatar were about to teleport on
// their own (their teleports are cancelled), it runs a three-second effect: swirling
// sparkles, a flash at two seconds that moves every object within 275 units to the
// same place relative to a random point of the target area, and a second flash
// there. Between teleports it gives off slow sparkles in its own colours. Its
// per-frame work runs in update, so the data places it in the dynamic list.
#pragma once

#include "objects/object_classes.h"
#include "scenery/bush.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class XKImageAnimation;

// The teleport bush's record (class 69): the bush record, then the target's name.
constexpr uint32_t kTeleportBushRecordSize = 80; // bytes

class ABushTeleport : public ABush {
public:
    static constexpr int32_t kClassId = kClassIdABushTeleport;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    static constexpr float kReach = 275.0f;          // units: objects this near (plus their radius) are carried
    static constexpr float kSwirlRadius = 247.5f;    // units
    static constexpr float kJumpTime = 2.0f;         // seconds after the start
    static constexpr float kEndTime = 3.0f;
    static constexpr float kTeleportBushHeight = 65.0f;
    static constexpr float kAnimalReach = 200.0f;    // units around the toucher: its sheep's teleports cancelled
    static constexpr uint16_t kSelfTeleportingType = objectClassTypeId(kClassIdASheep);

    ABushTeleport() = default;
    // Gives back the two animations (the bush gives back its look).
    ~ABushTeleport() override;

    // The bush set-up, the jump-object flags, type id 114 and the particles.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // "target": the named area the bush teleports to ("" when missing).
    void parseExtraArg(const XKKeyValueMap& args) override;
    // Code 4: the teleport request to the toucher (the segment's message sender);
    // accepted, the toucher gets 143 and the bush starts; refused, the sheep near the
    // toucher that are teleporting are cancelled and, when there was one, the bush
    // starts and then sends the toucher 143. Every other code: as a plant.
    void onMessage(int32_t code) override;
    // Idle: sparkles; teleporting: one step of the teleport.
    void update(float dt) override;
    float getHeight() const override { return kTeleportBushHeight; }

    // Gets the two animations and restarts the idle sparkles.
    void loadParticles();
    // Starts a teleport toward a random point of the target area; nothing when the
    // scene has no such area.
    void teleport();

    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    // The bush record, the target, then the particles; a bush read back is idle.
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    bool isTeleporting() const { return m_teleporting != 0; }

    std::string m_target;
    XKImageAnimation* m_sparkleAnimation = nullptr; // retained
    XKImageAnimation* m_ringAnimation = nullptr;    // retained
    int32_t m_teleporting = 0;
    glm::vec2 m_destination{0.0f};
    float m_timer = 0.0f; // idle: seconds to the next sparkle; teleporting: seconds since the start
    float m_phase = 0.0f; // 0 before the jump, 1 after it, 2 after the end

private:
    void sparkle(float dt);
    void teleportStep(float dt);
    void swirl(glm::vec2 centre, int32_t count, float t);
    void carryObjects();
    // One sparkle particle drawn as a flash of `size` units.
    void flash(glm::vec2 position, float height, float size, uint32_t color);
    void releaseAnimations();
    // Cancels the own teleports of the sheep near the toucher; how many there were.
    int32_t cancelAnimalTeleports(const AGameObject& toucher);

    std::vector<AQuadTreeItem*> m_carried;    // scratch of the jump, reserved once
    std::vector<AGameObject*> m_nearAnimals;  // scratch of a refused touch
};

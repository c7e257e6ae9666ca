// ABushJump: a bush the avatar can leap off. It is protected from fading and from
// scenery clearing, clears the ground around itself once the scene is built, and
// asks the avatar to jump when touched; a destroy only shakes it.
#pragma once

#include "objects/object_classes.h"
#include "scenery/bush.h"

class ABushJump : public ABush {
public:
    static constexpr int32_t kClassId = kClassIdABushJump;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ABushJump() = default;
    ~ABushJump() override = default;

    // The bush set-up, then the jump-object flags, type id 113 and the first
    // post-load update that clears the ground.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // Code 4 with a sender: the jump request, the world map and the analytics event,
    // whatever the sender answers. Every other code: as a plant.
    void onMessage(int32_t code) override;
    // The first call after set-up clears the ground; then as a plant.
    bool postLoadUpdate(float dt) override;
    float getHeight() const override { return kJumpBushHeight; }

    static constexpr float kJumpBushHeight = 65.0f; // world units

    bool m_pendingClear = false; // set at set-up; a bush read from a scene cache has cleared ground already
};

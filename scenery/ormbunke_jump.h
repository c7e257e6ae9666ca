// AOrmbunkeJump: a fern the avatar can leap off: protected from fading and from
// scenery clearing, it clears the ground around itself once the scene is built. When
// the avatar refuses the jump, the fern is pushed away like a plain fern.
#pragma once

#include "objects/object_classes.h"
#include "scenery/ormbunke.h"

class AOrmbunkeJump : public AOrmbunke {
public:
    static constexpr int32_t kClassId = kClassIdAOrmbunkeJump;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);
    static constexpr float kJumpFernHeight = 55.0f; // world units

    AOrmbunkeJump() = default;
    ~AOrmbunkeJump() override = default;

    // The fern's set-up, then the jump-object flags, type id 111 and the first
    // post-load update that clears the ground.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // Code 4 with a sender: the jump request; accepted, the world map and the
    // analytics event; refused, the push of a plain fern. Other codes: as a plant.
    void onMessage(int32_t code) override;
    bool postLoadUpdate(float dt) override;
    float getHeight() const override { return kJumpFernHeight; }

    bool m_pendingClear = false;
};

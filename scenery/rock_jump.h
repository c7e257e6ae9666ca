// ARockJump: a rock the avatar can leap off: it never fades or hides on messages 1,
// 2 and 10, clears the soft scenery around itself once the scene is built, and asks
// the avatar to jump when touched.
#pragma once

#include "objects/object_classes.h"
#include "scenery/rock.h"

class ARockJump : public ARock {
public:
    static constexpr int32_t kClassId = kClassIdARockJump;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);
    static constexpr float kJumpRockHeight = 165.0f; // world units

    ARockJump() = default;
    ~ARockJump() override = default;

    // The rock's set-up, then the jump-object flags, type id 112 and the first
    // post-load update that clears the ground.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // Code 4 with a sender: the jump request (its answer is not looked at), the
    // world map and the analytics event. Other codes: as a rock.
    void onMessage(int32_t code) override;
    bool postLoadUpdate(float dt) override;
    float getHeight() const override { return kJumpRockHeight; }

    bool m_pendingClear = false;
};

// ASlopeBlocker: stands on a slope as a landing blocker (the avatar's jumps are
// pulled back near it) and, once the scene is built, clears the soft scenery around
// it. The segment's set-up places it from its descriptor; its record is the head.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

constexpr float kSlopeBlockerClearRadius = 40.0f; // world units of soft scenery cleared around it

class ASlopeBlocker : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdASlopeBlocker;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ASlopeBlocker() = default;
    ~ASlopeBlocker() override = default;

    // The root set-up, the landing-blocker flag, the class's type id and a place in
    // the segment's post-load update list.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // Clears the soft scenery within kSlopeBlockerClearRadius; done at once.
    bool postLoadUpdate(float dt) override;
};

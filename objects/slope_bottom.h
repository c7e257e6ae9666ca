// ASlopeBottom: stands at the foot of a slope. It is a landing blocker, protected
// from scenery clearing, and instead of pushing back a mover that runs into it down
// the slope it carries the mover on along the downhill normal of the nearby wall
// edge (the collision step looks for its class id and flag). Once the scene is
// built it clears the scenery it stands in and the soft scenery around it. Its
// record is the head.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

constexpr float kSlopeBottomClearRadius = 60.0f; // world units of soft scenery cleared around it

class ASlopeBottom : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdASlopeBottom;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ASlopeBottom() = default;
    ~ASlopeBottom() override = default;

    // As a slope blocker (landing-blocker flag, a place in the post-load update
    // list), then protected from clearing and the class's own type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // Clears the scenery inside its body, then the soft scenery within
    // kSlopeBottomClearRadius; done at once.
    bool postLoadUpdate(float dt) override;
};

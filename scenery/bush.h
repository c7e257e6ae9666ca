// ABush: a swaying plant of stacked leaf layers that rustles when pushed hard, bends and
// springs back, can hide a sheep, and turns into a large rock when a transforming
// puzzle pattern completes nearby.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the scenery subsystem, on the plant base.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class ABush : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdABush;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    // Plants carry the plant flag from their construction on.
    ABush();
    ~ABush() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

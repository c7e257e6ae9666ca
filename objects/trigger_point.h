// ATriggerPoint: an invisible trigger that runs an action script once, when the right kind of
// mover enters it.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the object framework, on the root object.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class ATriggerPoint : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdATriggerPoint;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    // Class id and type id are fixed from the construction on.
    ATriggerPoint();
    ~ATriggerPoint() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

// AObjectMoveZ: creates another object and moves it back and forth along one axis with eased
// timing, pausing at both ends; moving down it crushes what it meets.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the object framework, on the moving-object base.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class AObjectMoveZ : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAObjectMoveZ;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    AObjectMoveZ() = default;
    ~AObjectMoveZ() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

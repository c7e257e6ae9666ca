// ASlopeBottom: stands at the foot of a slope: a mover that runs into it downhill is carried
// on along the slope instead of being pushed back.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the object framework, on the root object.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class ASlopeBottom : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdASlopeBottom;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ASlopeBottom() = default;
    ~ASlopeBottom() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

// ATurtle: the giant turtle, with a shell body of its own that others can stand on.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the creatures, on the animal base.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class ATurtle : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdATurtle;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ATurtle() = default;
    ~ATurtle() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

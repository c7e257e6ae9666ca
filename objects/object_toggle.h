// AObjectToggle: creates a ring of objects around itself and makes them appear or vanish each
// time it is told to.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the object framework, on the root object.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class AObjectToggle : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAObjectToggle;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    AObjectToggle() = default;
    ~AObjectToggle() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

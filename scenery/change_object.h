// AChangeObject: a dark spiky star of turning pyramids; touching it makes it a portal that
// switches the world variant of the save slot.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the scenery subsystem, on the root object.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class AChangeObject : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAChangeObject;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    AChangeObject() = default;
    ~AChangeObject() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

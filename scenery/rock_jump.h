// ARockJump: a rock the avatar can leap off, protected from scenery clearing.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the scenery subsystem, on ARock.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class ARockJump : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdARockJump;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ARockJump() = default;
    ~ARockJump() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

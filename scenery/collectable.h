// ACollectable: a pod standing on the ground that opens as the avatar nears and releases a
// pearl that raises the avatar's charge.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the scenery subsystem, on the root object.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class ACollectable : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdACollectable;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ACollectable() = default;
    ~ACollectable() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

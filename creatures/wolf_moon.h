// AWolfMoon: the reflected moon that drifts on the ground ahead of the avatar during the
// wolf-boss encounter.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the creatures, on the root object.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class AWolfMoon : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAWolfMoon;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    AWolfMoon() = default;
    ~AWolfMoon() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

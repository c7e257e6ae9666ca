// AWaterLily: a floating leaf on the scene's water that drifts when pushed, bounces off the
// shore and lights up when touched or when a ripple ring passes under it.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the scenery subsystem, on the static scenery base.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class AWaterLily : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAWaterLily;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    AWaterLily() = default;
    ~AWaterLily() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

// AStone: a small stone drawn in the first pass that rolls when pushed and settles again.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the scenery subsystem, on the static scenery base.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class AStone : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAStone;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    AStone() = default;
    ~AStone() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

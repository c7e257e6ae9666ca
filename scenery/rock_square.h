// ARockSquare: a square rock of a bottom and a top static group, each with its own palette
// row and mirroring.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the scenery subsystem, on the static scenery base.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class ARockSquare : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdARockSquare;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ARockSquare() = default;
    ~ARockSquare() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

// ACPObject: the touchable part of a complex pattern beside one node; it draws the live line
// from its node to the toucher and is never saved.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the puzzle patterns, on the root object.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class ACPObject : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdACPObject;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ACPObject() = default;
    ~ACPObject() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

// AFish: a fish that swims in schools in the scene's water and pushes the water lilies.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the creatures, on the animal base.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class AFish : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAFish;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    AFish() = default;
    ~AFish() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

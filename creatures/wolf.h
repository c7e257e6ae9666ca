// AWolf: the pack hunter: it sleeps until prey comes near, wakes with a howl, stalks its
// target, splits into pairs that circle it and finally charges and leaps.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the creatures, on the animal base.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class AWolf : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAWolf;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    AWolf() = default;
    ~AWolf() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

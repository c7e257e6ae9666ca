// ARabbit: a rabbit that hops about, flees from threats and can become the avatar's pet.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the creatures, on the animal base.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class ARabbit : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdARabbit;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ARabbit() = default;
    ~ARabbit() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

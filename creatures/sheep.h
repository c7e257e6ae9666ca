// ASheep: the herd animal: it flocks, grazes grass, teleports, bloats in water and can be
// adopted as a pet.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the creatures, on the animal base.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class ASheep : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdASheep;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ASheep() = default;
    ~ASheep() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

// AWolfBoss: the wolf-boss encounter: invisible, it sends sleeping wolves ahead of the avatar
// and lets the player run as a giant wolf once the moon is caught.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the creatures, on the animal base.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class AWolfBoss : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAWolfBoss;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    AWolfBoss() = default;
    ~AWolfBoss() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

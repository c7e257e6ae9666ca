// AAvatarBoss: a second figure of the avatar that sits in the air, bobbing, surrounded by
// fireflies.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the creatures, on the moving-object base.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class AAvatarBoss : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAAvatarBoss;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    AAvatarBoss() = default;
    ~AAvatarBoss() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

// ASnakeSpit: the spit a snake shoots: it flies, splits and exposes the animals it hits.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the creatures, on the moving-object base.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class ASnakeSpit : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdASnakeSpit;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ASnakeSpit() = default;
    ~ASnakeSpit() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

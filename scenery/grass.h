// AGrass: a ground object that is placed only inside the ground-noise band, is grazed by
// sheep, sheds a falling leaf when destroyed and very rarely hides a collectable.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the scenery subsystem, on AGroundObject.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class AGrass : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAGrass;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    // Plants carry the plant flag from their construction on.
    AGrass();
    ~AGrass() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

// AGroundObject: a low plant lying flat on the ground, drawn in the first pass, turned to a random
// direction, with a flat shadow of its first layer; destroyed by the avatar it
// counts towards the circles achievement.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the scenery subsystem, on the plant base.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class AGroundObject : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAGroundObject;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    // Plants carry the plant flag from their construction on.
    AGroundObject();
    ~AGroundObject() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

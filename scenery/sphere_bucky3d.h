// ASphereBucky3d: a tumbling lit ball of hexagons and pentagons that wakes when the avatar comes
// near, swells and then touches the scene's sphere.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the scenery subsystem, on the root object.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class ASphereBucky3d : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdASphereBucky3d;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ASphereBucky3d() = default;
    ~ASphereBucky3d() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

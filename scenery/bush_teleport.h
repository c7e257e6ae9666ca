// ABushTeleport: a bush that, when touched, carries the toucher and what stands close to it to a
// named area of the scene, with flashes at both ends.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the scenery subsystem, on ABush.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class ABushTeleport : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdABushTeleport;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    // Plants carry the plant flag from their construction on.
    ABushTeleport();
    ~ABushTeleport() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

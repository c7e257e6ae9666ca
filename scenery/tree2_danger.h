// ATree2Danger: a thorny ATree2: whatever pushes it (rabbits and snakes aside) is hurt, and it
// gives off particles of its own until it turns dormant.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the scenery subsystem, on ATree2.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class ATree2Danger : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdATree2Danger;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    // Plants carry the plant flag from their construction on.
    ATree2Danger();
    ~ATree2Danger() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

// ATree2: a swaying tree with two extra layers chosen from two image sets; when creatures
// keep bumping into such trees, birds fly up from the trees around.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the scenery subsystem, on the plant base.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class ATree2 : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdATree2;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    // Plants carry the plant flag from their construction on.
    ATree2();
    ~ATree2() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

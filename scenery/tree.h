// ATree: a swaying tree drawn from layered images with a leaf animation of its own; it
// may shed falling leaves when pushed, and a destroyed tree may let a black rabbit out.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the scenery subsystem, on the plant base.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class ATree : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdATree;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    // Plants carry the plant flag from their construction on.
    ATree();
    ~ATree() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

// ABird: a small bird that sits with small head turns and takes off when something
// threatening comes near; hostile birds hunt rabbits.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the creatures, on the moving-object base.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class ABird : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdABird;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ABird() = default;
    ~ABird() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

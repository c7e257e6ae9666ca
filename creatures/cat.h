// ACat: a cat that sits where it was placed, breathing in its idle animation and wagging
// its tail now and then; it never moves.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the creatures, on the animal base.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class ACat : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdACat;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ACat() = default;
    ~ACat() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

// AOrmbunke: a fern of three clumps drawn in the first pass, swaying like the other plants.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the scenery subsystem, on the plant base.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class AOrmbunke : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAOrmbunke;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    // Plants carry the plant flag from their construction on.
    AOrmbunke();
    ~AOrmbunke() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

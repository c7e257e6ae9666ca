// AWaterLilyFlower: a flower on a leaf, tied to its home point by a spring and lit by ripples; it
// belongs to a water pattern and reports to it once it has stayed lit long enough.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the scenery subsystem, on the static scenery base.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class AWaterLilyFlower : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAWaterLilyFlower;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    AWaterLilyFlower() = default;
    ~AWaterLilyFlower() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

// APatch: a placement marker that scatters copies of one descriptor (its "graphics" key)
// within its collision radius when it is set up, and then stays inert.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the scenery subsystem, on the root object.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class APatch : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAPatch;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    APatch() = default;
    ~APatch() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

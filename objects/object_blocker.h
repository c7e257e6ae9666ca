// AObjectBlocker: blocks a spot for other objects and clears the scenery under itself; it is
// never saved.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the object framework, on the root object.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class AObjectBlocker : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAObjectBlocker;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    AObjectBlocker() = default;
    ~AObjectBlocker() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

// ASubEntrance: the way from a room into a sub-room and back: an opening carved into a cliff,
// or a hole in open ground, optionally guarded by a pattern tree.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the scenery subsystem, on the root object.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class ASubEntrance : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdASubEntrance;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ASubEntrance() = default;
    ~ASubEntrance() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

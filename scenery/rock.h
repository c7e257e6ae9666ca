// ARock: a rock drawn from a seeded static group, possibly mirrored, that fades out and
// back in when scenery is cleared.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the scenery subsystem, on the static scenery base.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class ARock : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdARock;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ARock() = default;
    ~ARock() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

// AOneWaySlope: sits on a wall edge where a path leads down to lower ground; the avatar that
// comes near its middle on the downhill side is sent down the slope.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the object framework, on the root object.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class AOneWaySlope : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAOneWaySlope;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    AOneWaySlope() = default;
    ~AOneWaySlope() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

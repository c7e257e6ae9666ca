// ACollCluster: a placement marker that scatters 9 to 15 collectables when it is set up, then
// stays hidden and inert.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the scenery subsystem, on the root object.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class ACollCluster : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdACollCluster;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ACollCluster() = default;
    ~ACollCluster() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

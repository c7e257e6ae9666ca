// ABeeSwarm: a swarm of bees flying as one flock from bush to bush, destroying the bushes it
// leaves and stinging the prey it finds.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the creatures, on the moving-object base.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class ABeeSwarm : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdABeeSwarm;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ABeeSwarm() = default;
    ~ABeeSwarm() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

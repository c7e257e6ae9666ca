// ACollCluster: a placement marker that scatters 9 to 15 collectables on a random walk
// when it is set up, then stays hidden and inert. It carries the not-saved flag: a
// scene cache keeps the collectables it placed, not the marker, so a room read back
// from its cache holds the same pods and no cluster that could scatter again.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class ACollCluster : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdACollCluster;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);
    static constexpr int32_t kMinCount = 9;
    static constexpr int32_t kCountSpread = 7;      // 9 + (word mod 7): 9..15
    static constexpr int32_t kTries = 100;          // candidate points per collectable
    static constexpr float kMinStep = 180.0f;       // units from the previous one
    static constexpr float kStepSpread = 400.0f;

    ACollCluster() = default;
    ~ACollCluster() override = default;

    // The root set-up, type id 4097, the scattering, then hidden, inert and never saved.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

// APatch: an invisible placement object. At set-up it scatters a number of objects
// of one descriptor around itself through object placement; then it stays in the
// scene, inert, and carries the not-saved flag (the scattered objects are saved).
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

#include <glm/vec2.hpp>

#include <cstdint>

class AWorldSegment;

class APatch : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAPatch;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);
    static constexpr int32_t kMaxScattered = 1000; // objects per patch: a larger count from the data is cut

    APatch() = default;
    ~APatch() override = default;

    // The root set-up, type id 16; scatters "p1" objects (or, when it is 0, as many
    // as its collision radius in whole units) of the descriptor named by "graphics"
    // within its collision radius.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

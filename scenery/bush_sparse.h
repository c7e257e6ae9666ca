// ABushSparse: a plain bush under its own type id, so that it does not morph and its
// hidden animal is a rabbit.
#pragma once

#include "objects/object_classes.h"
#include "scenery/bush.h"

class ABushSparse : public ABush {
public:
    static constexpr int32_t kClassId = kClassIdABushSparse;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ABushSparse() = default;
    ~ABushSparse() override = default;

    // The bush set-up, then type id 115.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

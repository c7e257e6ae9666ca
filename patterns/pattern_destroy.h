// APatternDestroy: a puzzle pattern whose paths are lined with pattern ferns; destroying every fern
// of every edge solves it.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the puzzle patterns, on the pattern base.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class APatternDestroy : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAPatternDestroy;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    APatternDestroy() = default;
    ~APatternDestroy() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

// APatternBirdsNode: one node of a birds pattern: a bush with a pattern bird perched on it.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the puzzle patterns, on the root object.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class APatternBirdsNode : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAPatternBirdsNode;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    APatternBirdsNode() = default;
    ~APatternBirdsNode() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

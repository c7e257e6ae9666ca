// AStonePattern: a stone of a stones pattern: once it lies off the pattern ground it blends into
// its pattern colours and reports to its pattern.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the scenery subsystem, on AStone.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class AStonePattern : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAStonePattern;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    AStonePattern() = default;
    ~AStonePattern() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

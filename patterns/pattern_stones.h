// APatternStones: a puzzle pattern of nodes on pattern ground, each surrounded by pushable stones;
// kicking a node's stones off its ground bashes the node.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the puzzle patterns, on the pattern base.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class APatternStones : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAPatternStones;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    APatternStones() = default;
    ~APatternStones() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

// AAutomaton: an invisible object that runs a cellular automaton on the scenery around it,
// growing new plants in some cells and fading out those of others.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the scenery subsystem, on the moving-object base.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class AAutomaton : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAAutomaton;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    AAutomaton() = default;
    ~AAutomaton() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

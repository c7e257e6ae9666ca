// AGate: a placed portal, a ring of circling rocks: it carries the avatar to its partner
// gate in the scene or hands the scene change to the game flow.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the scenery subsystem, on the root object.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

#include <string>

class AGate : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAGate;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    AGate() = default;
    ~AGate() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;

    // What the scene's exits read of it (its own keys are read with its behaviour).
    std::string m_destScene; // the scene behind the gate; empty until resolved
};

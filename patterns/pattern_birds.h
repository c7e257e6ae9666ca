// APatternBirds: a puzzle pattern solved by making all of its birds fly at the same time; it
// holds the action script that solving runs.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the puzzle patterns, on the root object.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class APatternBirds : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAPatternBirds;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    APatternBirds() = default;
    ~APatternBirds() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;

    // Every bird of the pattern took off at once: the state flag the scene's queries
    // read (pattern_state.h).
    bool m_activated = false;
};

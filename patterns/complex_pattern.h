// AComplexPattern: a puzzle pattern built from real objects at the locations of a pattern layout,
// with a touchable part beside every node; linking the nodes solves it.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the puzzle patterns, on the root object.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

#include <string>

class AComplexPattern : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAComplexPattern;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    AComplexPattern() = default;
    ~AComplexPattern() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;

    // The two state flags that the scene's queries read (pattern_state.h), and the
    // sound its gathering and its carved path play ("pathfinder", "pathfinderB" or
    // "pathfinderC"; empty until the pattern has taken one).
    bool m_complete = false;
    bool m_simple = false;
    std::string m_pathfinderSound;
};

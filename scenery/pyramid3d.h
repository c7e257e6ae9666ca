// APyramid3d: a slowly turning, lit tetrahedron with a floating capstone; touching it activates
// it, and the game flow counts the activated pyramids.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the scenery subsystem, on the root object.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class APyramid3d : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAPyramid3d;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    APyramid3d() = default;
    ~APyramid3d() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;

    bool m_solved = false; // "solv": the pyramid stands for a solved storyteller
};

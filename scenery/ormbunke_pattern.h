// AOrmbunkePattern: a fern of a destroy pattern: when destroyed it reports to its pattern.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the scenery subsystem, on AOrmbunke.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class AOrmbunkePattern : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAOrmbunkePattern;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    // Plants carry the plant flag from their construction on.
    AOrmbunkePattern();
    ~AOrmbunkePattern() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

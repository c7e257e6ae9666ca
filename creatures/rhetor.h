// ARhetor: a storyteller: a seated animal figure that speaks its localised text when the
// avatar bumps into it and then leaves its reward in the scene.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the creatures, on the moving-object base.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class ARhetor : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdARhetor;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ARhetor() = default;
    ~ARhetor() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;

    bool m_solved = false; // "solv": its story was told in an earlier visit
};

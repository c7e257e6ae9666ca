// ASubEntrance: the way from a room into a sub-room and back: an opening carved into a cliff,
// or a hole in open ground, optionally guarded by a pattern tree.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the scenery subsystem, on the root object.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

#include <string>

class ASubEntrance : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdASubEntrance;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ASubEntrance() = default;
    ~ASubEntrance() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;

    // What the scene's exits read of it (its own keys are read with its behaviour).
    std::string m_entryName;  // "se_entr": the name arrivals ask for
    std::string m_destScene;  // "se_dest"
    bool m_free = false;      // "se_free": arrivals stand on it, not in front of it
    float m_direction = 0.0f; // "se_dir": radians, the way out of the opening
};

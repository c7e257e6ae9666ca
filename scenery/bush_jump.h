// ABushJump: a bush the avatar can leap off: protected from scenery clearing, it clears the
// ground around itself after loading and asks the avatar to jump when touched.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the scenery subsystem, on ABush.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class ABushJump : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdABushJump;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    // Plants carry the plant flag from their construction on.
    ABushJump();
    ~ABushJump() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
};

// AObjectBlocker: keeps a spot free for other objects: once the scene is built it
// clears the scenery inside its body. It is never saved (the scene it was built
// for is already clear when it is read back).
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

class AObjectBlocker : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAObjectBlocker;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    AObjectBlocker() = default;
    ~AObjectBlocker() override = default;

    // The root set-up, the not-saved flag, the class's type id and a place in the
    // segment's post-load update list.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // Clears the scenery inside its body; done at once.
    bool postLoadUpdate(float dt) override;
};

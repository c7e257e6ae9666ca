// ASphere3d: the portal between world zones: interleaved lit icosahedra that send the avatar
// to the sphere's destination; also the world-select spheres of the hub world.
// So far the start of the class: the root object's behaviour with its own class id
// and type id; its behaviour grows here with the scenery subsystem, on the root object.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

#include <cstdint>
#include <string>

class ASphere3d : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdASphere3d;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ASphere3d() = default;
    ~ASphere3d() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;

    // What the scene's exits read of it (its own keys are read with its behaviour).
    int32_t m_kind = 0;         // "cv" kind: 5 blocked, 6 active, others set by the world manager
    std::string m_destScene;    // the scene and zone it leads to
    std::string m_destZone;
    int32_t m_clusterIndex = 1; // "cv_clst"
    int32_t m_worldIndex = 1;   // "cv_wrld"
    bool m_spawnEntry = false;  // arrivals stand at the scene's last start point
};

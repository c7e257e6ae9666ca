// AChangeObject: a dark spiky star of twenty-four turning pyramids floating 300 units
// above the ground with a ring of drops. Touched by the avatar it becomes a portal:
// it grows and brightens, the picture flashes in bright tints and blurs, the avatar is
// drawn to it, and after about 1.2 s the game flow switches the save slot's world
// variant and puts the avatar down 200 units away. It then rests and can be used again.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"
#include "render/particle_pool.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

class ASceneStringTable;
class XKImageAnimation;
struct XKMeshGeometry;

class AChangeObject : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAChangeObject;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);
    static constexpr uint32_t kRecordSize = 52;     // bytes: the head alone
    static constexpr float kRestSize = 100.0f;
    static constexpr float kLift = 300.0f;          // above the ground
    static constexpr float kPortalRate = 0.85f;     // progress per second
    static constexpr float kFlashInterval = 0.1f;   // seconds between tints
    static constexpr float kLandingDistance = 200.0f;
    static constexpr int32_t kCopies = 24;
    static constexpr int32_t kParticleCount = 1024;

    AChangeObject();
    ~AChangeObject() override;

    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // 4 (the avatar's touch) at rest starts the portal; everything else is ignored.
    void onMessage(int32_t code) override;
    void update(float dt) override;
    void draw() override;
    void drawShadow() override;

    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    // The head; the object comes back at rest.
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    void loadGraphics();
    void activate();
    // The cubic ease in and out of the portal's colour.
    static float ease(float p);

    std::array<float, 3> m_spin{}; // radians, each in [0, 2 pi)
    float m_size = kRestSize;
    std::unique_ptr<XKMeshGeometry> m_mesh;
    std::array<XKImageAnimation*, 8> m_dropAnimations{}; // retained
    AParticlePool m_particles;
    float m_dropTimer = 0.0f;  // seconds
    float m_progress = 0.0f;   // 0..1 while the portal runs
    float m_flashTimer = 0.0f; // seconds
    bool m_portal = false;

private:
    void emitDrops();
    void releaseAnimations();
};

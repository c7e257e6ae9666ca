// ASphereBucky3d: a lit ball of 20 hexagons and 12 pentagons tumbling about three axes
// above the ground. While it waits, the scene's sun stands behind it as seen from the
// avatar and the picture turns pink the nearer the avatar comes; within 200 units it
// wakes, swells to almost four times its size over two seconds and then keeps
// touching the scene's sphere, which starts that sphere's activation.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"
#include "render/particle_pool.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

class ASceneStringTable;
class XKImageAnimation;
struct XKMeshGeometry;

class ASphereBucky3d : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdASphereBucky3d;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);
    static constexpr uint32_t kRecordSize = 76;   // bytes
    static constexpr float kSize = 98.0f;
    static constexpr float kLift = 150.0f;        // centre above the ground
    static constexpr float kWakeRadius = 200.0f;
    static constexpr float kTintRadius = 4000.0f;
    static constexpr float kWaitingScale = 0.75f;
    static constexpr float kRestingScale = 0.25f;
    static constexpr float kSwellTime = 2.0f;     // seconds
    static constexpr int32_t kParticleCount = 1024;

    static constexpr int32_t kStateWaiting = 1;
    static constexpr int32_t kStateWaking = 2;
    static constexpr int32_t kStateResting = 3;

    ASphereBucky3d();
    ~ASphereBucky3d() override;

    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // "cv_hidden" equal to 1: not drawn and never wakes.
    void parseExtraArg(const XKKeyValueMap& args) override;
    void update(float dt) override;
    void draw() override;
    void drawShadow() override;
    // Ignores every message.
    void onMessage(int32_t /*code*/) override {}

    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    void buildGraphics();
    // The cubic ease in and out of the swell, e in 0..1.
    static float ease(float e);

    int32_t m_state = 0;
    float m_spinX = 0.0f; // radians
    float m_spinY = 0.0f;
    float m_spinZ = 0.0f;
    std::array<std::string, 3> m_names; // always empty; carried through the record
    bool m_hidden = false;
    float m_scale = kWaitingScale;
    std::unique_ptr<XKMeshGeometry> m_hexMesh;
    std::unique_ptr<XKMeshGeometry> m_pentMesh;
    XKImageAnimation* m_flashAnimation = nullptr;         // retained
    std::array<XKImageAnimation*, 8> m_dropAnimations{}; // retained
    AParticlePool m_particles;
    float m_phase = 0.0f;     // seconds since waking
    float m_dropTimer = 0.0f; // seconds

private:
    void waiting(float dt);
    void waking(float dt);
    void spin(float dt);
    void emitDrops();
    void releaseAnimations();
};

// APyramid3d: a slowly turning, lit tetrahedron with a floating capstone and drops
// running down its faces. Touched by the avatar it plays its activation: three small
// pyramids spread from the capstone (those standing for pyramids already counted
// light up), the sound plays, it turns to its active colour and the other way, and
// the game flow counts it. It is activated once; the scene cache keeps it so.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"
#include "render/particle_pool.h"
#include "scenery/scene_effects.h"

#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <span>

class ASceneStringTable;
class XKImageAnimation;
struct XKMeshGeometry;

class APyramid3d : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAPyramid3d;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);
    static constexpr uint32_t kRecordSize = 64;        // bytes
    static constexpr float kRadius = 100.0f;           // circumradius of the tetrahedron
    static constexpr float kHover = 66.7f;             // units above the ground once updated
    static constexpr float kCapstoneLift = 84.0f;      // above the pyramid's centre
    static constexpr float kTouchHeightBand = 100.0f;
    static constexpr float kBlockerRadius = 150.0f;
    static constexpr float kSequenceRate = 0.3f;       // activation time per second
    static constexpr float kSoundTime = 0.6f;
    static constexpr float kSequenceEnd = 1.2f;
    static constexpr int32_t kParticleCount = 64;
    static constexpr int32_t kAnimationCount = 11;

    APyramid3d();
    ~APyramid3d() override;

    // The root set-up, type id 2049, a palette row of the descriptor's table, the graphics.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // "solv", then the blocker that keeps walkers off the pyramid.
    void parseExtraArg(const XKKeyValueMap& args) override;
    void update(float dt) override;
    void draw() override;
    void drawShadow() override;
    // 4 activates (once, from a sender within 100 units of height); 8 sparkles.
    void onMessage(int32_t code) override;

    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    // Restores the record; places no blocker and clears no scenery.
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // The mesh, its face normals, the animations, the pool and the line particles.
    void buildGraphics();
    // How many of the three small pyramids show the active colour now.
    int32_t litSmallPyramids() const;
    Color idleColor() const;
    Color activeColor() const;
    Color currentColor() const;

    float m_angle = 0.0f;              // radians about the vertical axis
    SpecialObject::APaletteRow m_colors; // entry 0 idle, entry 1 active
    bool m_activated = false;
    bool m_solved = false;             // "solv": marks its level solved when activated
    float m_heightOffset = 0.0f;       // 0 until the first update, then kHover
    std::unique_ptr<XKMeshGeometry> m_mesh;
    std::array<glm::vec3, 3> m_faceNormals{};
    float m_baseHeight = 0.0f;         // of the base triangle in model space
    std::array<XKImageAnimation*, kAnimationCount> m_animations{}; // retained
    AParticlePool m_particles;
    float m_activationTime = 0.0f;     // 0..1.2 during the sequence
    float m_colorBlend = 0.0f;         // 0 idle .. 1 active colour
    float m_dropTimer = 0.0f;          // seconds
    bool m_sequenceRunning = false;
    bool m_soundPlayed = false;
    bool m_reported = false;

private:
    void emitDrops();
    void releaseAnimations();
    void playSequence();
};

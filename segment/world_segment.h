// One scene of a world zone at run time. For now only what the engine core reads of
// it: the id it was made with, the two names printed in messages, and the per-frame
// calls the engine makes (which have no objects or ground to work on yet). The
// segment's ground, objects and render passes grow here with the world-segment
// subsystem.
#pragma once

#include <glm/vec4.hpp>

#include <cstdint>
#include <string>

struct XKCameraEyeTerms;
struct XKFrustum;

// Scene flags (AWorldSegment::m_flags), from the level file's scene record.
constexpr uint32_t kSceneFlagSub = 1u << 0;    // "sub": a sub-scene (cave colours, no ambient wind)
constexpr uint32_t kSceneFlagVis = 1u << 1;    // "vis": no ambient wind
constexpr uint32_t kSceneFlagFdr = 1u << 2;    // "fdr": handed to the ground set-up
constexpr uint32_t kSceneFlagSecret = 1u << 3; // "sec": a secret scene

class AWorldSegment {
public:
    explicit AWorldSegment(int32_t id);
    ~AWorldSegment() = default;

    AWorldSegment(const AWorldSegment&) = delete;
    AWorldSegment& operator=(const AWorldSegment&) = delete;

    int32_t getId() const { return m_id; }

    // The full per-frame update (queues, objects, wind, water, particles).
    void update(float dt);
    // Advances only the wind; the engine calls it while the world map is shown.
    void updateWind(float dt, bool flag);
    // Collects the visible objects and the shadow casters for this frame's passes.
    void prepareRender(const glm::vec4& viewRect, const glm::vec4& shadowRect, const XKCameraEyeTerms& eyeTerms,
        const XKFrustum* lightFrustum);
    // The render passes, in the order the engine calls them, into the bound target.
    void renderGround();
    void renderFirstPassObjects();
    void renderObjects();
    void renderShadows();

    // The level file the segment was built from, and the world zone it belongs to;
    // both are set when the segment is created and printed in messages.
    const std::string& getLevelDefinitionName() const { return m_levelDefinitionName; }
    const std::string& getWorldZoneName() const { return m_worldZoneName; }
    void setLevelDefinitionName(const std::string& name) { m_levelDefinitionName = name; }
    void setWorldZoneName(const std::string& name) { m_worldZoneName = name; }

    // What the camera and the render passes read (the rest of the segment grows here):
    glm::vec4 m_rect{0.0f};          // scene rectangle: min x, min y, max x, max y
    uint32_t m_flags = 0;            // kSceneFlag... bits
    int32_t m_viewLevel = 0;         // camera distance row, clamped to 0..3 by the camera
    float m_lowestGroundHeight = 0.0f;  // of the last ground pass
    float m_highestGroundHeight = 0.0f; // of the last ground pass

private:
    int32_t m_id = 0;
    std::string m_levelDefinitionName;
    std::string m_worldZoneName;
};

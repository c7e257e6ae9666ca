// AWaterLily: a floating leaf on the scene's water. It drifts when pushed, bounces off
// the shore and lights up for a few seconds when touched or when a ripple ring passes
// under it, sending a small ripple of its own, so light can run from leaf to leaf
// across a pond. Also the drift step that the lily flower shares.
#pragma once

#include "objects/object_classes.h"
#include "scenery/static_object.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <span>
#include <vector>

class AWaterArea;
class XKImageAnimation;
class XKStaticGroup;

// Drifting on water: what a lily and a flower keep of their motion.
struct AWaterDrift {
    glm::vec2 velocity{0.0f}; // units per second
    float reserved = 0.0f;    // always 0
    float turnRate = 0.0f;    // radians per second
    bool drifting = false;
};

namespace WaterLilyShared {

// One drift step of the object: moves and turns it, turns and damps the velocity
// (damping from the caller), bounces it back off ground that is not water and lifts
// it onto the water surface, re-files it and stops it below 1 unit per second.
// With a home, the velocity gains (home - position) x spring x dt after the damping.
void driftStep(AGameObject& object, AWaterDrift& drift, float& angle, float dt, float damping,
    const glm::vec2* home = nullptr, float spring = 0.0f);
// The water area at the object, or null.
AWaterArea* waterAreaAt(const AGameObject& object);
// Draws every layer of the group at the position, angle + layer angle, scale x layer
// scale, with the depth key base + layer offset (or base + scale x offset when
// scaledDepth), layer i in colours[i] (white past the list).
void drawLayers(const XKStaticGroup& group, glm::vec2 position, float angle, float scale, float depth,
    const uint32_t* colors, size_t colorCount, bool scaledDepth);

} // namespace WaterLilyShared

class AWaterLily : public AStaticObject {
public:
    static constexpr int32_t kClassId = kClassIdAWaterLily;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);
    static constexpr uint32_t kRecordSize = 68;     // bytes
    static constexpr float kLitTime = 4.0f;         // seconds of light
    static constexpr float kGlowFrom = 0.6f;        // the glow rises while more light than this is left
    static constexpr float kLightReach = 100.0f;    // a touch lights within this
    static constexpr float kPushReach = 120.0f;     // a touch pushes within this

    AWaterLily() = default;
    ~AWaterLily() override;

    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    void update(float dt) override;
    void draw() override;
    void drawShadow() override {}
    void applyImpulse(float strength, glm::vec2 direction) override;
    // 1, 2, 4 light and push away from the sender; 7 lights when the light is nearly out.
    void onMessage(int32_t code) override;

    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // The glow animation, the lit colour table and row, the colours; dark and still.
    void loadEffects();
    // Lights up at the water area: 4 s of light, a small ripple, the glow particles.
    void lightUp(AWaterArea& area);
    void blendColors();

    float m_scale = 1.0f;
    float m_angle = 0.0f;                  // radians in [-pi, pi]
    std::vector<uint32_t> m_colors;        // per layer, the blended colours
    const uint32_t* m_litPalette = nullptr;
    XKColorTable* m_litTable = nullptr;    // retained
    XKImageAnimation* m_glowAnimation = nullptr; // retained
    AWaterDrift m_drift;
    float m_litTimer = 0.0f;               // seconds
    float m_glow = 0.0f;                   // 0 dark .. 1 lit

private:
    void releaseEffects();
    void spawnGlow();
};

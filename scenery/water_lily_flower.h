// AWaterLilyFlower: a flower on a floating leaf, tied to its home point by a spring and
// lit by ripples. It belongs to a water puzzle: a flower that has stayed lit long
// enough reports to its puzzle (message 171), and the solved puzzle lights all its
// flowers for good (message 172).
#pragma once

#include "objects/object_classes.h"
#include "scenery/static_object.h"
#include "scenery/water_lily.h"

#include <glm/vec2.hpp>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

class XKImageAnimation;
class XKStaticGroup;

class AWaterLilyFlower : public AStaticObject {
public:
    static constexpr int32_t kClassId = kClassIdAWaterLilyFlower;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);
    static constexpr uint32_t kRecordSize = 80;     // bytes
    static constexpr int32_t kMessageReport = 171;  // to the puzzle; from it, the registration
    static constexpr int32_t kMessageSolved = 172;
    static constexpr int32_t kFlowerRipple = 666;   // the kind of the flowers' own ripples
    static constexpr float kMaxLight = 4.0f;        // seconds of light at most
    static constexpr float kReadyLitFor = 5.0f;     // seconds lit before it may report
    static constexpr float kReadyLight = 3.0f;      // with more light than this left
    static constexpr float kLeafScale = 1.4f;       // the leaf under the flower

    AWaterLilyFlower() = default;
    ~AWaterLilyFlower() override;

    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    void update(float dt) override;
    void draw() override;
    void drawShadow() override {}
    void applyImpulse(float strength, glm::vec2 direction) override;
    // 1, 2, 4 light and push; 171 registers the sender as the puzzle; 172 done.
    void onMessage(int32_t code) override;

    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // The flower group, both flower tables, a random row and the glow animation.
    void setupFlower();
    // 0 unlit, 1 done, else the light left / 3 in 0..1.
    float lightValue() const;
    bool isReady() const { return m_litFor > kReadyLitFor && m_litTime > kReadyLight; }
    void blendColors();

    glm::vec2 m_home{0.0f};
    float m_scale = 1.0f;
    float m_angle = 0.0f;                 // radians in [-pi, pi]
    AGameObject* m_puzzle = nullptr;      // not owned
    XKStaticGroup* m_flowerGroup = nullptr; // retained
    std::vector<uint32_t> m_flowerColors;
    const uint32_t* m_litFlowerPalette = nullptr;
    const uint32_t* m_darkFlowerPalette = nullptr;
    std::array<XKColorTable*, 2> m_flowerTables{}; // retained: lit, dark
    uint32_t m_flowerRow = 0;
    XKImageAnimation* m_glowAnimation = nullptr;  // retained
    AWaterDrift m_drift;
    float m_ringTimer = 0.0f;
    float m_litTime = 0.0f;
    float m_rippleTimer = 0.0f;
    float m_glow = 0.0f;
    float m_litFor = 0.0f;
    float m_reportTimer = 0.0f;
    bool m_lit = false;
    bool m_done = false;

private:
    void releaseFlower();
    void sendRipple(AWaterArea& area);
    void spawnParticles();
    void driftStep(float dt);

    std::vector<AGameObject*> m_touching; // scratch of the lily pushes
};

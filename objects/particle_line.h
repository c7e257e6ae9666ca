// AParticleLine: a dotted line of sprite particles between two points, by which
// complex patterns show the links between their nodes. Its owner sets and moves the
// line (setLine) and takes it out of the segment; the dots fade in after each
// creation. It is never saved.
#pragma once

#include "core/color.h"
#include "objects/game_object.h"
#include "objects/object_classes.h"
#include "render/particle_pool.h"

#include <glm/vec2.hpp>

#include <vector>

class XKImageAnimation;

constexpr int32_t kParticleLineCapacity = 128;   // dots
constexpr float kParticleLineSpacing = 58.5f;    // world units between two dots
constexpr float kParticleLineZBase = 45.0f;      // world units above the ground
constexpr float kParticleLineFadeSpeed = 1.2f;   // fade per second
constexpr float kParticleLineBoxMargin = 150.0f; // world units around the two points
constexpr float kParticleLineSpeedBase = 0.5f;   // the dots animate at dt x (fade + this)

class AParticleLine : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAParticleLine;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    AParticleLine() = default;
    // Gives its animations back; the pool frees itself.
    ~AParticleLine() override;

    // The root set-up, the class's type id, not saved; the animations "graphics" +
    // two digits for p1 up to p2 - 1; an empty pool of kParticleLineCapacity; the
    // magenta colour, no line yet, fading in.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // The line from start to end, its dots' heights offset from the z base by
    // zOffset at the start and endZOffset at the end; the box spans the two points
    // with kParticleLineBoxMargin and the line is filed again.
    void setLine(glm::vec2 start, glm::vec2 end, float zOffset, float endZOffset);
    void setLineWithColor(glm::vec2 start, glm::vec2 end, float zOffset, float endZOffset, float zBase, Color color);
    // Lays the dots out after a change, scales them by the fade, fades in and runs
    // the pool.
    void update(float dt) override;
    void draw() override;
    void drawShadow() override;

    const AParticlePool& getPool() const { return m_pool; }
    float getFade() const { return m_fade; }
    Color getColor() const { return m_color; }

private:
    AParticlePool m_pool;
    std::vector<XKImageAnimation*> m_animations; // retained
    Color m_color = kColorMagenta;
    glm::vec2 m_start{0.0f};
    glm::vec2 m_end{0.0f};
    float m_zOffset = 0.0f;
    float m_endZOffset = 0.0f;
    float m_zBase = kParticleLineZBase;
    float m_fade = 0.0f;               // 0..1
    float m_fadeSpeed = kParticleLineFadeSpeed;
    bool m_rebuild = false;            // the dots must be laid out again
    bool m_fadingIn = false;
};

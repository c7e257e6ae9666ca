// ATree2Danger: a thorny round tree. Whatever pushes it, except rabbits and snakes,
// is hurt (an exposure tick), and it gives off particles of its own until it is
// made dormant.
#pragma once

#include "objects/object_classes.h"
#include "render/particle_pool.h"
#include "scenery/tree2.h"

#include <cstdint>
#include <span>

class XKImageAnimation;

class ATree2Danger : public ATree2 {
public:
    static constexpr int32_t kClassId = kClassIdATree2Danger;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);
    static constexpr int32_t kParticleCount = 32; // of its own pool

    // Sizes the tree's own particle pool.
    ATree2Danger();
    // Off the post-load lists; gives back its animations.
    ~ATree2Danger() override;

    // ATree2's set-up, then the particles.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // The tree and its particles.
    void draw() override;
    void drawShadow() override;
    // Hurts the pusher (message 33) and sparks where it touched; then ATree2's push.
    void applyImpulse(float strength, glm::vec2 direction) override;
    // Code 6 makes it dormant; the rest as a plant.
    void onMessage(int32_t code) override;
    // Ambient particles (not while dormant or fading out); the pool advances.
    void update(float dt) override;

    // The sparkle and the two big-puff animations.
    void loadParticles();
    // ATree2's record, then the particles.
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    XKImageAnimation* m_sparkleAnimation = nullptr; // retained
    XKImageAnimation* m_puffAnimations[2] = {};     // retained
    int32_t m_dormant = 0;
    AParticlePool m_particles;

private:
    void releaseParticleAnimations();
};

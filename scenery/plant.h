// APlant: the base of all vegetation (bushes, trees, ferns, ground objects, grass).
// Each layer of the static group bends on its own when something pushes the plant
// and springs back layer by layer; a plant shrinks away when it is destroyed and
// grows back later, and a destroyed plant sometimes lets a hidden animal out. A
// plant works per frame only while it stands on the segment's pending post-load
// list: from the first push or fade until it is at rest again.
#pragma once

#include "scenery/static_object.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <vector>

// Plant state bits (AFadeState::flags of a plant; the fade bits are shared).
constexpr uint32_t kPlantFlagSwinging = 0x01;   // the bend arrays are moving
constexpr uint32_t kPlantFlagFadingIn = kFadeFlagIn;
constexpr uint32_t kPlantFlagFadingOut = kFadeFlagOut;
constexpr uint32_t kPlantFlagStayHidden = kFadeFlagKeepHidden;
constexpr uint32_t kPlantFlagGrowBack = 0x10;   // grow back after a delay when the fade out ends
constexpr uint32_t kPlantFlagEaten = 0x20;      // set by a grazing sheep: long delay, rarer animal
constexpr uint32_t kPlantFlagBees = 0x40;       // destroyed by a bee swarm: short delay
constexpr uint32_t kPlantFlagKindLowered = 0x80; // the fade lowered the collision kind

class APlant : public AStaticObject {
public:
    // The plant flag set and the fade value at 1.
    APlant();
    // Off the segment's post-load lists when still swinging, fading or waiting to grow back.
    ~APlant() override;

    // Not swinging: the whole group at once; swinging: each layer at its bend offset.
    void draw() override;
    void drawShadow() override;
    // A push on the lowest three layers (strength / mass x direction).
    void applyImpulse(float strength, glm::vec2 direction) override;
    // A push on the top five layers, stronger toward the top.
    void applyImpulseTop(float strength, glm::vec2 direction) override;
    // Codes 1, 2, 4, 7, 8, 10 and 11; the rest goes to the morph.
    void onMessage(int32_t code) override;
    // The fade, the swing and the grow-back delay; true when at rest.
    bool postLoadUpdate(float dt) override;
    // Ends a fade or a grow-back delay at once before the scene is cached.
    bool finishFade() override;

    void fadeOut() override;
    void fadeIn() override;
    void updateFade(float dt) override;
    void updateSwing(float dt);
    // Sizes both bend arrays to the layers the static group has now, all zero.
    void allocateBendArrays();

    bool isSwinging() const { return (m_fade.flags & kPlantFlagSwinging) != 0; }
    const std::vector<glm::vec2>& getBendOffsets() const { return m_bendOffsets; }
    const std::vector<glm::vec2>& getBendVelocities() const { return m_bendVelocities; }

protected:
    // Starts swinging (the first push of a swing) and adds strength / mass x weight
    // x direction to the velocities of layers first..last-1, the weight growing by
    // weightStep per layer.
    void addImpulse(size_t first, size_t last, float strength, glm::vec2 direction, float weightStep);
    // A push in a random direction of the global generator, the pusher slot cleared.
    void shake(float strength);
    // The bend offset of a layer, zero past the arrays.
    glm::vec2 bendOffset(size_t layer) const;
    // The bodies' mass, 1 when the data gives none.
    float bodyMass() const;
    void zeroBendArrays();
    // Message 2.
    void onDestroyed();
    void releaseHiddenAnimal(AGameObject& sender);

    std::vector<glm::vec2> m_bendOffsets;    // one per layer; zero at rest
    std::vector<glm::vec2> m_bendVelocities; // one per layer
};

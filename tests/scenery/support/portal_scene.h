// Test support for the special scenery (gates, spheres, pyramids, ...): a recording
// scene-effects host and an avatar that records the messages it gets, on top of the
// scenery test scene (data-set descriptors, flat ground, colour scheme).
#pragma once

#include "objects/avatar.h"
#include "scenery/scene_effects.h"
#include "scenery/support/scenery_scene.h"

#include <cstdint>
#include <vector>

namespace specialtest {

class RecordingEffects : public ASceneEffectsHost {
public:
    float getSunAngle() const override { return sunAngle; }
    void setSunAngle(float radians) override
    {
        sunAngle = radians;
        ++sunChanges;
    }
    void setHsvGrade(float hueAngle, float saturation, float value) override
    {
        hsvOn = true;
        hue = hueAngle;
        this->saturation = saturation;
        this->value = value;
    }
    void setHueBlend(const Color& color, float amount, float, float) override
    {
        hueBlendOn = true;
        hueColor = color;
        hueAmount = amount;
    }
    void setBlurAmount(float amount) override { blur = amount; }
    void resetPostEffects() override
    {
        hsvOn = hueBlendOn = false;
        hue = 0.0f;
        saturation = value = 1.0f;
        hueAmount = blur = 0.0f;
        ++resets;
    }
    void snapCameraToAvatar() override { ++snaps; }
    void setCameraMode(int32_t mode) override { cameraMode = mode; }

    float sunAngle = 0.0f;
    int32_t sunChanges = 0;
    bool hsvOn = false;
    bool hueBlendOn = false;
    float hue = 0.0f;
    float saturation = 1.0f;
    float value = 1.0f;
    Color hueColor = kColorWhite;
    float hueAmount = 0.0f;
    float blur = 0.0f;
    int32_t resets = 0;
    int32_t snaps = 0;
    int32_t cameraMode = 0;
};

// The avatar with its messages recorded; its own update is not run by the tests.
class TestAvatar : public AAvatar {
public:
    void onMessage(int32_t code) override { messages.push_back(code); }
    bool got(int32_t code) const
    {
        for (int32_t m : messages) {
            if (m == code)
                return true;
        }
        return false;
    }
    void place(glm::vec2 at, float z = scenerytest::kGroundHeight)
    {
        setPosition(glm::vec3(at, z));
    }
    std::vector<int32_t> messages;
};

// A scene with an avatar placed in it (not in any list, as the game keeps it) and
// the recording effects host installed.
class SpecialScene : public scenerytest::Scene {
public:
    SpecialScene()
    {
        ASceneEffectsHost::install(std::make_unique<RecordingEffects>());
        effects = static_cast<RecordingEffects*>(ASceneEffectsHost::instance());
        avatar.m_segment = &segment;
        segment.m_avatar = &avatar;
        avatar.place({1500.0f, 1500.0f});
    }
    ~SpecialScene()
    {
        segment.m_avatar = nullptr;
        segment.clear();
        ASceneEffectsHost::destroy();
    }

    void run(float seconds, float dt = 1.0f / 60.0f)
    {
        for (float t = 0.0f; t < seconds; t += dt)
            segment.update(dt);
    }

    RecordingEffects* effects = nullptr;
    TestAvatar avatar;
};

} // namespace specialtest

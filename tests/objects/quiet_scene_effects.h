// A scene-effects host for tests that run scenes without an engine: it takes the
// post effects, sun and camera requests of gates, spheres and creatures and drops them.
#pragma once

#include "objects/scene_effects_host.h"

class QuietSceneEffects final : public ASceneEffectsHost {
public:
    float getSunAngle() const override { return 0.0f; }
    void setSunAngle(float) override {}
    void setHsvGrade(float, float, float) override {}
    void setHueBlend(const Color&, float, float, float) override {}
    void setBlurAmount(float) override {}
    void resetPostEffects() override {}
    void snapCameraToAvatar() override {}
    void setCameraMode(int32_t) override {}
};

// ALoadingScreen: shown while a scene loads: the launch image on cream with drifting
// fireflies and vaporising embers just above the middle, ending with a short fade to
// cream once the scene is ready.
#pragma once

#include "render/particle_pool.h"

#include <cstdint>
#include <vector>

class XKImageAnimation;
class XKTexture;

constexpr int32_t kLoadingParticleCount = 1024;
constexpr const char* kLaunchImageFile = "data/demo/launch_screen.png";

class ALoadingScreen {
public:
    ALoadingScreen() = default;
    ~ALoadingScreen();
    ALoadingScreen(const ALoadingScreen&) = delete;
    ALoadingScreen& operator=(const ALoadingScreen&) = delete;

    // Loads the launch image and the animations once; every call restarts the clock.
    void setup();
    void reset();
    void update(float dt);
    void draw();
    // The scene is ready: the screen fades to cream.
    void setFinishing(bool finishing) { m_finishing = finishing; }
    bool isFinishing() const { return m_finishing; }
    float getScale() const { return m_scale; }
    void freeParticles();

    float m_time = 0.0f;
    float m_scale = 0.75f;
    float m_imageAlpha = 0.0f;
    float m_glow = 0.0f;
    float m_finishFade = 0.0f;
    bool m_finishing = false;
    AParticlePool m_particles;

private:
    void emitFireflies(float dt);
    void emitEmber();

    XKTexture* m_launchTexture = nullptr; // retained
    std::vector<XKImageAnimation*> m_fireflyAnims; // retained
    std::vector<XKImageAnimation*> m_vaporizeAnims;
    bool m_loaded = false;
    bool m_holdsBlitter = false;
};

// The engine root's host services for the avatar, the scenery effects and the front
// end, and the world manager's engine hooks.
#include "app/engine_hosts.h"

#include "app/engine.h"
#include "core/math_util.h"
#include "gameflow/menu_host.h"
#include "objects/avatar.h"
#include "objects/avatar_host.h"
#include "platform/app_host.h"
#include "scenery/scene_effects.h"
#include "segment/camera_controller.h"
#include "streaming/loader_thread.h"
#include "streaming/world_manager.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr float kTurn = 6.28318530717958647692f;

// The avatar's harm and arrival looks and its seated and riding camera.
class XKEngineAvatarHost final : public AAvatarHost {
public:
    explicit XKEngineAvatarHost(XKEngine& engine) : m_engine(engine) {}

    void setHsvGrade(float hueShift, float saturation, float value) override
    {
        // The avatar gives the hue shift in turns, the post chain takes radians.
        m_engine.setHsvGrade(hueShift * kTurn, saturation, value);
    }
    void resetPostParams() override { m_engine.resetPostParams(); }
    void setPostBlendAmount(float amount) override { m_engine.setPostBlendAmount(amount); }
    void setCameraMode(int32_t mode) override
    {
        if (XKCameraController* camera = m_engine.getCameraController())
            camera->setMode(mode);
    }

private:
    XKEngine& m_engine;
};

// The sun, grades and blur of the spheres, the change object and the death holes.
class XKEngineSceneEffectsHost final : public ASceneEffectsHost {
public:
    explicit XKEngineSceneEffectsHost(XKEngine& engine) : m_engine(engine) {}

    float getSunAngle() const override { return m_engine.getSunAngle(); }
    void setSunAngle(float radians) override { m_engine.setSunAngle(radians); }
    void setHsvGrade(float hueAngle, float saturation, float value) override
    {
        m_engine.setHsvGrade(hueAngle, saturation, value);
    }
    void setHueBlend(const Color& color, float amount, float saturation, float value) override
    {
        m_engine.setHueBlend(color, amount, saturation, value);
    }
    void setBlurAmount(float amount) override { m_engine.setPostBlendAmount(amount); }
    void resetPostEffects() override { m_engine.resetPostParams(); }
    void snapCameraToAvatar() override
    {
        if (XKCameraController* camera = m_engine.getCameraController())
            camera->snapToTarget(false);
    }

private:
    XKEngine& m_engine;
};

// The settings page's render preset, window mode and dim, and the ending's post chain.
class XKEngineFrontEndShell final : public AFrontEndShell {
public:
    explicit XKEngineFrontEndShell(XKEngine& engine) : m_engine(engine) {}

    int32_t getResolutionPreset() const override { return m_engine.getResolutionPreset(); }
    void setResolutionPreset(int32_t preset) override { m_engine.setResolutionPreset(preset, true); }
    bool isFullscreen() const override { return m_engine.m_host != nullptr && m_engine.m_host->isFullscreen(); }
    void toggleFullscreen() override
    {
        if (m_engine.m_host != nullptr)
            m_engine.m_host->toggleFullscreen();
    }
    // The menu dim is the hue blend's amount; the blend's switch and colour stay.
    void setMenuDim(float amount) override { m_engine.m_hueBlendAmount = std::clamp(amount, 0.0f, 1.0f); }
    XKPostEffects* getPostEffects() override { return &m_engine.m_postEffects; }
    void placeAvatarAtOrigin() override
    {
        AAvatar* avatar = m_engine.getAvatar();
        if (avatar == nullptr)
            return;
        avatar->m_position = glm::vec3(0.0f);
        if (XKCameraController* camera = m_engine.getCameraController())
            camera->snapToTarget(true);
    }

private:
    XKEngine& m_engine;
};

bool g_madeAvatarHost = false;
bool g_madeSceneEffectsHost = false;
bool g_madeFrontEndShell = false;

template <class Service, class Made>
bool installIfMissing(XKEngine& engine)
{
    if (Service::instance() != nullptr)
        return false;
    Service::install(std::make_unique<Made>(engine));
    return true;
}

} // namespace

namespace EngineHosts {

void install(XKEngine& engine)
{
    g_madeAvatarHost = installIfMissing<AAvatarHost, XKEngineAvatarHost>(engine);
    g_madeSceneEffectsHost = installIfMissing<ASceneEffectsHost, XKEngineSceneEffectsHost>(engine);
    g_madeFrontEndShell = installIfMissing<AFrontEndShell, XKEngineFrontEndShell>(engine);

    AWorldManager* manager = engine.getWorldManager();
    if (manager == nullptr)
        return;
    // These run on the loader thread while the game flow shows a loading screen.
    AEngineLoaderHooks hooks;
    // Loading the effects respawns the avatar, which the main thread moves and reads:
    // the variant waits there for the next update.
    hooks.loadAvatarEffects = [&engine](int32_t variant) { engine.queueAvatarEffects(variant); };
    hooks.initMustHaveObjects = [&engine] { engine.m_mustHaveObjects.initOnLoad(); };
    hooks.detachAvatar = [&engine] {
        if (AAvatar* avatar = engine.getAvatar())
            avatar->respawn(true);
    };
    // The light belongs to the main thread: the angle waits there for the next update.
    hooks.setSunAngle = [&engine](float angle) { engine.queueSunAngle(angle); };
    manager->setEngineHooks(std::move(hooks));
}

void remove()
{
    if (g_madeFrontEndShell)
        AFrontEndShell::destroy();
    if (g_madeSceneEffectsHost)
        ASceneEffectsHost::destroy();
    if (g_madeAvatarHost)
        AAvatarHost::destroy();
    g_madeAvatarHost = g_madeSceneEffectsHost = g_madeFrontEndShell = false;
}

} // namespace EngineHosts

// The engine root's host services for the scene effects (the avatar's and the
// scenery's) and the front end, and the world manager's engine hooks.
#include "app/engine_hosts.h"

#include "app/engine.h"
#include "gameflow/game_flow.h"
#include "gameflow/menu_host.h"
#include "gameflow/tutorial.h"
#include "objects/avatar.h"
#include "platform/app_host.h"
#include "platform/input_state.h"
#include "render/camera.h"
#include "scenery/scene_effects.h"
#include "segment/camera_controller.h"
#include "segment/world_segment.h"
#include "streaming/loader_thread.h"
#include "streaming/world_manager.h"

#include <algorithm>
#include <memory>

namespace {

// The sun, grades and blur of the spheres, the change object and the death holes, the
// avatar's harm and arrival grades, and the camera's snap and its seated and riding modes.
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
    void setCameraMode(int32_t mode) override
    {
        if (XKCameraController* camera = m_engine.getCameraController())
            camera->setMode(mode);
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

// The tutorial's view of the game: the engine's avatar, its segment, the world camera
// and the input devices.
class XKEngineTutorialWorld final : public ATutorialWorld {
public:
    explicit XKEngineTutorialWorld(XKEngine& engine) : m_engine(engine) {}

    ATutorialRecord* getRecord() override
    {
        AAvatar* avatar = m_engine.getAvatar();
        return avatar != nullptr ? &avatar->m_tutorialRecord : nullptr;
    }
    bool isAvatarInSegment() const override { return segment() != nullptr; }
    glm::vec3 getAvatarPosition() const override
    {
        const AAvatar* avatar = m_engine.getAvatar();
        return avatar != nullptr ? avatar->m_position : glm::vec3(0.0f);
    }
    // The segment's nearest focus object to the avatar (animals, pyramids, pattern parts).
    AGameObject* findFocusObject() override
    {
        const AWorldSegment* scene = segment();
        if (scene == nullptr)
            return nullptr;
        const glm::vec3 at = m_engine.getAvatar()->m_position;
        return scene->findNearestFocusObject(glm::vec2(at.x, at.y), at.z);
    }
    bool hasRoomToRun() const override
    {
        const AWorldSegment* scene = segment();
        if (scene == nullptr)
            return false;
        const glm::vec3 at = m_engine.getAvatar()->m_position;
        const AVoronoiCell* cell = scene->m_voronoiGraph.findNearestCell(glm::vec2(at.x, at.y));
        return cell != nullptr && cell->hasTwoOpenNeighbours();
    }
    uint32_t getSegmentFlags() const override
    {
        const AWorldSegment* scene = segment();
        return scene != nullptr ? scene->m_flags : 0u;
    }
    bool usesController() const override
    {
        const XKInputState* input = XKInputState::instance();
        return input != nullptr && input->m_controller != nullptr;
    }
    bool isWorldMapShown() const override
    {
        const AGameFlow* flow = m_engine.getGameFlow();
        return flow != nullptr && flow->isWorldMapShown();
    }
    glm::vec4 projectToClip(const glm::vec3& position) const override
    {
        if (m_engine.m_camera == nullptr)
            return glm::vec4(position, 1.0f);
        return m_engine.m_camera->getViewProjection() * glm::vec4(position, 1.0f);
    }

private:
    const AWorldSegment* segment() const
    {
        const AAvatar* avatar = m_engine.getAvatar();
        return avatar != nullptr ? avatar->m_segment : nullptr;
    }

    XKEngine& m_engine;
};

std::unique_ptr<XKEngineTutorialWorld> g_tutorialWorld;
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
    g_madeSceneEffectsHost = installIfMissing<ASceneEffectsHost, XKEngineSceneEffectsHost>(engine);
    g_madeFrontEndShell = installIfMissing<AFrontEndShell, XKEngineFrontEndShell>(engine);
    if (AGameFlow* flow = engine.getGameFlow()) {
        g_tutorialWorld = std::make_unique<XKEngineTutorialWorld>(engine);
        flow->setTutorialWorld(g_tutorialWorld.get());
    }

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
    if (g_tutorialWorld != nullptr) {
        if (AGameFlow* flow = AGameFlow::instance())
            flow->setTutorialWorld(nullptr);
        g_tutorialWorld.reset();
    }
    if (g_madeFrontEndShell)
        AFrontEndShell::destroy();
    if (g_madeSceneEffectsHost)
        ASceneEffectsHost::destroy();
    g_madeSceneEffectsHost = g_madeFrontEndShell = false;
}

} // namespace EngineHosts

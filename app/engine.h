// The engine root: creates every process-wide manager at start-up in a fixed order,
// then the world side (cameras, light, layer shaders, the world manager with its
// loader thread, the avatar; the shadow and colour targets follow with the first
// frame that draws the world), and drives each update step and
// each frame's render. A process-wide service (the application creates it); main
// thread only. A plain record: its fields are read and set by the game states and
// objects. Everything it makes it owns, and its destruction releases all of it in
// the reverse order of the start-up, the process-wide managers last.
#pragma once

#include "core/color.h"
#include "core/ref_counted.h"
#include "core/service.h"
#include "gameflow/game_flow.h"
#include "gameflow/game_flow_shell.h"
#include "objects/avatar.h"
#include "objects/must_have_objects.h"
#include "render/blitter.h"
#include "render/camera.h"
#include "render/layer_program.h"
#include "render/light.h"
#include "render/post_effects.h"
#include "render/render_target.h"
#include "render/shader_binder.h"
#include "segment/camera_controller.h"

#include <glm/vec4.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class AWorldManager;
class XKAppHost;

// Start-up failures that leave nothing to run: the message box, then exit status 2.
constexpr const char* kDataMissingTitle = "Game data files missing!";
constexpr const char* kDataMissingText = "Game data files are missing, make sure game is installed correctly!";
constexpr const char* kNoOpenGlTitle = "OpenGL 3.3 not supported!";
constexpr const char* kNoOpenGlText =
    "Failed to validate OpenGL3.3 shaders, make sure the latest graphics drivers from vendor are installed!";
constexpr int kExitAfterStartupMessage = 2; // a start that failed is reported as a failure

constexpr int32_t kDefaultResolutionPreset = 2;
constexpr float kShadowStretch = 800.0f;             // units the shadow rectangle reaches towards the sun
constexpr float kShadowFitHeadroom = 500.0f;         // units above the highest ground in the shadow fit
constexpr float kFocusNearMargin = 1600.0f;          // depth of field: near = distance - this, at least 1
constexpr float kMapOverlayFadeRate = 3.0f;          // per second: the map fades in over a third of a second
constexpr float kMapOverlayMaxAlpha = 0.9f;
constexpr uint32_t kSceneClearColor = 0xFF191919u;   // 25, 25, 25, opaque
constexpr uint32_t kMapClearColor = 0xFF020019u;     // 25, 0, 2, opaque

// The render size of a graphics preset (clamped to 1..4).
struct XKResolution {
    int32_t width;
    int32_t height;
};
XKResolution resolutionForPreset(int32_t preset);

// The view rectangle (min x, min y, max x, max y) stretched by 800 units towards the
// sun at the angle (radians): the side the sun's x and y directions point to grows.
glm::vec4 computeShadowRect(const glm::vec4& viewRect, float sunAngle);

// The process-wide managers the root made, destroyed in the reverse order of their
// creation. A manager that existed before the root asked for it belongs to whoever
// made it and is left alone.
class XKServiceList {
public:
    XKServiceList() = default;
    ~XKServiceList() { clear(); }
    XKServiceList(const XKServiceList&) = delete;
    XKServiceList& operator=(const XKServiceList&) = delete;

    template <class T, class... Args>
    T& create(Args&&... args)
    {
        if (T* existing = T::instance())
            return *existing;
        T& made = T::create(std::forward<Args>(args)...);
        m_destroyers.push_back(&T::destroy);
        return made;
    }
    template <class T>
    T& install(std::unique_ptr<T> made)
    {
        if (T* existing = T::instance())
            return *existing;
        T& installed = T::install(std::move(made));
        m_destroyers.push_back(&T::destroy);
        return installed;
    }
    // Destroys what was made, newest first.
    void clear()
    {
        while (!m_destroyers.empty()) {
            void (*destroy)() = m_destroyers.back();
            m_destroyers.pop_back();
            destroy();
        }
    }

private:
    std::vector<void (*)()> m_destroyers;
};

class XKEngine final : public XKService<XKEngine>, public AGameFlowShell {
public:
    // Members empty, world active, preset 2 (1440 x 900), sun angle 0; every pointer
    // is filled by the start-up. The host is the application that runs the engine
    // (the game flow asks it to quit); null for an engine without one.
    explicit XKEngine(XKAppHost* host = nullptr);
    // Stops the loader thread first (it reads what the root holds and reports save
    // results to the game flow), then the entrance host and the game flow, then
    // releases the world side and the process-wide managers, newest first.
    ~XKEngine();
    XKEngine(const XKEngine&) = delete;
    XKEngine& operator=(const XKEngine&) = delete;

    // Start-up, once each, in this order, with the GL context current. Ends the
    // process with status 2 after a message box when no game texts load or the
    // "validate" shader does not compile and link.
    void initManagers();
    void initScene();

    // One update step (seconds): the game flow; while the world is active the world
    // manager and the camera controller; the audio manager always.
    void update(float dt);
    // Draws one frame into the default framebuffer; the main loop presents it.
    void renderFrame();
    // The parts of the world view, called by renderFrame.
    void renderWorld();
    // The world's own targets: the two 2048 x 2048 shadow maps, the two
    // window-sized colour targets of the map overlay and the post chain with its
    // programs and its scene and blur targets. Not made at start-up, where they were
    // most of its CPU time with a software driver (every texel is cleared, every
    // program compiled), but by the first frame that draws the world; nothing when
    // they exist.
    void createWorldTargets();
    void renderShadowPass();
    void renderPostEffects();
    // After the global window size has changed.
    void resize();

    // Clamps the preset to 1..4 and stores it with its render size; resizes at once
    // when asked.
    void setResolutionPreset(int32_t preset, bool resizeNow);
    int32_t getResolutionPreset() const { return m_resolutionPreset; }
    void setResolutionLow() { setResolutionPreset(1, false); }
    void setResolutionMedium() { setResolutionPreset(2, false); }
    void setResolutionHigh() { setResolutionPreset(3, false); }
    void setResolutionUltra() { setResolutionPreset(4, false); }

    // Wraps the angle once into -pi..pi and points the light along it.
    void setSunAngle(float angle) override;
    // From another thread (the loader's save read): the angle is set at the start of
    // the next update on the main thread.
    void queueSunAngle(float angle);
    // From the loader thread: the avatar (which the main thread moves and reads)
    // loads the effects of variant 1 or 2 at the start of the next update.
    void queueAvatarEffects(int32_t variant);
    float getSunAngle() const { return m_sunAngle; }

    // Post-effect parameters.
    void setHsvGrade(float hueAngle, float saturation, float value);
    void setHueBlend(const Color& color, float amount, float saturationScale, float valueScale);
    void setPostBlendAmount(float amount) override; // clamped to 0..1
    void resetPostParams() override;
    // The same, keeping the blend amount.
    void resetPostParamsKeepBlend();

    AGameFlow* getGameFlow() const { return m_gameFlow; }
    AWorldManager* getWorldManager() const { return m_worldManager; }
    bool isWorldActive() const override { return m_worldActive; }
    void setWorldActive(bool active) override { m_worldActive = active; }

    // The game flow's view of the root (AGameFlowShell).
    void setQuitFlag() override;
    void setSleepEachFrame(bool sleep) override;
    AAvatar* getAvatar() const override { return m_avatar.get(); }
    XKCameraController* getCameraController() const override { return m_cameraController.get(); }
    void presentWaitFrame(uint32_t color) override;
    // The message box, then the process ends with kExitAfterStartupMessage.
    [[noreturn]] void endWithMessage(const char* title, const char* text) override;

    // Members are declared in the order of the start-up, so that they are destroyed
    // in its reverse; the managers (m_services) go last.
    XKServiceList m_services;                             // the managers the start-up made
    XKAppHost* m_host = nullptr;                          // not owned
    XKBlitter m_blitter;
    AMustHaveObjects m_mustHaveObjects;                   // destroyed between the post chain and the blitter
    XKPostEffects m_postEffects;
    int32_t m_renderWidth = 0;
    int32_t m_renderHeight = 0;
    int32_t m_resolutionPreset = 0;                       // 1..4
    std::unique_ptr<XKRenderTarget> m_colorTargets[2];    // window-sized, alternated; made by createWorldTargets
    XKRenderTarget* m_colorTarget = nullptr;              // of m_colorTargets: the map overlay's target this frame
    AGameFlow* m_gameFlow = nullptr;                      // the AGameFlow service: made at the end of initManagers, destroyed by the root
    std::unique_ptr<XKCamera> m_camera;                   // the world camera
    std::unique_ptr<XKCameraController> m_cameraController; // follows the avatar
    std::unique_ptr<XKLight> m_light;                     // the sun
    float m_sunAngle = 0.0f;                              // radians, -pi..pi
    std::unique_ptr<XKShadowMapTarget> m_shadowTargets[2]; // alternated every world frame; made by createWorldTargets
    XKShadowMapTarget* m_shadowTarget = nullptr;          // of m_shadowTargets: the next shadow pass draws into it
    // Each layer program travels with its binder (see XKLayerProgram).
    XKLayerProgram<XKLayerBinder> m_programCharacter;     // "layer_mc_25d", world camera
    XKLayerProgram<XKLayerBinder> m_programStatic;        // "layer_tex25d", world camera
    XKLayerProgram<XKLayerBinder> m_programDepth;         // "layer_tex25d_depth", the light's camera
    XKLayerProgram<XKShadowedLayerBinder> m_programGround; // "layer_tex25d_shadow"
    XKLayerProgram<XKShadowedLayerBinder> m_programWater; // "layer_tex25d_water"
    std::unique_ptr<XKCamera> m_mapCamera;                // the map layer's
    XKLayerProgram<XKLayerBinder> m_programMap;           // "layer_map_25d"
    std::unique_ptr<XKCamera> m_guiCamera;                // orthographic, window size
    XKLayerProgram<XKLayerBinder> m_programGui;           // "layer_gui_25d"
    AWorldManager* m_worldManager = nullptr;              // a manager of m_services; stopped first
    XKRefPtr<AAvatar> m_avatar;                           // the root holds one reference
    bool m_hsvGradeOn = false;
    bool m_hueBlendOn = false;
    bool m_focusEffectsOn = false;
    float m_hsvHue = 0.0f;                                // radians
    float m_saturationScale = 1.0f;
    float m_valueScale = 1.0f;
    float m_postBlendAmount = 0.0f;                       // 0..1
    Color m_hueBlendColor = kColorWhite;
    float m_hueBlendAmount = 0.0f;
    bool m_worldActive = true;                            // set and cleared by the game states
    bool m_entranceHostInstalled = false;                 // the root made the AEntranceHost service
    std::atomic<bool> m_sunAnglePending{false};           // set by queueSunAngle, taken by update
    std::atomic<float> m_pendingSunAngle{0.0f};
    std::atomic<int32_t> m_pendingAvatarVariant{0};       // 0: none; set by queueAvatarEffects

private:
    void validateShaders();
    void createLayerShaders(XKCamera& lightCamera);
};

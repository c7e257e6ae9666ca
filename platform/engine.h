// The engine root: creates every process-wide manager at start-up in a fixed order,
// then the world side (cameras, light, shadow and colour targets, layer shaders, the
// world manager with its loader thread, the avatar), and drives each update step and
// each frame's render. One instance, reached through g_engine; main thread only.
// A plain record: its fields are read and set by the game states and objects.
#pragma once

#include "objects/must_have_objects.h"
#include "platform/color.h"
#include "render/blitter.h"
#include "render/post_effects.h"

#include <glm/vec4.hpp>

#include <cstdint>

class AAvatar;
class AGameFlow;
class AWorldManager;
class XKCamera;
class XKCameraController;
class XKLayerBinder;
class XKRenderTarget;
class XKShaderProgram;
class XKShadowMapTarget;
class XKShadowedLayerBinder;
struct XKLight;

// Start-up failures that leave nothing to run: the message box, then exit status 0.
constexpr const char* kDataMissingTitle = "Game data files missing!";
constexpr const char* kDataMissingText = "Game data files are missing, make sure game is installed correctly!";
constexpr const char* kNoOpenGlTitle = "OpenGL 3.3 not supported!";
constexpr const char* kNoOpenGlText =
    "Failed to validate OpenGL3.3 shaders, make sure the latest graphics drivers from vendor are installed!";
constexpr int kExitAfterStartupMessage = 0;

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

class XKEngine {
public:
    // Members empty, world active, preset 2 (1440 x 900), sun angle 0; every pointer
    // is filled by the start-up.
    XKEngine();
    XKEngine(const XKEngine&) = delete;
    XKEngine& operator=(const XKEngine&) = delete;

    // Start-up, once each, in this order, with the GL context current. Ends the
    // process with status 0 after a message box when no game texts load or the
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
    void setSunAngle(float angle);
    float getSunAngle() const { return m_sunAngle; }

    // Post-effect parameters.
    void setHsvGrade(float hueAngle, float saturation, float value);
    void setHueBlend(const Color& color, float amount, float saturationScale, float valueScale);
    void setPostBlendAmount(float amount); // clamped to 0..1
    void resetPostParams();
    // The same, keeping the blend amount.
    void resetPostParamsKeepBlend();

    AGameFlow* getGameFlow() const { return m_gameFlow; }
    AWorldManager* getWorldManager() const { return m_worldManager; }
    bool isWorldActive() const { return m_worldActive; }
    void setWorldActive(bool active) { m_worldActive = active; }

    AGameFlow* m_gameFlow = nullptr;                      // owned
    XKCamera* m_camera = nullptr;                         // the world camera
    XKCameraController* m_cameraController = nullptr;     // follows the avatar; owned
    XKCamera* m_guiCamera = nullptr;                      // orthographic, window size
    XKCamera* m_mapCamera = nullptr;                      // the map layer's
    XKBlitter m_blitter;
    XKShaderProgram* m_programStatic = nullptr;           // "layer_tex25d"
    XKShaderProgram* m_programDepth = nullptr;            // "layer_tex25d_depth"
    XKLayerBinder* m_binderStatic = nullptr;
    XKLayerBinder* m_binderDepth = nullptr;
    XKShaderProgram* m_programCharacter = nullptr;        // "layer_mc_25d"
    XKLayerBinder* m_binderCharacter = nullptr;
    XKShaderProgram* m_programGround = nullptr;           // "layer_tex25d_shadow"
    XKShadowedLayerBinder* m_binderGround = nullptr;
    XKShaderProgram* m_programWater = nullptr;            // "layer_tex25d_water"
    XKShadowedLayerBinder* m_binderWater = nullptr;
    XKShaderProgram* m_programMap = nullptr;              // "layer_map_25d"
    XKLayerBinder* m_binderMap = nullptr;
    XKShaderProgram* m_programGui = nullptr;              // "layer_gui_25d"
    XKLayerBinder* m_binderGui = nullptr;
    AAvatar* m_avatar = nullptr;                          // the root holds one reference
    AWorldManager* m_worldManager = nullptr;              // owned
    AMustHaveObjects m_mustHaveObjects;                   // destroyed between the post chain and the blitter
    XKShadowMapTarget* m_shadowTarget = nullptr;          // the next shadow pass draws into it
    XKShadowMapTarget* m_shadowTargets[2] = {nullptr, nullptr}; // alternated every world frame
    XKLight* m_light = nullptr;                           // the sun
    float m_sunAngle = 0.0f;                              // radians, -pi..pi
    XKPostEffects m_postEffects;
    int32_t m_renderWidth = 0;
    int32_t m_renderHeight = 0;
    int32_t m_resolutionPreset = 0;                       // 1..4
    XKRenderTarget* m_colorTarget = nullptr;              // the map overlay's target this frame
    XKRenderTarget* m_colorTargets[2] = {nullptr, nullptr}; // window-sized, alternated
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

private:
    void validateShaders();
    void createLayerShaders(XKCamera& lightCamera);
};

// The one engine root, or null before createEngine and after destroyEngine.
extern XKEngine* g_engine;

// Creates the engine root when none exists.
void createEngine();
// Frees what the engine made (world manager, avatar, game flow, cameras, light,
// targets, layer binders), then the record: its post chain, must-have objects and
// blitter in that order; clears the global. The process-wide managers live on.
void destroyEngine();

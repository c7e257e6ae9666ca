// Start-up, update and frame of the engine root (see engine.h).
#include "app/engine.h"
#include "app/engine_hosts.h"

#include "core/clock.h"
#include "core/job_pool.h"
#include "core/log.h"
#include "core/noise.h"
#include "core/random.h"
#include "core/window_size.h"
#include "creatures/rhetor_text_database.h"
#include "gameflow/audio_mgr.h"
#include "gameflow/game_flow.h"
#include "gameflow/language_texts.h"
#include "objects/action_cmd_registry.h"
#include "objects/avatar.h"
#include "objects/entrance.h"
#include "objects/entrance_host.h"
#include "objects/object_desc_manager.h"
#include "patterns/pattern_mgr.h"
#include "platform/analytics.h"
#include "platform/app_host.h"
#include "platform/input_state.h"
#include "platform/message_box.h"
#include "render/camera.h"
#include "render/gl_state.h"
#include "render/gl_utils.h"
#include "render/image_layer.h"
#include "render/light.h"
#include "render/mesh_renderer.h"
#include "render/render_target.h"
#include "render/resource_mgr.h"
#include "render/shader_binder.h"
#include "render/shader_program.h"
#include "render/shadow_mgr.h"
#include "render/sprite_batch.h"
#include "render/texture.h"
#include "render/typeface.h"
#include "segment/camera_controller.h"
#include "segment/object_pool_cache.h"
#include "segment/world_segment.h"
#include "streaming/game_settings.h"
#include "streaming/loader_thread.h"
#include "streaming/save_slot_manager.h"
#include "streaming/serializer_registry.h"
#include "streaming/world_manager.h"
#include "worldgen/world_map.h"
#include "worldgen/world_zone.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// The six image layers, their numbers fixed: images and sprites name them.
struct LayerDefinition {
    const char* name;
    int32_t index;
};
constexpr LayerDefinition kLayers[] = {
    {"main_char", 1}, {"static", 2}, {"ground", 3}, {"water", 4}, {"map", 5}, {"gui", 6},
};

// Vertex capacities handed to each layer's settings in createLayerShaders; the three world layers
// share the first one.
constexpr int32_t kWorldLayerVertices = 104857; // vertices of the main_char, static and ground layers
constexpr int32_t kWaterLayerVertices = 52428;
constexpr int32_t kMapLayerVertices = 8192;
constexpr int32_t kGuiLayerVertices = 1024;

// Presets 1 to 4 index this table, and out-of-range presets are clamped, so preset 0 gives
// 1280x720 and preset 9 gives 2880x1620.
constexpr XKResolution kResolutionPresets[] = {{1280, 720}, {1440, 900}, {1920, 1080}, {2880, 1620}};

// Ends start-up for good: the message box, then the process, with kExitAfterStartupMessage.
[[noreturn]] void exitAfterStartupMessage(const char* title, const char* text)
{
    showErrorMessageBox(title, text, kExitAfterStartupMessage);
    std::exit(kExitAfterStartupMessage);
}

// A scene exists only when the manager has both a current zone and a current segment. renderWorld
// dereferences the zone only after this check passes.
bool hasCurrentScene(const AWorldManager* world)
{
    return world != nullptr && world->getCurrentZone() != nullptr && world->getCurrentSegment() != nullptr;
}

// NaN becomes silence and every other value is clamped to 0..1, so a stored 1.5 plays at 1.0 and
// -0.2 plays at 0.
float clampVolume(float volume)
{
    return std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
}

// The entrances' view of the game: leaving through one is the game flow's room exit,
// and the camera keeps its view near the entrance the avatar stands in.
class XKEngineEntranceHost final : public AEntranceHost {
public:
    // The engine is held by reference. The engine's destructor destroys this host when the engine
    // installed it.
    explicit XKEngineEntranceHost(XKEngine& engine) : m_engine(engine) {}

    void onRoomExit(AEntrance& entrance) override
    {
        if (AGameFlow* flow = m_engine.getGameFlow())
            flow->onRoomExit(&entrance);
    }
    // The focus calls do nothing while no camera controller exists.
    void setFocusArea(const AEntrance& entrance) override
    {
        if (XKCameraController* camera = m_engine.getCameraController())
            camera->setFocusArea(&entrance);
    }
    void clearFocusArea(const AEntrance& entrance) override
    {
        if (XKCameraController* camera = m_engine.getCameraController())
            camera->clearFocusArea(&entrance);
    }

private:
    XKEngine& m_engine;
};

} // namespace

XKResolution resolutionForPreset(int32_t preset)
{
    return kResolutionPresets[std::clamp(preset, 1, 4) - 1];
}

// Grows the view rectangle toward the sun by kShadowStretch. A positive cosine moves z out and a
// negative one moves x down; the sine does the same for w and y, so the rectangle never shrinks.
// Example: at 3π/4 the cosine is about -0.71 and the sine about 0.71, so x drops and w grows by
// 0.71·kShadowStretch each.
glm::vec4 computeShadowRect(const glm::vec4& viewRect, float sunAngle)
{
    glm::vec4 rect = viewRect;
    const float dx = kShadowStretch * std::cos(sunAngle);
    const float dy = kShadowStretch * std::sin(sunAngle);
    if (dx >= 0.0f)
        rect.z += dx;
    else
        rect.x += dx;
    if (dy >= 0.0f)
        rect.w += dy;
    else
        rect.y += dy;
    return rect;
}

XKEngine::XKEngine(XKAppHost* host)
    : m_host(host)
{
    // No resize happens here, because resize uses the camera controller, which only initScene
    // makes.
    setResolutionPreset(kDefaultResolutionPreset, false);
}

XKEngine::~XKEngine()
{
    // The loader thread reads what the root holds and hands save results to the
    // game flow: it stops before anything goes.
    if (m_worldManager != nullptr) {
        AWorldManager::destroy();
        m_worldManager = nullptr;
    }
    // The engine hosts and the audio's links to the avatar and the game flow go before the game
    // flow itself is destroyed.
    EngineHosts::remove();
    if (XKAudioMgr* audio = XKAudioMgr::instance())
        audio->attach(nullptr, nullptr);
    // Only a host that this engine installed is destroyed; one installed elsewhere stays.
    if (m_entranceHostInstalled) {
        AEntranceHost::destroy();
        m_entranceHostInstalled = false;
    }
    if (m_gameFlow != nullptr) {
        AGameFlow::destroy();
        m_gameFlow = nullptr;
    }
    // The members follow in the reverse order of the start-up, the managers last.
}

// [SECTION] Start-up

void XKEngine::initManagers()
{
    // The timer, the random seed and the noise tables are set up before any manager is made.
    initTimer();
    seedRandom(makeRandomSeed());
    initNoiseTables();
    XKJobPool& pool = m_services.create<XKJobPool>();
    // Workers start only when the pool reports none.
    if (pool.getWorkerCount() == 0)
        pool.startWorkers();
    enableBackFaceCulling();
    enableAlphaBlend();

    // The game texts are the data-file check: without them nothing else is installed.
    const ALanguageTexts& texts = m_services.create<ALanguageTexts>();
    // exitAfterStartupMessage does not return, so everything below runs only with loaded texts.
    if (!texts.isLoaded())
        exitAfterStartupMessage(kDataMissingTitle, kDataMissingText);

    // An analytics client installed beforehand is kept; the game client is installed only when
    // none exists.
    if (XKAnalytics::instance() == nullptr)
        m_services.install(XKAnalytics::makeGameClient());
    m_services.create<XKInputState>();
    openGameControllers();
    XKResourceMgr& resources = m_services.create<XKResourceMgr>();
    // validateShaders fetches the resource manager made just above.
    validateShaders();
    initFreeType();
    m_services.create<XKShadowMgr>();
    m_services.create<XKMeshRenderer>();
    m_services.create<AActionCmdRegistry>();
    m_services.create<AObjectDescManager>();
    m_services.create<AObjectPoolCache>();
    m_services.create<APatternMgr>();
    m_services.create<ASerializerRegistry>();
    XKAudioMgr& audio = m_services.create<XKAudioMgr>();
    resources.getSpriteBatch().init(kSpriteQuadCapacity);
    // A resource manager made before the engine may have its layers defined already.
    for (const LayerDefinition& layer : kLayers) {
        // A layer is defined only when its name is missing or maps to a different index.
        if (resources.findLayerIndex(layer.name) != layer.index)
            resources.defineLayer(layer.name, layer.index);
    }
    m_blitter.loadShaders();

    const ASaveSlotManager* saveSlots = ASaveSlotManager::instance();
    const AGameSettings settings = saveSlots != nullptr ? saveSlots->settings() : AGameSettings{};
    // The graphics-quality setting serves as the resolution preset and is clamped to 1..4. Passing
    // false skips the resize, because no camera controller exists yet.
    setResolutionPreset(settings.m_graphicsQuality, false);
    resetPostParams();
    // The post chain (its nine programs and its targets) and the colour targets of
    // the map overlay come with the world's first frame (createWorldTargets).
    audio.setMusicVolume(clampVolume(settings.m_musicVolume));
    audio.setSfxVolume(clampVolume(settings.m_sfxVolume));

    // The game flow is made once, and its states are set up before initScene starts it.
    if (m_gameFlow == nullptr) {
        m_gameFlow = &AGameFlow::create(this);
        m_gameFlow->setupStates();
    }
}

void XKEngine::validateShaders()
{
    XKResourceMgr* resources = XKResourceMgr::instance();
    // A program named "validate" is built as the driver check and, on success, released at once.
    // The resource manager must exist before this call.
    XKShaderProgram* program = resources->getShaderProgram("validate", "validate", nullptr);
    if (program == nullptr) {
        logError("Failed to validate OpenGL3.3 shaders, make sure latest graphics drivers are installed.\n");
        logError("Crash and burn.\n");
        exitAfterStartupMessage(kNoOpenGlTitle, kNoOpenGlText);
    }
    resources->releaseShaderProgram(program);
}

void XKEngine::initScene()
{
    // The camera controller drives the scene camera and begins with no segment, no focus area and
    // a reset view.
    m_camera = std::make_unique<XKCamera>();
    m_cameraController = std::make_unique<XKCameraController>();
    m_cameraController->attachCamera(m_camera.get());
    m_cameraController->setSegment(nullptr);
    m_cameraController->clearFocusArea(m_cameraController->getFocus());
    m_cameraController->reset();

    m_light = std::make_unique<XKLight>();
    m_light->position = glm::vec3(0.0f, 0.0f, 0.0f);
    m_light->direction = glm::vec3(0.0f, 0.0f, 1.0f);
    m_light->ambient = glm::vec3(kSunAmbient);
    m_light->diffuse = glm::vec3(kSunDiffuse);
    // The sun starts in the middle of a random quarter. Quarter 0 gives π/4 and quarter 1 gives
    // 3π/4; quarter 2 gives 5π/4, which setSunAngle wraps to -3π/4, and quarter 3 gives -π/4 after
    // the wrap.
    const uint32_t quarter = randomUInt32() % 4;
    setSunAngle(static_cast<float>(quarter) * (kPi / 2.0f) + kPi / 4.0f);
    // The shadow-map targets come with the world's first frame (createWorldTargets).

    XKShadowMapRenderer* shadowRenderer = XKShadowMgr::instance()->createRenderer(m_camera.get(), m_light.get());
    XKMeshRenderer::instance()->loadShader(m_camera.get(), m_light.get());
    createLayerShaders(shadowRenderer->getLightCamera());
    XKResourceMgr::instance()->uploadLayers();
    shadowRenderer->prepare();

    APatternMgr::instance()->loadAll();
    m_services.create<ARhetorTextDatabase>();
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        logError("OpenGL Error: %d\n", static_cast<int>(error));

    m_worldManager = &AWorldManager::create();
    // Save results cross from the loader thread; the flow only queues them there.
    m_worldManager->setSaveResultHook([](const ASaveResult& result) {
        if (AGameFlow* flow = AGameFlow::instance())
            flow->onSaveGameResult(result);
    });
    // The entrance host is installed only when none exists, and m_entranceHostInstalled tells the
    // destructor whether to remove it.
    if (AEntranceHost::instance() == nullptr) {
        AEntranceHost::install(std::make_unique<XKEngineEntranceHost>(*this));
        m_entranceHostInstalled = true;
    }
    // The avatar is set up before the engine hosts are installed and before audio is attached to
    // it and to the game flow. The game flow starts last.
    m_avatar.reset(new AAvatar());
    m_avatar->setup();
    EngineHosts::install(*this);
    m_worldManager->postLoadDuringIntro();
    XKAudioMgr::instance()->attach(m_avatar.get(), m_gameFlow);
    m_gameFlow->start();
}

void XKEngine::createLayerShaders(XKCamera& lightCamera)
{
    XKResourceMgr* resources = XKResourceMgr::instance();
    // A layer's settings: its program and vertex store, its placeholder atlas size,
    // alpha blending, packed on the GL thread only, textures reused at equal size.
    const auto setUpLayer = [resources](int32_t index, XKShaderProgram* program, int32_t vertices, int32_t width,
                                int32_t height) {
        // Layers that kLayers did not define are skipped without error.
        if (resources->getLayer(index) == nullptr)
            return;
        XKImageLayerSettings settings;
        settings.program = program;
        settings.vertexCapacity = vertices;
        settings.initialWidth = width;
        settings.initialHeight = height;
        settings.srcBlend = GL_SRC_ALPHA;
        settings.dstBlend = GL_ONE_MINUS_SRC_ALPHA;
        settings.blendEnabled = true;
        settings.uploadOffThread = false;
        settings.exactSize = true;
        resources->setLayerSettings(index, settings);
    };
    XKCamera* camera = m_camera.get();
    // The character, static, map and GUI programs bind their view cameras, and the depth program
    // binds the light camera. Ground and water also take the light camera for their shadow
    // lookups, and water adds its own z offset.
    m_programCharacter.load("layer_mc_25d", std::make_unique<XKLayerBinder>(camera));
    setUpLayer(kLayerMainChar, m_programCharacter.program(), kWorldLayerVertices, 0, 0);

    m_programStatic.load("layer_tex25d", std::make_unique<XKLayerBinder>(camera));
    m_programDepth.load("layer_tex25d_depth", std::make_unique<XKLayerBinder>(&lightCamera));
    setUpLayer(kLayerStatic, m_programStatic.program(), kWorldLayerVertices, 0, 0);

    m_programGround.load("layer_tex25d_shadow", std::make_unique<XKShadowedLayerBinder>(camera, &lightCamera, 0.0f));
    setUpLayer(kLayerGround, m_programGround.program(), kWorldLayerVertices, 0, 0);

    m_programWater.load("layer_tex25d_water",
        std::make_unique<XKShadowedLayerBinder>(camera, &lightCamera, kWaterShadowZOffset));
    // Water, map and GUI start with a fixed atlas size, while the world layers start at 0x0.
    setUpLayer(kLayerWater, m_programWater.program(), kWaterLayerVertices, 512, 512);

    m_mapCamera = std::make_unique<XKCamera>();
    // The world map draws through its own camera, which is registered with AWorldMap before the
    // map program binds it.
    AWorldMap::setMapCamera(m_mapCamera.get());
    m_programMap.load("layer_map_25d", std::make_unique<XKLayerBinder>(m_mapCamera.get()));
    setUpLayer(kLayerMap, m_programMap.program(), kMapLayerVertices, 512, 256);

    m_guiCamera = std::make_unique<XKCamera>();
    // The GUI camera is orthographic over the window's pixel size, and resize sets it again.
    m_guiCamera->setOrthographic(static_cast<float>(g_windowWidth), static_cast<float>(g_windowHeight));
    m_programGui.load("layer_gui_25d", std::make_unique<XKLayerBinder>(m_guiCamera.get()));
    setUpLayer(kLayerGui, m_programGui.program(), kGuiLayerVertices, 1024, 1024);
}

// [SECTION] Update

void XKEngine::update(float dt)
{
    // The pending angle is written before the flag is released, so once this exchange takes the
    // flag the angle is visible. Each queued angle applies once, and a newer angle queued before
    // this update replaces an older one.
    if (m_sunAnglePending.exchange(false, std::memory_order_acquire))
        setSunAngle(m_pendingSunAngle.load(std::memory_order_relaxed));
    // Variant 0 means nothing is pending. The exchange clears the value, so effects load once for
    // each queued variant.
    if (const int32_t variant = m_pendingAvatarVariant.exchange(0, std::memory_order_acq_rel); variant != 0) {
        if (m_avatar.get() != nullptr)
            m_avatar->loadEffects(variant);
    }
    // The game flow updates first. The world manager and the camera are skipped while
    // m_worldActive is false, and audio updates either way.
    m_gameFlow->update(dt);
    // The loader's GPU sync is answered on this thread, which owns the context.
    if (m_worldManager != nullptr)
        m_worldManager->serviceGpuSync();
    if (m_worldActive) {
        if (m_worldManager != nullptr) {
            const bool mapShown = m_gameFlow->isWorldMapShown();
            m_worldManager->update(dt, mapShown);
            // The open map blurs the world behind it by its own backdrop amount.
            AWorldZone* zone = m_worldManager->getCurrentZone();
            if (mapShown && zone != nullptr && zone->m_worldMap != nullptr)
                setPostBlendAmount(zone->m_worldMap->getBackdropAmount());
        }
        m_cameraController->update(dt);
    }
    if (XKAudioMgr* audio = XKAudioMgr::instance())
        audio->update(dt);
}

// [SECTION] Frame

void XKEngine::renderFrame()
{
    // Texture deletions deferred since the last frame are flushed before anything draws.
    flushDeferredTextureDeletions();
    // World frames run the scene, the post chain and the tutorial; other frames draw the game
    // flow's screens straight to the window. Overlays follow in both cases.
    if (m_gameFlow->isWorldDrawn()) {
        renderWorld();
        m_focusEffectsOn = true;
        renderPostEffects();
        m_gameFlow->drawTutorial();
        AWorldZone* zone = m_worldManager != nullptr ? m_worldManager->getCurrentZone() : nullptr;
        // The map is drawn into the current colour target and blended over the screen with alpha =
        // min(kMapOverlayFadeRate·openTime, 1)·kMapOverlayMaxAlpha. The alpha fades in linearly
        // and holds at the maximum once rate·openTime reaches 1.
        if (m_gameFlow->isWorldMapShown() && zone != nullptr && zone->m_worldMap != nullptr) {
            AWorldMap* map = zone->m_worldMap;
            m_colorTarget->bind();
            clearColor(kMapClearColor);
            disableDepthTest();
            map->render();
            bindDefaultFramebuffer();
            const float alpha = std::min(kMapOverlayFadeRate * map->m_openTime, 1.0f) * kMapOverlayMaxAlpha;
            m_postEffects.blendTargetOverScreen(m_colorTarget->getColorTexture(), m_colorTarget->getWidth(),
                m_colorTarget->getHeight(), alpha);
            // The two colour targets alternate on each frame that draws the map.
            m_colorTarget = m_colorTarget == m_colorTargets[0].get() ? m_colorTargets[1].get() : m_colorTargets[0].get();
        }
    } else {
        bindDefaultFramebuffer();
        m_gameFlow->drawScreens();
    }
    m_gameFlow->drawOverlays();
    disableDepthTest();
}

void XKEngine::createWorldTargets()
{
    // Each group is made once, on the first world frame: the post chain at the preset's render
    // size and the colour targets at the window's size. The first target of each pair starts as
    // current.
    if (!m_postEffects.hasTargets()) {
        const XKRenderSize postSize = computeRenderSize(m_resolutionPreset, g_windowWidth, g_windowHeight);
        m_postEffects.loadShaders(postSize.width, postSize.height);
        m_postEffects.prepareTargets();
    }
    if (m_shadowTargets[0] == nullptr) {
        for (std::unique_ptr<XKShadowMapTarget>& target : m_shadowTargets) {
            target = std::make_unique<XKShadowMapTarget>();
            target->create();
        }
        m_shadowTarget = m_shadowTargets[0].get();
    }
    if (m_colorTargets[0] == nullptr) {
        for (std::unique_ptr<XKRenderTarget>& target : m_colorTargets) {
            target = std::make_unique<XKRenderTarget>();
            target->create(g_windowWidth, g_windowHeight, false, false);
        }
        m_colorTarget = m_colorTargets[0].get();
    }
}

void XKEngine::renderWorld()
{
    createWorldTargets();
    // The view rectangle, the eye terms and the shadow rectangle are computed once and shared by
    // every pass below.
    const glm::vec4 viewRect = m_cameraController->getViewRect();
    const XKCameraEyeTerms eyeTerms{m_cameraController->getEye(), m_cameraController->getTanHalfFovAspect(),
        m_cameraController->getTanHalfFov()};
    const glm::vec4 shadowRect = computeShadowRect(viewRect, m_sunAngle);

    // Every world pass needs the current scene, the shadow fit its ground heights: a
    // world state entered without one shows the cleared scene through the post chain.
    XKShadowMapRenderer* shadowRenderer = XKShadowMgr::instance()->getRenderer();
    shadowRenderer->setViewRect(viewRect);
    // The shadow renderer's pass needs only a segment. Its height range is the segment's ground
    // heights, with kShadowFitHeadroom added on top.
    if (AWorldSegment* segment = m_worldManager != nullptr ? m_worldManager->getCurrentSegment() : nullptr)
        shadowRenderer->renderShadowPass(*m_camera, segment->m_lowestGroundHeight,
            segment->m_highestGroundHeight + kShadowFitHeadroom);
    // Preparing the segment and setting the map's visible rectangle both need a zone and a
    // segment.
    if (hasCurrentScene(m_worldManager)) {
        AWorldSegment* segment = m_worldManager->getCurrentSegment();
        segment->prepareRender(viewRect, shadowRect, eyeTerms, &shadowRenderer->getLightFrustum());
        if (AWorldMap* map = m_worldManager->getCurrentZone()->m_worldMap) {
            map->setVisibleRect(viewRect);
        }
    }

    // This frame's shadow map is drawn into m_shadowTarget before the scene, whose ground and
    // water programs sample its depth texture below.
    renderShadowPass();

    m_postEffects.bindCurrent();
    clearColorDepth(kSceneClearColor);
    m_programGround.binder()->setShadowTexture(m_shadowTarget->getDepthTexture());
    m_programWater.binder()->setShadowTexture(m_shadowTarget->getDepthTexture());
    // Ground, first-pass objects and the remaining objects render in that order, and each call
    // checks for the scene again.
    if (hasCurrentScene(m_worldManager))
        m_worldManager->getCurrentSegment()->renderGround();
    if (hasCurrentScene(m_worldManager))
        m_worldManager->getCurrentSegment()->renderFirstPassObjects();
    if (hasCurrentScene(m_worldManager))
        m_worldManager->getCurrentSegment()->renderObjects();

    disableDepthTest();
    bindDefaultFramebuffer();
    m_postEffects.finishScene();
    // The shadow targets alternate on each world frame, so the next frame draws into the other
    // one.
    m_shadowTarget = m_shadowTarget == m_shadowTargets[0].get() ? m_shadowTargets[1].get() : m_shadowTargets[0].get();
}

void XKEngine::renderShadowPass()
{
    m_shadowTarget->bind();
    clearDepth();
    enablePolygonOffset();
    setDepthTestLess();
    {
        const XKShadowSpritePass sprites(*XKResourceMgr::instance(), m_programDepth.program(),
            {m_programCharacter.program(), m_programStatic.program(), m_programGround.program()});
        if (hasCurrentScene(m_worldManager))
            m_worldManager->getCurrentSegment()->renderShadows();
        XKShadowMapTarget::unbind();
    }
    disablePolygonOffset();
}

void XKEngine::renderPostEffects()
{
    disableDepthTest();
    // The HSV grade and the hue blend run only while turned on. setHsvGrade and setHueBlend turn
    // them on, and resetPostParamsKeepBlend turns them off.
    if (m_hsvGradeOn)
        m_postEffects.applyHsv(m_hsvHue, m_saturationScale, m_valueScale);
    if (m_hueBlendOn)
        m_postEffects.applyHueBlendSwapped(m_hueBlendColor.packed(), m_hueBlendAmount, m_saturationScale,
            m_valueScale);
    if (m_focusEffectsOn) {
        const AWorldSegment* segment = m_worldManager != nullptr ? m_worldManager->getCurrentSegment() : nullptr;
        // Sub-scenes and "vis" scenes are blurred, unless the level asks for the depth of field.
        const uint32_t flags = segment != nullptr ? segment->m_flags : 0u;
        // Example: a sub-scene without the Fdr flag is blurred and, when the blend amount is above
        // 0, blended with the blur. A sub-scene with Fdr, or a plain scene, gets depth of field
        // instead.
        if ((flags & (kSceneFlagSub | kSceneFlagVis)) != 0 && (flags & kSceneFlagFdr) == 0) {
            m_postEffects.blur();
            if (m_postBlendAmount > 0.0f)
                m_postEffects.blendBlurred(m_postBlendAmount);
        } else {
            const float distance = m_cameraController->getDistance();
            // The near plane is at least 1, so when the camera is closer than kFocusNearMargin + 1
            // the near plane is set to 1. The far plane is the distance plus the controller's
            // depth range.
            const float nearPlane = std::max(distance - kFocusNearMargin, 1.0f);
            const float farPlane = distance + m_cameraController->getDepthRange();
            m_postEffects.drawDepthOfField();
            m_postEffects.combineDepth(nearPlane, farPlane, distance, m_postBlendAmount);
        }
    }
    bindDefaultFramebuffer();
    m_postEffects.present();
}

void XKEngine::resize()
{
    // The projection, the blitter, the GUI camera and the post chain follow the new window size
    // before the game flow is told of it.
    m_cameraController->updateProjection();
    m_blitter.updateProjection();
    m_guiCamera->setOrthographic(static_cast<float>(g_windowWidth), static_cast<float>(g_windowHeight));
    const XKRenderSize postSize = computeRenderSize(m_resolutionPreset, g_windowWidth, g_windowHeight);
    m_postEffects.resize(postSize.width, postSize.height);
    // Colour targets not made yet are made at the window's size when they are.
    if (m_colorTargets[0] != nullptr
        && (m_colorTargets[0]->getWidth() != g_windowWidth || m_colorTargets[0]->getHeight() != g_windowHeight)) {
        for (const std::unique_ptr<XKRenderTarget>& target : m_colorTargets) {
            target->destroy();
            target->create(g_windowWidth, g_windowHeight, false, false);
        }
    }
    m_gameFlow->onWindowResized();
}

// [SECTION] Parameters

void XKEngine::setResolutionPreset(int32_t preset, bool resizeNow)
{
    // Out-of-range presets are clamped, so 0 becomes 1 and 7 becomes 4. The render size comes from
    // the preset table.
    m_resolutionPreset = std::clamp(preset, 1, 4);
    const XKResolution size = resolutionForPreset(m_resolutionPreset);
    m_renderWidth = size.width;
    m_renderHeight = size.height;
    if (resizeNow)
        resize();
}

void XKEngine::queueSunAngle(float angle)
{
    // The angle is stored before the flag, and this release store pairs with the acquire exchange
    // in update.
    m_pendingSunAngle.store(angle, std::memory_order_relaxed);
    m_sunAnglePending.store(true, std::memory_order_release);
}

void XKEngine::queueAvatarEffects(int32_t variant)
{
    // A later call before update replaces an earlier variant, and 0 queues nothing.
    m_pendingAvatarVariant.store(variant, std::memory_order_release);
}

void XKEngine::setSunAngle(float angle)
{
    // A single wrapping step brings the angle into -π..π: 5π/4 becomes -3π/4 and -5π/4 becomes
    // 3π/4. The light follows only when it exists.
    if (angle > kPi)
        angle -= kTwoPi;
    else if (!(angle >= -kPi))
        angle += kTwoPi;
    m_sunAngle = angle;
    if (m_light != nullptr)
        m_light->setSunAngle(angle);
}

void XKEngine::setHsvGrade(float hueAngle, float saturation, float value)
{
    m_hsvHue = hueAngle;
    m_saturationScale = saturation;
    m_valueScale = value;
    m_hsvGradeOn = true;
}

// setHsvGrade and setHueBlend share the saturation and value scales, so both effects use the
// scales from whichever call came last.
void XKEngine::setHueBlend(const Color& color, float amount, float saturationScale, float valueScale)
{
    m_hueBlendOn = true;
    m_hueBlendColor = color;
    m_hueBlendAmount = amount;
    m_saturationScale = saturationScale;
    m_valueScale = valueScale;
}

void XKEngine::setPostBlendAmount(float amount)
{
    // NaN becomes 0, and every other value is clamped to 0..1.
    m_postBlendAmount = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f);
}

void XKEngine::resetPostParamsKeepBlend()
{
    // Restores neutral grading: no HSV grade or hue blend, scales of 1, and white at amount 0.
    // m_postBlendAmount is left unchanged.
    m_hsvGradeOn = false;
    m_hueBlendOn = false;
    m_hsvHue = 0.0f;
    m_saturationScale = 1.0f;
    m_valueScale = 1.0f;
    m_hueBlendColor = kColorWhite;
    m_hueBlendAmount = 0.0f;
}

void XKEngine::resetPostParams()
{
    resetPostParamsKeepBlend();
    m_postBlendAmount = 0.0f;
}

// [SECTION] The game flow's shell

void XKEngine::setQuitFlag()
{
    // These shell calls do nothing without a host.
    if (m_host != nullptr)
        m_host->requestQuit();
}

void XKEngine::setSleepEachFrame(bool sleep)
{
    if (m_host != nullptr)
        m_host->setSleepEachFrame(sleep);
}

void XKEngine::endWithMessage(const char* title, const char* text)
{
    // This does not return; the process exits after the message box.
    exitAfterStartupMessage(title, text);
}

void XKEngine::presentWaitFrame(uint32_t color)
{
    // A wait frame clears and swaps the window, then pumps events through the host. In the
    // application, that pump handles only window changes and defers quits.
    bindDefaultFramebuffer();
    clearColor(color);
    if (m_host != nullptr) {
        m_host->swapWindow();
        m_host->pumpEvents();
    }
}

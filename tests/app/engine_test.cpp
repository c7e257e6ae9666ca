// The engine root: its parameters without GL (presets, sun angle, shadow rectangle,
// post-effect settings), then under a real display the whole start-up through the
// application with every manager in place, the frames it draws, the update order
// with recording stand-ins, resizing, and the two start-up failures that end the
// process with a failure status.
#include "app/engine.h"

#include "app/application.h"
#include "app/process_entry.h"
#include "core/job_pool.h"
#include "core/log.h"
#include "core/window_size.h"
#include "creatures/rhetor_text_database.h"
#include "gameflow/audio_mgr.h"
#include "gameflow/game_flow.h"
#include "gameflow/language_texts.h"
#include "gameflow/silent_audio_backend.h"
#include "objects/action_cmd_registry.h"
#include "objects/avatar.h"
#include "objects/entrance.h"
#include "objects/entrance_host.h"
#include "objects/object_desc_manager.h"
#include "patterns/pattern_mgr.h"
#include "platform/analytics.h"
#include "platform/input_state.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "render/camera.h"
#include "render/gl_state.h"
#include "render/image_layer.h"
#include "render/light.h"
#include "render/mesh_renderer.h"
#include "render/render_target.h"
#include "render/resource_mgr.h"
#include "render/shader_binder.h"
#include "render/shadow_mgr.h"
#include "render/sprite_batch.h"
#include "render/vertex_buffer.h"
#include "scenery/scene_effects.h"
#include "segment/camera_controller.h"
#include "segment/object_pool_cache.h"
#include "segment/world_segment.h"
#include "streaming/game_settings.h"
#include "streaming/save_slot_manager.h"
#include "streaming/serializer_registry.h"
#include "streaming/world_manager.h"
#include "support/gl_driver_pin.h"
#include "worldgen/world_map.h"
#include "worldgen/world_zone.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr float kPi = 3.14159265f;
constexpr int32_t kStartupGraphicsQuality = 3; // the settings' preset the engine starts with

// The application with the engine started, for one test: the save slots, the
// window and every manager the engine made are gone again when it ends.
class EngineStartup : public testing::Test {
protected:
    void SetUp() override
    {
        // The engine's audio manager records what it is asked instead of opening a
        // sound device: a test machine may have none.
        setAudioBackendMaker([] { return std::unique_ptr<XKAudioBackend>(std::make_unique<XKSilentAudioBackend>()); });
        std::remove(kErrorLogFileName);
        AGameSettings& settings = m_saveSlots->settings();
        settings.m_fullscreen = 0;
        // Start-up applies the settings: a preset other than the default, and volumes
        // that must reach the audio manager clamped to 0..1.
        settings.m_graphicsQuality = kStartupGraphicsQuality;
        settings.m_musicVolume = 1.5f;
        settings.m_sfxVolume = 0.25f;
        m_app = &XKApplication::create();
        m_app->start();
        pinLoadedGLDrivers();
        ASSERT_TRUE(m_app->hasStarted()) << "no window: is there a display?";
        ASSERT_NE(XKEngine::instance(), nullptr);
    }
    void TearDown() override
    {
        XKApplication::destroy();
        setAudioBackendMaker(nullptr);
    }

    XKServiceScope<ASaveSlotManager> m_saveSlots;
    XKApplication* m_app = nullptr;
};

// The pixel at the centre of the back buffer after a frame, RGBA bytes.
std::vector<int> centrePixel()
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    uint8_t pixel[4] = {};
    glReadPixels(g_windowWidth / 2, g_windowHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

void expectPixelNear(const std::vector<int>& pixel, int r, int g, int b, const std::string& label)
{
    EXPECT_NEAR(pixel[0], r, 2) << label;
    EXPECT_NEAR(pixel[1], g, 2) << label;
    EXPECT_NEAR(pixel[2], b, 2) << label;
}

XKSilentAudioBackend* silentAudio()
{
    XKAudioMgr* audio = XKAudioMgr::instance();
    auto* backend = audio != nullptr ? dynamic_cast<XKSilentAudioBackend*>(audio->backend()) : nullptr;
    if (backend != nullptr)
        backend->setRecording(true);
    return backend;
}

int countAudioUpdates()
{
    int count = 0;
    for (const std::string& call : silentAudio()->calls())
        count += call == "update";
    return count;
}

// A camera controller that notes, at the moment the engine updates it, what the
// steps before it have done.
class RecordingCameraController : public XKCameraController {
public:
    void update(float dt) override
    {
        XKCameraController::update(dt);
        if (onUpdate)
            onUpdate();
    }
    std::function<void()> onUpdate;
};

// A working folder whose data folder links every real data folder but the one
// named, which the test fills itself; the process runs there.
fs::path makeDataWithout(const std::string& replaced)
{
    const fs::path real = fs::canonical("data");
    const fs::path folder = fs::current_path() / ("without_" + replaced);
    fs::remove_all(folder);
    fs::create_directories(folder / "data");
    for (const auto& entry : fs::directory_iterator(real)) {
        if (entry.path().filename() != replaced)
            fs::create_directory_symlink(entry.path(), folder / "data" / entry.path().filename());
    }
    fs::create_directories(folder / "data" / replaced);
    return folder;
}

// Runs the game's main function in a child process in the folder, with message
// boxes logged; its exit status, or -1 when it did not end by itself in 60 s.
int runGameIn(const fs::path& folder)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        fs::current_path(folder);
        setenv(kNoMessageBoxesVariable, "1", 1);
        _exit(veldruneMain());
    }
    for (int tries = 0; tries < 1200; ++tries) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
}

} // namespace

// [SECTION] Parameters (no GL)

TEST(Engine, constructionDefaults)
{
    XKEngine engine;
    EXPECT_EQ(engine.m_gameFlow, nullptr);
    EXPECT_TRUE(engine.m_worldActive);
    EXPECT_EQ(engine.m_postBlendAmount, 0.0f);
    EXPECT_EQ(engine.getResolutionPreset(), 2);
    EXPECT_EQ(engine.m_renderWidth, 1440);
    EXPECT_EQ(engine.m_renderHeight, 900);
    EXPECT_EQ(engine.m_sunAngle, 0.0f);
}

TEST(Engine, resolutionPresetsAreClamped)
{
    struct Case {
        int32_t preset;
        int32_t stored;
        int32_t width, height;
    };
    const Case kCases[] = {
        {0, 1, 1280, 720}, {-5, 1, 1280, 720}, {1, 1, 1280, 720}, {2, 2, 1440, 900},
        {3, 3, 1920, 1080}, {4, 4, 2880, 1620}, {5, 4, 2880, 1620}, {7, 4, 2880, 1620},
    };
    XKEngine engine;
    for (const Case& c : kCases) {
        engine.setResolutionPreset(c.preset, false);
        EXPECT_EQ(engine.getResolutionPreset(), c.stored) << c.preset;
        EXPECT_EQ(engine.m_renderWidth, c.width) << c.preset;
        EXPECT_EQ(engine.m_renderHeight, c.height) << c.preset;
    }
    engine.setResolutionHigh();
    EXPECT_EQ(engine.getResolutionPreset(), 3);
    engine.setResolutionLow();
    EXPECT_EQ(engine.getResolutionPreset(), 1);
}

TEST(Engine, sunAngleWrapsOnceAndPointsTheLight)
{
    struct Case {
        float angle;
        float stored;
    };
    const Case kCases[] = {
        {kPi / 4.0f, kPi / 4.0f}, {3.0f * kPi / 4.0f, 3.0f * kPi / 4.0f},
        {5.0f * kPi / 4.0f, -3.0f * kPi / 4.0f}, {7.0f * kPi / 4.0f, -kPi / 4.0f},
        {-5.0f * kPi / 4.0f, 3.0f * kPi / 4.0f}, {0.0f, 0.0f},
        {5.0f * kPi, 3.0f * kPi}, // wrapped once only
    };
    XKEngine engine;
    engine.m_light = std::make_unique<XKLight>();
    const XKLight& light = *engine.m_light;
    for (const Case& c : kCases) {
        engine.setSunAngle(c.angle);
        EXPECT_NEAR(engine.getSunAngle(), c.stored, 1e-5f) << c.angle;
        const glm::vec3 expected = glm::vec3(std::cos(c.stored), std::sin(c.stored), 1.0f) / std::sqrt(2.0f);
        EXPECT_NEAR(light.direction.x, expected.x, 1e-5f) << c.angle;
        EXPECT_NEAR(light.direction.y, expected.y, 1e-5f) << c.angle;
        EXPECT_NEAR(light.direction.z, expected.z, 1e-5f) << c.angle;
        EXPECT_NEAR(light.position.z, expected.z * 100000.0f, 0.5f) << c.angle;
    }
    engine.setSunAngle(5.0f * kPi / 4.0f);
    EXPECT_NEAR(light.direction.x, -0.5f, 1e-4f);
    EXPECT_NEAR(light.direction.y, -0.5f, 1e-4f);
    EXPECT_NEAR(light.direction.z, 0.7071f, 1e-4f);
}

TEST(Engine, shadowRectangleStretchesTowardsTheSun)
{
    struct Case {
        float angle;
        glm::vec4 expected;
    };
    const glm::vec4 view(-100.0f, -50.0f, 100.0f, 50.0f);
    const float d = 800.0f / std::sqrt(2.0f);
    const Case kCases[] = {
        {0.0f, {-100.0f, -50.0f, 900.0f, 50.0f}},      // max x only (sin 0 adds 0 to max y)
        {kPi, {-900.0f, -50.0f, 100.0f, 50.0f}},       // min x (and nothing that matters on y)
        {kPi / 2.0f, {-100.0f, -50.0f, 100.0f, 850.0f}},
        {-kPi / 2.0f, {-100.0f, -850.0f, 100.0f, 50.0f}},
        {kPi / 4.0f, {-100.0f, -50.0f, 100.0f + d, 50.0f + d}},
        {-3.0f * kPi / 4.0f, {-100.0f - d, -50.0f - d, 100.0f, 50.0f}},
    };
    for (const Case& c : kCases) {
        const glm::vec4 rect = computeShadowRect(view, c.angle);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(rect[i], c.expected[i], 0.01f) << c.angle << " side " << i;
    }
}

TEST(Engine, postEffectParameters)
{
    XKEngine engine;
    struct Case {
        float amount;
        float stored;
    };
    for (const Case& c : {Case{1.7f, 1.0f}, Case{-2.0f, 0.0f}, Case{0.4f, 0.4f}, Case{NAN, 0.0f}}) {
        engine.setPostBlendAmount(c.amount);
        EXPECT_EQ(engine.m_postBlendAmount, c.stored) << c.amount;
    }
    engine.setHsvGrade(0.5f, 0.8f, 1.2f);
    EXPECT_TRUE(engine.m_hsvGradeOn);
    EXPECT_EQ(engine.m_hsvHue, 0.5f);
    engine.setHueBlend(Color(10, 20, 30, 255), 0.3f, 0.6f, 0.7f);
    EXPECT_TRUE(engine.m_hueBlendOn);
    EXPECT_EQ(engine.m_hueBlendColor, Color(10, 20, 30, 255));
    EXPECT_EQ(engine.m_saturationScale, 0.6f); // shared with the grade: the later call wins
    EXPECT_EQ(engine.m_valueScale, 0.7f);

    engine.setPostBlendAmount(0.4f);
    engine.resetPostParamsKeepBlend();
    EXPECT_FALSE(engine.m_hsvGradeOn);
    EXPECT_FALSE(engine.m_hueBlendOn);
    EXPECT_EQ(engine.m_hsvHue, 0.0f);
    EXPECT_EQ(engine.m_saturationScale, 1.0f);
    EXPECT_EQ(engine.m_valueScale, 1.0f);
    EXPECT_EQ(engine.m_hueBlendColor, kColorWhite);
    EXPECT_EQ(engine.m_hueBlendAmount, 0.0f);
    EXPECT_EQ(engine.m_postBlendAmount, 0.4f);
    engine.resetPostParams();
    EXPECT_EQ(engine.m_postBlendAmount, 0.0f);
}

// [SECTION] Start-up under a display

TEST_F(EngineStartup, createsEveryManagerAndTheWorldSide)
{
    XKEngine& engine = *XKEngine::instance();

    // Managers, in the order they were made.
    ASSERT_NE(ALanguageTexts::instance(), nullptr);
    EXPECT_TRUE(ALanguageTexts::instance()->isLoaded());
    EXPECT_NE(XKJobPool::instance(), nullptr);
    EXPECT_NE(XKAnalytics::instance(), nullptr);
    EXPECT_NE(XKInputState::instance(), nullptr);
    ASSERT_NE(XKResourceMgr::instance(), nullptr);
    EXPECT_NE(AActionCmdRegistry::instance(), nullptr);
    EXPECT_NE(AObjectDescManager::instance(), nullptr);
    EXPECT_NE(AObjectPoolCache::instance(), nullptr);
    EXPECT_NE(APatternMgr::instance(), nullptr);
    EXPECT_NE(ASerializerRegistry::instance(), nullptr);
    ASSERT_NE(XKAudioMgr::instance(), nullptr);
    EXPECT_NE(engine.m_gameFlow, nullptr);
    EXPECT_EQ(engine.getResolutionPreset(), kStartupGraphicsQuality);
    EXPECT_EQ(engine.m_renderWidth, 1920);
    EXPECT_EQ(XKAudioMgr::instance()->getMusicVolume(), 1.0f);
    EXPECT_EQ(XKAudioMgr::instance()->getSfxVolume(), 0.25f);
    EXPECT_FALSE(engine.m_hsvGradeOn);
    EXPECT_EQ(engine.m_saturationScale, 1.0f);
    EXPECT_EQ(engine.m_hueBlendColor, kColorWhite);

    // The six layers with their numbers and set-ups.
    struct LayerCase {
        const char* name;
        int32_t index;
        int32_t vertices, width, height;
        XKShaderProgram* program;
    };
    const LayerCase kLayers[] = {
        {"main_char", 1, 104857, 0, 0, engine.m_programCharacter.program()},
        {"static", 2, 104857, 0, 0, engine.m_programStatic.program()},
        {"ground", 3, 104857, 0, 0, engine.m_programGround.program()},
        {"water", 4, 52428, 512, 512, engine.m_programWater.program()},
        {"map", 5, 8192, 512, 256, engine.m_programMap.program()},
        {"gui", 6, 1024, 1024, 1024, engine.m_programGui.program()},
    };
    XKResourceMgr& resources = *XKResourceMgr::instance();
    for (const LayerCase& c : kLayers) {
        EXPECT_EQ(resources.findLayerIndex(c.name), c.index) << c.name;
        const XKImageLayer* layer = resources.getLayer(c.index);
        ASSERT_NE(layer, nullptr) << c.name;
        const XKImageLayerSettings& settings = layer->getSettings();
        EXPECT_NE(c.program, nullptr) << c.name;
        EXPECT_EQ(settings.program, c.program) << c.name;
        EXPECT_EQ(settings.vertexCapacity, c.vertices) << c.name;
        EXPECT_EQ(settings.initialWidth, c.width) << c.name;
        EXPECT_EQ(settings.initialHeight, c.height) << c.name;
        EXPECT_TRUE(settings.blendEnabled) << c.name;
        EXPECT_FALSE(settings.uploadOffThread) << c.name;
    }
    EXPECT_NE(engine.m_programDepth.program(), nullptr);
    ASSERT_NE(XKShadowMgr::instance(), nullptr);
    XKShadowMapRenderer* shadowRenderer = XKShadowMgr::instance()->getRenderer();
    ASSERT_NE(shadowRenderer, nullptr);
    EXPECT_TRUE(shadowRenderer->isReady());
    EXPECT_EQ(engine.m_programDepth.binder()->getCamera(), &shadowRenderer->getLightCamera());
    EXPECT_EQ(engine.m_programGround.binder()->getCamera(), engine.m_camera.get());
    EXPECT_EQ(engine.m_programGround.binder()->getZOffset(), 0.0f);
    EXPECT_EQ(engine.m_programWater.binder()->getZOffset(), 15.0f);
    EXPECT_EQ(engine.m_programMap.binder()->getCamera(), engine.m_mapCamera.get());
    EXPECT_EQ(engine.m_programGui.binder()->getCamera(), engine.m_guiCamera.get());
    EXPECT_NE(XKMeshRenderer::instance(), nullptr);

    // The world side.
    ASSERT_NE(engine.m_cameraController, nullptr);
    EXPECT_EQ(engine.m_cameraController->getCamera(), engine.m_camera.get());
    EXPECT_EQ(engine.m_cameraController->getDistance(), 2600.0f);
    EXPECT_EQ(engine.m_cameraController->getFov(), 30.0f);
    EXPECT_EQ(engine.m_cameraController->getDepthRange(), 500.0f);
    EXPECT_EQ(engine.m_cameraController->getSegment(), nullptr);
    ASSERT_NE(engine.m_light, nullptr);
    EXPECT_EQ(engine.m_light->ambient, glm::vec3(0.75f));
    EXPECT_EQ(engine.m_light->diffuse, glm::vec3(0.9f));
    const float sun = engine.getSunAngle();
    bool sunOnADiagonal = false;
    for (const float allowed : {kPi / 4.0f, 3.0f * kPi / 4.0f, -3.0f * kPi / 4.0f, -kPi / 4.0f})
        sunOnADiagonal = sunOnADiagonal || std::fabs(sun - allowed) < 1e-5f;
    EXPECT_TRUE(sunOnADiagonal) << sun;
    // The world's targets and the post chain are left to the first frame that draws
    // the world; made then, or asked for, they have their sizes, once.
    for (const std::unique_ptr<XKShadowMapTarget>& target : engine.m_shadowTargets)
        EXPECT_EQ(target, nullptr);
    for (const std::unique_ptr<XKRenderTarget>& target : engine.m_colorTargets)
        EXPECT_EQ(target, nullptr);
    EXPECT_FALSE(engine.m_postEffects.hasTargets());
    EXPECT_FALSE(engine.m_postEffects.isReady());
    engine.createWorldTargets();
    EXPECT_TRUE(engine.m_postEffects.isReady());
    const XKShadowMapTarget* firstShadow = engine.m_shadowTargets[0].get();
    engine.createWorldTargets();
    EXPECT_EQ(engine.m_shadowTargets[0].get(), firstShadow);
    EXPECT_EQ(engine.m_shadowTarget, firstShadow);
    EXPECT_EQ(engine.m_colorTarget, engine.m_colorTargets[0].get());
    for (const std::unique_ptr<XKShadowMapTarget>& target : engine.m_shadowTargets) {
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->getWidth(), 2048);
        EXPECT_EQ(target->getHeight(), 2048);
    }
    for (const std::unique_ptr<XKRenderTarget>& target : engine.m_colorTargets) {
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->getWidth(), g_windowWidth);
        EXPECT_EQ(target->getHeight(), g_windowHeight);
    }
    const XKRenderSize postSize = computeRenderSize(engine.getResolutionPreset(), g_windowWidth, g_windowHeight);
    EXPECT_EQ(engine.m_postEffects.getCurrent()->getWidth(), postSize.width);
    EXPECT_EQ(engine.m_postEffects.getCurrent()->getHeight(), postSize.height);

    ASSERT_NE(engine.m_worldManager, nullptr);
    EXPECT_EQ(AWorldManager::instance(), engine.m_worldManager);
    EXPECT_NE(ARhetorTextDatabase::instance(), nullptr);
    ASSERT_NE(engine.m_avatar.get(), nullptr);
    EXPECT_EQ(engine.m_avatar->getRetainCount(), 1);
    EXPECT_NE(engine.m_avatar->m_flags & kObjectFlagCreature, 0u);
    EXPECT_EQ(XKAudioMgr::instance()->getAvatar(), engine.m_avatar.get());
    EXPECT_EQ(XKAudioMgr::instance()->getGameFlow(), engine.m_gameFlow);
    // The loader thread takes the load-during-intro command (up to 20 s: a loaded
    // sanitizer run on two cores can take more than a second to get to it).
    for (int tries = 0; tries < 2000 && engine.m_worldManager->getLoadDuringIntroRuns() == 0; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(engine.m_worldManager->getLoadDuringIntroRuns(), 1);

    // The game flow has started: its first state, the analytics session and the
    // device events in their order.
    EXPECT_EQ(engine.m_gameFlow->getStateName(), "intro");
    XKAnalytics* analytics = XKAnalytics::instance();
    ASSERT_NE(analytics, nullptr);
    EXPECT_TRUE(analytics->isSessionActive());
    // Events of earlier engine runs in this process come back from "stats.dat" ahead
    // of them: only this run's session counts.
    std::vector<std::string> design;
    const std::string session = analytics->getSessionId();
    for (const XKAnalyticsEvent& event : analytics->copyQueue()) {
        if (event.category == "design" && event.sessionId == session)
            design.push_back(event.value);
    }
    ASSERT_GE(design.size(), 8u);
    // The GL strings reach the service with the characters it refuses replaced.
    auto deviceEventId = [](const std::string& kind, const std::string& text) {
        const std::string device = "device";
        return makeAnalyticsEventId({&device, &kind, &text});
    };
    EXPECT_EQ(design[0], "steam:no");
    EXPECT_EQ(design[1], XKInputState::instance()->m_controller != nullptr ? "gamepad:yes" : "gamepad:no");
    EXPECT_EQ(design[2], "language:" + ALanguageTexts::instance()->getLanguage());
    EXPECT_EQ(design[3].rfind("device:screen:", 0), 0u) << design[3];
    EXPECT_NE(design[3].find('x'), std::string::npos) << design[3];
    EXPECT_EQ(design[4], deviceEventId("gl_vendor", getVendorString()));
    EXPECT_EQ(design[5], deviceEventId("gl_version", getVersionString()));
    EXPECT_EQ(design[6], deviceEventId("gl_renderer", getRendererString()));
    EXPECT_EQ(design[7], deviceEventId("gl_shaderv", getShaderVersionString()));

    // Every shader and file the start-up loads by name is in the data set.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(fixtures::readFile(kErrorLogFileName), "");
}

TEST_F(EngineStartup, worldFramesGoThroughThePostChainAndTheMapFadesIn)
{
    XKApplication* app = m_app;
    XKEngine& engine = *XKEngine::instance();
    AGameFlow& flow = *engine.m_gameFlow;
    AWorldManager& world = *engine.m_worldManager;

    // The first state draws no world: the frame keeps what was there.
    EXPECT_FALSE(flow.isWorldDrawn());

    // A world state without a current scene shows the cleared scene through the post
    // chain, and the shadow targets alternate. The first world frame makes them.
    flow.enterState("play");
    flow.m_stateTime = 1.0f; // as after the game menu: no arrival fade over the world
    ASSERT_TRUE(flow.isWorldDrawn());
    EXPECT_EQ(engine.m_shadowTarget, nullptr);
    engine.update(1.0f / 60.0f);
    engine.renderFrame();
    ASSERT_NE(engine.m_shadowTarget, nullptr);
    ASSERT_NE(engine.m_colorTarget, nullptr);
    app->window()->swap();
    XKShadowMapTarget* shadowBefore = engine.m_shadowTarget;
    XKRenderTarget* colorBefore = engine.m_colorTarget;
    engine.renderFrame();
    expectPixelNear(centrePixel(), 25, 25, 25, "world without a scene");
    EXPECT_NE(engine.m_shadowTarget, shadowBefore);
    // The shadow map drawn this frame is the one the ground and water sample.
    EXPECT_EQ(engine.m_programGround.binder()->getShadowTexture(), shadowBefore->getDepthTexture());
    EXPECT_EQ(engine.m_programWater.binder()->getShadowTexture(), shadowBefore->getDepthTexture());
    EXPECT_EQ(engine.m_colorTarget, colorBefore); // no map overlay drawn
    app->window()->swap();

    // A scene with its zone's map shown: the map target, cleared to 25, 0, 2, fades
    // in over the picture up to 0.9.
    AWorldSegment segment(1);
    AWorldMap map;
    AWorldZone zone;
    zone.m_worldMap = &map;
    world.setCurrentZone(&zone);
    world.setCurrentSegment(&segment);
    flow.setWorldMapShown(true);
    struct Case {
        float shownTime;
        float alpha;
    };
    for (const Case& c : {Case{0.1f, 0.27f}, Case{1.0f, 0.9f}, Case{0.0f, 0.0f}}) {
        map.m_openTime = c.shownTime;
        map.m_visibleRectSet = false;
        XKRenderTarget* before = engine.m_colorTarget;
        engine.renderFrame();
        const auto blend = [&](float under, float over) { return static_cast<int>(under + (over - under) * c.alpha + 0.5f); };
        expectPixelNear(centrePixel(), blend(25, 25), blend(25, 0), blend(25, 2), "map at " + std::to_string(c.shownTime));
        EXPECT_NE(engine.m_colorTarget, before) << c.shownTime;
        EXPECT_TRUE(map.m_visibleRectSet) << c.shownTime; // the map receives the view rectangle
        app->window()->swap();
    }

    // Post switches: a full desaturation of a grey picture keeps it grey, so the
    // frame must not change colour; the depth of field reaches the window as well.
    flow.setWorldMapShown(false);
    engine.setHsvGrade(0.0f, 0.0f, 1.0f);
    segment.m_flags = kSceneFlagSub; // blur path instead of depth of field
    engine.setPostBlendAmount(0.5f);
    engine.renderFrame();
    expectPixelNear(centrePixel(), 25, 25, 25, "graded and blurred");
    app->window()->swap();
    engine.resetPostParams();

    world.setCurrentSegment(nullptr);
    world.setCurrentZone(nullptr);
    flow.enterState(kFirstGameState);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(EngineStartup, shadowPassHandsTheLayersBackAfterAWorldFrame)
{
    XKApplication* app = m_app;
    XKEngine& engine = *XKEngine::instance();
    AWorldManager& world = *engine.m_worldManager;
    XKResourceMgr& resources = *XKResourceMgr::instance();
    AWorldSegment segment(3);
    AWorldZone zone;
    world.setCurrentZone(&zone);
    world.setCurrentSegment(&segment);
    engine.m_gameFlow->enterState("play");
    ASSERT_TRUE(engine.m_gameFlow->isWorldDrawn());

    engine.renderFrame();

    // The three sprite layers drew their shadows with the depth program; each has
    // its own program back, in its settings and in its vertex buffer.
    struct Case {
        int32_t layer;
        XKShaderProgram* program;
    };
    const Case kCases[] = {
        {1, engine.m_programCharacter.program()}, {2, engine.m_programStatic.program()}, {3, engine.m_programGround.program()},
        {4, engine.m_programWater.program()}, {5, engine.m_programMap.program()}, {6, engine.m_programGui.program()},
    };
    for (const Case& c : kCases) {
        const XKImageLayer* layer = resources.getLayer(c.layer);
        ASSERT_NE(layer, nullptr) << c.layer;
        EXPECT_EQ(layer->getSettings().program, c.program) << c.layer;
        EXPECT_EQ(layer->getVertexBuffer()->getProgram(), c.program) << c.layer;
    }
    EXPECT_TRUE(resources.getSpriteBatch().m_sortStable);
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_TRUE(depthWrites);
    app->window()->swap();

    world.setCurrentSegment(nullptr);
    world.setCurrentZone(nullptr);
    engine.m_gameFlow->enterState(kFirstGameState);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(EngineStartup, gameFlowServiceEntranceHostAndMapBackdrop)
{
    XKEngine& engine = *XKEngine::instance();
    ASSERT_EQ(AGameFlow::instance(), engine.m_gameFlow);
    AEntranceHost* host = AEntranceHost::instance();
    ASSERT_NE(host, nullptr);
    AWorldManager& world = *engine.m_worldManager;
    {
        AWorldSegment segment(4);
        AWorldMap map;
        AWorldZone zone;
        zone.m_name = "meadow";
        zone.m_worldMap = &map;
        world.setCurrentZone(&zone);
        world.setCurrentSegment(&segment);

        // The entrance's camera focus goes to the camera controller.
        AEntrance entrance;
        entrance.init("east");
        host->setFocusArea(entrance);
        EXPECT_EQ(engine.m_cameraController->getFocus(), &entrance);
        host->clearFocusArea(entrance);
        EXPECT_EQ(engine.m_cameraController->getFocus(), nullptr);

        // The open map sets the amount of the post effects behind it; closing it clears it.
        engine.m_gameFlow->enterState("play");
        engine.m_worldActive = true;
        engine.m_gameFlow->toggleWorldMap();
        ASSERT_TRUE(engine.m_gameFlow->isWorldMapShown());
        map.m_openTime = 1.0f;
        engine.update(1.0f / 60.0f);
        EXPECT_GT(map.getBackdropAmount(), 0.0f);
        EXPECT_EQ(engine.m_postBlendAmount, map.getBackdropAmount());
        engine.m_gameFlow->toggleWorldMap();
        EXPECT_FALSE(engine.m_gameFlow->isWorldMapShown());
        EXPECT_EQ(engine.m_postBlendAmount, 0.0f);

        // Leaving through a room exit is the game flow's scene change.
        host->onRoomExit(entrance);
        EXPECT_EQ(engine.m_gameFlow->getStateName(), "preload");
        EXPECT_FALSE(engine.m_worldActive);

        world.setCurrentSegment(nullptr);
        world.setCurrentZone(nullptr);
        engine.m_gameFlow->enterState(kFirstGameState);
    }
    XKApplication::destroy();
    EXPECT_EQ(AGameFlow::instance(), nullptr);
    EXPECT_EQ(AEntranceHost::instance(), nullptr);
}

// The avatar's arrival grade and the scenery's grades reach the post chain with the
// hue angle they give, in radians: the portal arrival turns the hue by at most 0.4.
TEST_F(EngineStartup, gradesKeepTheirHueAngle)
{
    XKEngine& engine = *XKEngine::instance();
    ASSERT_NE(ASceneEffectsHost::instance(), nullptr);
    engine.resetPostParams();
    ASceneEffectsHost::instance()->setHsvGrade(0.4f, 0.5f, 2.2f);
    EXPECT_TRUE(engine.m_hsvGradeOn);
    EXPECT_FLOAT_EQ(engine.m_hsvHue, 0.4f);
    EXPECT_FLOAT_EQ(engine.m_saturationScale, 0.5f);
    EXPECT_FLOAT_EQ(engine.m_valueScale, 2.2f);
    engine.resetPostParams();
}

TEST_F(EngineStartup, updateRunsFlowWorldCameraAudioInThatOrder)
{
    XKEngine& engine = *XKEngine::instance();
    ASSERT_NE(silentAudio(), nullptr);
    AWorldManager& world = *engine.m_worldManager;

    auto recording = std::make_unique<RecordingCameraController>();
    RecordingCameraController* camera = recording.get();
    camera->attachCamera(engine.m_camera.get());
    std::unique_ptr<XKCameraController> original = std::exchange(engine.m_cameraController, std::move(recording));

    AWorldSegment segment(2);
    AWorldMap map;
    AWorldZone zone;
    zone.m_worldMap = &map;

    struct Seen {
        bool called = false;
        float mapTime = -1.0f;
        int audioUpdates = -1;
    };
    struct Case {
        const char* label;
        bool worldActive;
        bool haveScene;
        bool flowDeactivatesWorld; // the flow's state turns the world off in its step
        bool cameraRuns;
        bool mapAdvances;
    };
    const Case kCases[] = {
        {"world active with a scene", true, true, false, true, true},
        {"world active without a scene", true, false, false, true, false},
        {"world inactive", false, true, false, false, false},
        {"flow turns the world off first", true, true, true, false, false},
    };
    constexpr float kStep = 0.25f;
    for (const Case& c : kCases) {
        world.setCurrentZone(c.haveScene ? &zone : nullptr);
        world.setCurrentSegment(c.haveScene ? &segment : nullptr);
        engine.m_gameFlow->setWorldMapShown(true); // the map's time then grows in its update
        map.m_openTime = 1.0f;
        engine.m_worldActive = c.worldActive;
        Seen flowSaw;
        Seen cameraSaw;
        engine.m_gameFlow->enterState("play", [&](float) {
            flowSaw = {true, map.m_openTime, countAudioUpdates()};
            if (c.flowDeactivatesWorld)
                engine.m_worldActive = false;
        });
        camera->onUpdate = [&] { cameraSaw = {true, map.m_openTime, countAudioUpdates()}; };
        const int audioBefore = countAudioUpdates();

        engine.update(kStep);

        EXPECT_TRUE(flowSaw.called) << c.label;
        EXPECT_EQ(flowSaw.mapTime, 1.0f) << c.label << ": the flow runs before the world";
        EXPECT_EQ(flowSaw.audioUpdates, audioBefore) << c.label << ": the flow runs before the audio";
        EXPECT_EQ(cameraSaw.called, c.cameraRuns) << c.label;
        if (c.cameraRuns) {
            EXPECT_EQ(cameraSaw.mapTime, c.mapAdvances ? 1.0f + kStep : 1.0f) << c.label << ": world before camera";
            EXPECT_EQ(cameraSaw.audioUpdates, audioBefore) << c.label << ": camera before audio";
        }
        EXPECT_EQ(map.m_openTime, c.mapAdvances ? 1.0f + kStep : 1.0f) << c.label;
        EXPECT_EQ(countAudioUpdates(), audioBefore + 1) << c.label << ": the audio always runs, once";
    }

    engine.m_cameraController = std::move(original);
    world.setCurrentZone(nullptr);
    world.setCurrentSegment(nullptr);
    engine.m_worldActive = true;
    engine.m_gameFlow->setWorldMapShown(false);
    engine.m_gameFlow->enterState(kFirstGameState);
}

TEST_F(EngineStartup, resizeFollowsTheWindow)
{
    XKEngine& engine = *XKEngine::instance();
    const int32_t width = g_windowWidth;
    const int32_t height = g_windowHeight;
    // Before the world's first frame there are no colour targets to follow; once
    // made, they follow the window.
    engine.setResolutionPreset(2, true);
    EXPECT_EQ(engine.m_colorTargets[0], nullptr);
    engine.createWorldTargets();
    struct Case {
        int32_t width, height;
        int32_t preset;
        int32_t postWidth, postHeight;
    };
    const Case kCases[] = {
        {2560, 1440, 2, 1440, 900},
        {400, 300, 3, 512, 512},   // never below 512
        {800, 300, 2, 800, 512},   // only the width changed from the last size
        {1000, 700, 1, 1000, 700},
    };
    for (const Case& c : kCases) {
        g_windowWidth = c.width;
        g_windowHeight = c.height;
        engine.setResolutionPreset(c.preset, true);
        EXPECT_EQ(engine.m_postEffects.getCurrent()->getWidth(), c.postWidth) << c.width;
        EXPECT_EQ(engine.m_postEffects.getCurrent()->getHeight(), c.postHeight) << c.width;
        for (const std::unique_ptr<XKRenderTarget>& target : engine.m_colorTargets) {
            EXPECT_EQ(target->getWidth(), c.width) << c.width;
            EXPECT_EQ(target->getHeight(), c.height) << c.width;
        }
    }
    g_windowWidth = width;
    g_windowHeight = height;
    engine.setResolutionPreset(2, true);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// [SECTION] Start-up failures

TEST(EngineStartupFailure, missingGameTextsShowTheDataBoxAndExitWithAFailure)
{
    const fs::path folder = makeDataWithout("language");
    EXPECT_EQ(runGameIn(folder), kExitAfterStartupMessage);
    const std::string errors = fixtures::readFile((folder / kErrorLogFileName).string());
    EXPECT_EQ(fixtures::countOccurrences(errors, "Critical failure loading language strings, data-files are missing!\n"), 1)
        << errors;
    EXPECT_EQ(fixtures::countOccurrences(errors, std::string(kDataMissingTitle) + " " + kDataMissingText + "\n"), 1) << errors;
    EXPECT_EQ(errors.find("OpenGL"), std::string::npos) << errors;
}

TEST(EngineStartupFailure, brokenValidateShaderShowsTheOpenGlBoxAndExitsWithAFailure)
{
    const fs::path folder = makeDataWithout("shaders");
    const fs::path shaders = fs::canonical("data/shaders");
    for (const auto& entry : fs::directory_iterator(shaders)) {
        if (entry.path().stem() != "validate")
            fs::create_symlink(entry.path(), folder / "data" / "shaders" / entry.path().filename());
    }
    std::ofstream(folder / "data" / "shaders" / "validate.vert") << "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    std::ofstream(folder / "data" / "shaders" / "validate.frag") << "#version 330 core\nthis does not compile\n";
    EXPECT_EQ(runGameIn(folder), kExitAfterStartupMessage);
    const std::string errors = fixtures::readFile((folder / kErrorLogFileName).string());
    EXPECT_NE(errors.find("Failed to validate OpenGL3.3 shaders, make sure latest graphics drivers are installed.\n"),
        std::string::npos) << errors;
    EXPECT_NE(errors.find("Crash and burn.\n"), std::string::npos) << errors;
    EXPECT_EQ(fixtures::countOccurrences(errors, std::string(kNoOpenGlTitle) + " " + kNoOpenGlText + "\n"), 1) << errors;
    EXPECT_EQ(errors.find(kDataMissingTitle), std::string::npos) << errors;
}

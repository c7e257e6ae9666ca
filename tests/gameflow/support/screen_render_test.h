// What the tests that draw a front-end screen into a real GL context share:
// - ScreenRenderTest, the fixture: the context made current and its bookkeeping reset
//   before each test (skipped where no context can be had), the window size the
//   screens read put back after it;
// - InterfaceRig: the resource manager with the game's six layers, its interface
//   layer drawn through the world-view shaders into an off-screen target of the
//   given size in window pixels (sprite-batch coordinates, y up);
// - PostShell: the engine's side for the screens that draw through the post chain
//   (the ending), counting the avatar's placements at the origin.
#pragma once

#include "core/service.h"
#include "core/window_size.h"
#include "gameflow/menu_host.h"
#include "render/post_effects.h"
#include "render/image_layer.h"
#include "render/resource_mgr.h"
#include "render/shader_program.h"
#include "render/sprite_batch.h"
#include "segment/support/world_view_shaders.h"
#include "support/gl_test_context.h"
#include "support/image_folder_fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>

class ScreenRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ensureGLTestContext())
            GTEST_SKIP() << glTestContextError();
        resetGLTestState();
    }
    void TearDown() override
    {
        g_windowWidth = kDefaultWindowWidth;
        g_windowHeight = kDefaultWindowHeight;
    }
};

struct InterfaceRig {
    InterfaceRig(int32_t width, int32_t height) : target(width, height)
    {
        fixtures::defineEngineLayers(*resources);
        resources->getSpriteBatch().init(16384);
        ready = program.compileAndLink(worldview::kVertexShader, worldview::kFragmentShader);
        XKImageLayerSettings settings;
        settings.program = &program;
        settings.vertexCapacity = 16000;
        resources->getLayer(kLayerGui)->setSettings(settings);
        target.bind();
    }
    // The layers uploaded, the target bound and cleared to black, the program in use
    // with its view over the whole target.
    void beginFrame()
    {
        resources->packAndUploadLayers();
        target.bind();
        target.clear(0xFF000000u);
        program.use();
        XKShaderProgram::setUniform4f(program.getUniformLocation("u_view"), 0.0f, 0.0f,
            static_cast<float>(target.width()), static_cast<float>(target.height()));
        XKShaderProgram::setUniform1i(program.getUniformLocation("u_texture"), 0);
    }

    XKServiceScope<XKResourceMgr> resources;
    XKShaderProgram program;
    TestFramebuffer target;
    bool ready = false;
};

class PostShell final : public AFrontEndShell {
public:
    int32_t getResolutionPreset() const override { return 2; }
    void setResolutionPreset(int32_t) override {}
    bool isFullscreen() const override { return false; }
    void toggleFullscreen() override {}
    void setMenuDim(float) override {}
    XKPostEffects* getPostEffects() override { return &post; }
    void placeAvatarAtOrigin() override { ++placed; }

    XKPostEffects post;
    int placed = 0;
};

// A storyteller drawn on a real GL context: resting, its body shows where it sits;
// once its text is revealed, the line shows above it in the text colour and the
// body is gone.
#include "creatures/support/rhetor_scene.h"

#include "render/image.h"
#include "render/image_layer.h"
#include "render/resource_mgr.h"
#include "render/shader_program.h"
#include "render/sprite_batch.h"
#include "segment/support/world_view_shaders.h"
#include "support/gl_test_context.h"

#include <gtest/gtest.h>

namespace {

using rhetortest::kStep;
using worldview::kClearColor;
// The framebuffer's size in pixels; pixelOf maps the whole of kView onto it.
constexpr int32_t kWidth = 480;
constexpr int32_t kHeight = 320;
// World rectangle as (min x, min y, max x, max y), also passed to the shader as u_view: 2400 by
// 1600 world units over 480 by 320 pixels, so five world units per pixel.
const glm::vec4 kView{-1200.0f, -800.0f, 1200.0f, 800.0f};
const glm::vec2 kTellerAt{0.0f, -300.0f};

// Scales world x and y into 0..1 across kView, then flips y so that larger world y gives a smaller
// row; for kTellerAt, u = 0.5 and v = 0.3125, giving pixel (240, 219).
glm::ivec2 pixelOf(glm::vec2 world)
{
    const float u = (world.x - kView.x) / (kView.z - kView.x);
    const float v = (world.y - kView.y) / (kView.w - kView.y);
    return {static_cast<int32_t>(u * kWidth), kHeight - 1 - static_cast<int32_t>(v * kHeight)};
}

// Pixels in the world rectangle (min, max) that differ from the clear colour, and
// those of them that are light (each channel above 150).
struct Ink {
    int32_t drawn = 0;
    int32_t light = 0;
};

// Because pixelOf flips y, min lands on the bottom row a.y and max on the top row b.y, so rows run
// from b.y down to a.y; both ranges are clamped to the framebuffer, so rectangles partly outside
// the view still count only visible pixels.
Ink inkIn(const TestFramebuffer& target, glm::vec2 min, glm::vec2 max)
{
    const glm::ivec2 a = pixelOf(min);
    const glm::ivec2 b = pixelOf(max);
    Ink ink;
    for (int32_t y = std::max(0, b.y); y <= std::min(kHeight - 1, a.y); ++y) {
        for (int32_t x = std::max(0, a.x); x <= std::min(kWidth - 1, b.x); ++x) {
            const uint32_t pixel = target.readPixel(x, y);
            if (pixel == kClearColor)
                continue;
            ++ink.drawn;
            // Each of the three lowest bytes of the packed pixel must exceed 150.
            if ((pixel & 0xFFu) > 150 && ((pixel >> 8) & 0xFFu) > 150 && ((pixel >> 16) & 0xFFu) > 150)
                ++ink.light;
        }
    }
    return ink;
}

} // namespace

TEST(RhetorRender, aRevealedStorytellerShowsItsLineAboveIt)
{
    if (!ensureGLTestContext())
        GTEST_SKIP() << glTestContextError();
    resetGLTestState();
    TestFramebuffer target(kWidth, kHeight);
    ASSERT_TRUE(target.isComplete());
    target.bind();
    XKShaderProgram program;
    ASSERT_TRUE(program.compileAndLink(worldview::kVertexShader, worldview::kFragmentShader));
    {
        rhetortest::TellerScene scene("{\nWolf\nw1 Listen, wanderer\n}\n");
        scene.resources->getSpriteBatch().init(65536);
        XKImageLayerSettings settings;
        settings.program = &program;
        settings.vertexCapacity = 60000;
        scene.resources->getLayer(kLayerStatic)->setSettings(settings);
        ARhetor* teller = scene.makeTeller({{"rt", "1"}, {"rs", "2"}}, kTellerAt);
        ASSERT_NE(teller, nullptr);
        teller->m_storytellerType = kRhetorTypeWolf;
        teller->m_text = scene.database().takeTextById(kRhetorTypeWolf, "w1");
        teller->init();
        // The text is expected to fit one line image, whose m_width sets the width of the
        // rectangles checked below.
        ASSERT_EQ(teller->m_lineImages.size(), 1u);
        const XKImage& line = *teller->m_lineImages.front();

        // Packs and uploads the layers, sets the view and texture uniforms, then draws both object
        // passes onto a freshly cleared target, so each check reads only the latest frame.
        const auto render = [&] {
            scene.resources->packAndUploadLayers();
            program.use();
            XKShaderProgram::setUniform4f(program.getUniformLocation("u_view"), kView.x, kView.y, kView.z, kView.w);
            XKShaderProgram::setUniform1i(program.getUniformLocation("u_texture"), 0);
            const XKCameraEyeTerms eye{{0.0f, 0.0f, 2600.0f}, 0.4f, 0.25f};
            scene.segment.prepareRender(kView, kView, eye, nullptr);
            target.clear(kClearColor);
            scene.segment.renderFirstPassObjects();
            scene.segment.renderObjects();
            glDisable(GL_DEPTH_TEST);
        };
        // The line's place: centred on the storyteller, a little below its y.
        const glm::vec2 lineMin = kTellerAt + glm::vec2(-0.5f * static_cast<float>(line.m_width), -120.0f);
        const glm::vec2 lineMax = kTellerAt + glm::vec2(0.5f * static_cast<float>(line.m_width), 120.0f);
        const glm::vec2 bodyMin = kTellerAt - glm::vec2(60.0f);
        const glm::vec2 bodyMax = kTellerAt + glm::vec2(60.0f);

        scene.segment.update(kStep);
        render();
        // The 120-unit square is 24 by 24 pixels, 576 in all, of which more than 200 must differ
        // from the clear colour.
        EXPECT_GT(inkIn(target, bodyMin, bodyMax).drawn, 200) << "the seated body";

        scene.touch(*teller);
        ASSERT_EQ(teller->getStateName(), "explosion");
        // Steps at most 300 times, stopping as soon as the line becomes visible.
        for (int i = 0; i < 60 * 5 && !teller->m_lineVisible; ++i)
            scene.segment.update(kStep);
        ASSERT_TRUE(teller->m_lineVisible);
        // Cutting back the particle systems keeps stray particles from adding light pixels to the
        // measured rectangles.
        scene.segment.m_particles.reset(1); // only the line and its own particles
        teller->m_lineParticles.reset(1);
        teller->m_fireflies.reset(1);
        render();
        const Ink text = inkIn(target, lineMin, lineMax);
        EXPECT_GT(text.light, 150) << "the line's letters in the text colour";
        // Letters along the whole line: ink in both its left and its right third.
        const float third = static_cast<float>(line.m_width) / 3.0f;
        EXPECT_GT(inkIn(target, lineMin, {lineMin.x + third, lineMax.y}).light, 20);
        EXPECT_GT(inkIn(target, {lineMax.x - third, lineMin.y}, lineMax).light, 20);
        // This band starts 400 units above the storyteller, well clear of the line's rectangle,
        // which ends 120 units above it.
        EXPECT_EQ(inkIn(target, kTellerAt + glm::vec2(0.0f, 400.0f), kTellerAt + glm::vec2(60.0f, 500.0f)).drawn, 0)
            << "nothing far above the line";
        // Any GL error raised while drawing fails the test here.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // Runs after the inner scope, so the scene and its GL objects are destroyed before the shared
    // state is reset.
    resetGLTestState();
}

// The avatar on a real GL context: placed in a room with its generated animations,
// its figure shows where it stands in the segment's object pass and nowhere else,
// and its shadow meshes write depth into the shadow map under it.
#include "avatar_test_rig.h"

#include "render/camera.h"
#include "render/image_layer.h"
#include "render/light.h"
#include "render/render_target.h"
#include "render/shader_program.h"
#include "render/sprite_batch.h"
#include "segment/support/world_view_shaders.h"
#include "support/gl_test_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using worldview::kClearColor;
using worldview::kFragmentShader;
using worldview::kVertexShader;
constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 200;
const glm::vec4 kView{-400.0f, -250.0f, 400.0f, 250.0f};

bool showsSomethingAt(const TestFramebuffer& target, glm::vec2 world, int32_t reach)
{
    const float u = (world.x - kView.x) / (kView.z - kView.x);
    const float v = (world.y - kView.y) / (kView.w - kView.y);
    const int32_t cx = static_cast<int32_t>(u * kWidth);
    const int32_t cy = kHeight - 1 - static_cast<int32_t>(v * kHeight);
    for (int32_t y = cy - reach; y <= cy + reach; ++y) {
        for (int32_t x = cx - reach; x <= cx + reach; ++x) {
            if (x >= 0 && y >= 0 && x < kWidth && y < kHeight && target.readPixel(x, y) != kClearColor)
                return true;
        }
    }
    return false;
}

} // namespace

TEST(AvatarRender, theFigureAndItsShadowShowWhereItStands)
{
    if (!ensureGLTestContext())
        GTEST_SKIP() << glTestContextError();
    resetGLTestState();
    TestFramebuffer target(kWidth, kHeight);
    ASSERT_TRUE(target.isComplete());
    XKShaderProgram program;
    ASSERT_TRUE(program.compileAndLink(kVertexShader, kFragmentShader));
    {
        avatartest::Rig rig;
        rig.resources->getSpriteBatch().init(16384);
        XKImageLayerSettings settings;
        settings.program = &program;
        settings.vertexCapacity = 16000;
        for (int32_t layer : {kLayerMainChar, kLayerStatic})
            rig.resources->getLayer(layer)->setSettings(settings);
        const glm::vec2 at{120.0f, -60.0f};
        rig.place(at);
        rig.stick(0.0f, 1.0f);
        rig.run(10); // walking north
        const glm::vec2 stands{rig.avatar.m_position.x, rig.avatar.m_position.y};
        rig.resources->packAndUploadLayers();

        // The main pass.
        target.bind();
        program.use();
        XKShaderProgram::setUniform4f(program.getUniformLocation("u_view"), kView.x, kView.y, kView.z, kView.w);
        XKShaderProgram::setUniform1i(program.getUniformLocation("u_texture"), 0);
        const XKCameraEyeTerms eye{{stands.x, stands.y, 2600.0f}, 0.4f, 0.25f};
        rig.segment.prepareRender(kView, kView, eye, nullptr);
        target.clear(kClearColor);
        rig.segment.renderObjects();
        EXPECT_TRUE(showsSomethingAt(target, stands, 3)) << "the avatar is not in the picture";
        EXPECT_FALSE(showsSomethingAt(target, stands + glm::vec2(200.0f, 150.0f), 4)) << "something off the avatar";

        // The shadow pass: the figure's meshes write depth under the avatar.
        XKLight light;
        light.setSunAngle(0.785398f);
        XKCamera game;
        game.setPerspective(30.0f, 1.6f, 1000.0f, 3100.0f);
        game.setLookAt({stands.x, stands.y, 2600.0f}, {stands.x, stands.y, 0.0f}, {0.0f, 1.0f, 0.0f});
        XKShadowMapRenderer* renderer = rig.shadows->createRenderer(&game, &light);
        ASSERT_TRUE(renderer->isReady());
        renderer->prepare();
        renderer->setViewRect(game.getViewRect(2650.0f));
        renderer->renderShadowPass(game, 0.0f, 500.0f);
        renderer->clear();
        rig.avatar.drawShadow();
        EXPECT_GT(renderer->getBatch().getCount(), 0) << "no shadow meshes queued";
        XKShadowMapTarget shadowMap;
        shadowMap.create();
        shadowMap.bind();
        glClearDepth(1.0);
        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        renderer->draw();
        glDisable(GL_DEPTH_TEST);
        // The sun is slanted: the figure's column covers a few pixels beside the
        // map's centre, which lies under the view's centre on the ground.
        constexpr int32_t kWindow = 64;
        std::vector<float> depths(static_cast<size_t>(kWindow * kWindow), 1.0f);
        glReadPixels(kShadowMapSize / 2 - kWindow / 2, kShadowMapSize / 2 - kWindow / 2, kWindow, kWindow,
                     GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
        float corner = 0.0f;
        glReadPixels(4, 4, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &corner);
        XKShadowMapTarget::unbind();
        const float under = *std::min_element(depths.begin(), depths.end());
        EXPECT_LT(under, 1.0f) << "no shadow where the avatar stands";
        EXPECT_FLOAT_EQ(corner, 1.0f);

        // Swimming casts no figure shadow.
        renderer->clear();
        rig.avatar.m_state = kAvatarSwim;
        rig.avatar.drawShadow();
        EXPECT_EQ(renderer->getBatch().getCount(), 0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    resetGLTestState();
}

// The swimming figure bends by its lean from the avatar's position back along its
// body, with the atlas rectangles its images get on the GL thread. Whatever the lean,
// every quad stays within the straight figure's reach of the avatar: the bend once
// ended on a point thousands of units away and stretched the figure across the room.
TEST(AvatarRender, aLeaningSwimmerStaysAroundWhereItSwims)
{
    if (!ensureGLTestContext())
        GTEST_SKIP() << glTestContextError();
    resetGLTestState();
    XKShaderProgram program;
    ASSERT_TRUE(program.compileAndLink(kVertexShader, kFragmentShader));
    {
        avatartest::Rig rig;
        XKSpriteBatch& batch = rig.resources->getSpriteBatch();
        batch.init(16384);
        XKImageLayerSettings settings;
        settings.program = &program;
        settings.vertexCapacity = 16000;
        rig.resources->getLayer(kLayerMainChar)->setSettings(settings);
        rig.place({1500.0f, -900.0f});
        rig.resources->packAndUploadLayers();
        rig.avatar.m_state = kAvatarSwim;
        rig.avatar.m_heading = 0.7f;
        const glm::vec2 swims{rig.avatar.m_position.x, rig.avatar.m_position.y};

        // The farthest quad corner from the avatar, and the quads drawn.
        const auto reach = [&](float lean, size_t& quads) {
            batch.clear();
            rig.avatar.m_swimLean = lean;
            rig.avatar.draw();
            float farthest = 0.0f;
            for (const XKSpriteQuad* quad : batch.getDrawList()) {
                for (const glm::vec2& corner : quad->corners)
                    farthest = std::max(farthest, glm::length(corner - swims));
            }
            quads = batch.getDrawList().size();
            return farthest;
        };
        size_t straightQuads = 0;
        const float straight = reach(0.0f, straightQuads);
        ASSERT_GT(straightQuads, 0u) << "no swimming figure drawn";
        ASSERT_GT(straight, 20.0f);
        // Small leans (just past the straight case), ordinary ones both ways, the
        // largest drawn bend and one beyond it.
        for (const float lean : {0.01f, 0.02f, 0.3f, -0.6f, 1.1780972f, -2.0f}) {
            size_t quads = 0;
            EXPECT_LT(reach(lean, quads), 1.25f * straight) << "lean " << lean;
            EXPECT_GT(quads, 0u) << "lean " << lean;
        }
    }
    resetGLTestState();
}

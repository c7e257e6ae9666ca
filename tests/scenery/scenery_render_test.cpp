// A room with an object of every static scenery class, rendered through the
// segment's object passes on a real GL context: the picture shows something at the
// place of every object and nothing where no object stands.
#include "scenery/support/scenery_scene.h"

#include "render/image_layer.h"
#include "render/shader_program.h"
#include "render/sprite_batch.h"
#include "segment/support/world_view_shaders.h"
#include "support/gl_test_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using scenerytest::Scene;

namespace {

using worldview::kClearColor;
using worldview::kFragmentShader;
using worldview::kVertexShader;
// The world rectangle kView (left, bottom, right, top) spans 2000 by 1200 units over 400 by 240
// pixels, so each pixel covers 5 world units in both directions.
constexpr int32_t kWidth = 400;
constexpr int32_t kHeight = 240;
const glm::vec4 kView{-1000.0f, -600.0f, 1000.0f, 600.0f};

// Whether any pixel within `reach` pixels of the world point differs from the clear colour.
bool showsSomethingAt(const TestFramebuffer& target, glm::vec2 world, int32_t reach)
{
    // u and v are the point's fraction across the view: world (0, 0) gives u = 0.5 and v = 0.5, so
    // cx = 200 and cy = 240 - 1 - 120 = 119.
    const float u = (world.x - kView.x) / (kView.z - kView.x);
    const float v = (world.y - kView.y) / (kView.w - kView.y);
    const int32_t cx = static_cast<int32_t>(u * kWidth);
    const int32_t cy = kHeight - 1 - static_cast<int32_t>(v * kHeight); // rows are read from the top
    // With reach 4 the scanned square is 9 by 9 pixels, about 45 world units on a side; pixels off
    // the framebuffer are skipped, so a point near an edge is tested only on the part that lies
    // inside.
    for (int32_t y = cy - reach; y <= cy + reach; ++y) {
        for (int32_t x = cx - reach; x <= cx + reach; ++x) {
            if (x >= 0 && y >= 0 && x < kWidth && y < kHeight && target.readPixel(x, y) != kClearColor)
                return true;
        }
    }
    return false;
}

} // namespace

TEST(SceneryRender, aRoomWithEveryClassShowsEachOfThem)
{
    // Without a GL context the test is skipped, not failed; the GL state is reset both before and
    // after, so nothing leaks between this and other GL tests.
    if (!ensureGLTestContext())
        GTEST_SKIP() << glTestContextError();
    resetGLTestState();
    TestFramebuffer target(kWidth, kHeight);
    ASSERT_TRUE(target.isComplete());
    target.bind();
    XKShaderProgram program;
    ASSERT_TRUE(program.compileAndLink(kVertexShader, kFragmentShader));
    {
        // The scene lives in an inner block so its objects and layers are destroyed before the
        // final state reset below.
        Scene scene;
        // The static layer is given the test's shader program and room for 60000 vertices, shared
        // by every object placed below.
        scene.resources->getSpriteBatch().init(65536);
        XKImageLayerSettings settings;
        settings.program = &program;
        settings.vertexCapacity = 60000;
        scene.resources->getLayer(kLayerStatic)->setSettings(settings);

        const char* descs[] = {"treecone", "treeround1", "treeconedanger1", "bushround_green", "bushjump1",
            "bushsparse1", "bushteleport1", "ormbunke1", "ormbunke_pattern", "ormbunke_jump", "groundobject1",
            "grass1", "rocklarge", "rockjump1", "rocksquare1", "stone1", "stone_pattern"};
        std::vector<std::pair<std::string, glm::vec2>> placed;
        int32_t i = 0;
        for (const char* name : descs) {
            // Six objects to a row, 320 units apart, rows 400 apart: index 7 lands at (-480, 0)
            // and index 16 at (480, 400), so all 17 fall inside the view.
            const glm::vec2 at(-800.0f + 320.0f * static_cast<float>(i % 6),
                -400.0f + 400.0f * static_cast<float>(i / 6));
            ASSERT_NE(scene.make<AGameObject>(name, at), nullptr) << name;
            placed.emplace_back(name, at);
            ++i;
        }
        // The patch scatters its grass outside the view; its own place shows nothing.
        const glm::vec2 emptyCorner(1000.0f - 60.0f, 600.0f - 60.0f);
        // The patch is made through the registry and added to the segment by hand at (1500, 1500),
        // outside the view; the corner at (940, 540), pixel column 388 and row 11, must then stay
        // clear.
        AGameObject* patch =
            scene.registry->createGameObjectByName("patch_grass", {1500.0f, 1500.0f}, &scene.segment, "");
        ASSERT_NE(patch, nullptr);
        scene.segment.addObject(patch, true);
        // One 1/60 s update runs and the layers are packed and uploaded before any drawing is set
        // up.
        scene.segment.update(1.0f / 60.0f);
        scene.resources->packAndUploadLayers();

        program.use();
        // u_view gets the same rectangle that showsSomethingAt maps with, so the checked pixels
        // line up with the drawn ones; the texture sampler reads unit 0.
        XKShaderProgram::setUniform4f(program.getUniformLocation("u_view"), kView.x, kView.y, kView.z, kView.w);
        XKShaderProgram::setUniform1i(program.getUniformLocation("u_texture"), 0);
        const XKCameraEyeTerms eye{{0.0f, 0.0f, 2600.0f}, 0.4f, 0.25f};
        scene.segment.prepareRender(kView, kView, eye, nullptr);
        // The target is cleared after prepareRender and before both object passes, so only the two
        // passes can change its pixels; depth testing is switched off afterwards.
        target.clear(kClearColor);
        scene.segment.renderFirstPassObjects();
        scene.segment.renderObjects();
        glDisable(GL_DEPTH_TEST);

        // Each placed object must change some pixel in the 9 by 9 square around its place, and the
        // empty corner none; the passes must also leave no GL error behind.
        for (const auto& [name, at] : placed)
            EXPECT_TRUE(showsSomethingAt(target, at, 4)) << name << " is not in the picture";
        EXPECT_FALSE(showsSomethingAt(target, emptyCorner, 4)) << "an empty corner shows something";
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    resetGLTestState();
}

// The render passes of a built room on a real GL context: the ground pass draws the
// room's ground decals from its brushes in its colour scheme, so a picture of it is
// not a cleared frame and shows the ground's colour variation; it records the height
// range of what it drew; a view beside the room still draws the nearest cells; the
// object passes split the visible objects by the first-pass flag.
#include "segment/world_segment.h"

#include "core/service.h"
#include "objects/game_object.h"
#include "render/image_layer.h"
#include "render/resource_mgr.h"
#include "render/shader_program.h"
#include "render/sprite_batch.h"
#include "segment/support/world_view_shaders.h"
#include "support/data_set_files.h"
#include "support/gl_test_context.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using worldview::kClearColor;
using worldview::kFragmentShader;
using worldview::kVertexShader;

// Returns an empty string when the data set has no level file; the test asserts against that.
std::string firstLevelFile()
{
    const std::vector<std::string> files = fixtures::dataSetLevelFiles();
    return files.empty() ? std::string() : files.front();
}

// An object whose draw only appends its label to a shared log, so the test can see which render
// pass drew which objects.
class Probe : public AGameObject {
public:
    Probe(glm::vec2 at, uint32_t flags, std::vector<std::string>& log, std::string label)
        : m_log(log), m_label(std::move(label))
    {
        m_agot = kAgotStatic;
        m_aabbRadius = 20.0f;
        m_body.radius = 20.0f;
        m_flags = flags;
        setPosition({at.x, at.y, 0.0f});
    }
    void draw() override { m_log.push_back(m_label); }

private:
    // The log is a reference to a vector owned by the test. The segment is declared after the log,
    // so it is destroyed first and no probe outlives the vector.
    std::vector<std::string>& m_log;
    std::string m_label;
};

TEST(WorldSegmentRender, aBuiltRoomDrawsItsGroundWithColourVariation)
{
    if (!ensureGLTestContext())
        GTEST_SKIP() << glTestContextError();
    resetGLTestState();
    // Draws into an offscreen 200 by 120 target rather than a window.
    TestFramebuffer target(200, 120);
    ASSERT_TRUE(target.isComplete());
    target.bind();
    XKShaderProgram program;
    ASSERT_TRUE(program.compileAndLink(kVertexShader, kFragmentShader));

    XKServiceScope<XKResourceMgr> resources;
    // Both layers use the test shader and a 60000-vertex capacity. Only the ground and static
    // layers are defined.
    resources->getSpriteBatch().init(65536);
    resources->defineLayer("ground", kLayerGround);
    resources->defineLayer("static", kLayerStatic);
    XKImageLayerSettings settings;
    settings.program = &program;
    settings.vertexCapacity = 60000;
    for (int32_t layer : {kLayerGround, kLayerStatic})
        resources->getLayer(layer)->setSettings(settings);

    const std::string file = firstLevelFile();
    ASSERT_FALSE(file.empty());
    std::unique_ptr<AWorldSegment> segment(createWorldSegment("render", file, 5, 0, false, 0, nullptr));
    ASSERT_NE(segment, nullptr) << file;
    // The scheme image is present only because a resource manager is in scope. Without one, the
    // build falls back to the built-in colour.
    ASSERT_NE(segment->m_colorScheme.image, nullptr) << "the colour scheme did not load";
    resources->packAndUploadLayers();

    const glm::vec4 view{-1000.0f, -600.0f, 1000.0f, 600.0f};
    program.use();
    XKShaderProgram::setUniform4f(program.getUniformLocation("u_view"), view.x, view.y, view.z, view.w);
    XKShaderProgram::setUniform1i(program.getUniformLocation("u_texture"), 0);
    // The eye sits 2600 units above the view centre.
    const XKCameraEyeTerms eye{{0.0f, 0.0f, 2600.0f}, 0.4f, 0.25f};
    segment->prepareRender(view, view, eye, nullptr);
    target.clear(kClearColor);
    segment->renderGround();
    glDisable(GL_DEPTH_TEST);

    std::set<uint32_t> colours;
    int cleared = 0;
    // Samples every fourth pixel starting at 2: 30 columns by 30 rows, 900 samples.
    for (int32_t y = 2; y < target.height(); y += 4) {
        for (int32_t x = 2; x < target.width(); x += 4) {
            const uint32_t pixel = target.readPixel(x, y);
            colours.insert(pixel);
            cleared += pixel == kClearColor ? 1 : 0;
        }
    }
    const int samples = (target.height() / 4) * (target.width() / 4);
    // At most 89 of the 900 samples may show the clear colour, and more than 20 distinct colours
    // must appear.
    EXPECT_LT(cleared, samples / 10) << "most of the view shows no ground";
    EXPECT_GT(colours.size(), 20u) << "the ground shows no colour variation";
    // The lowest ground height falls below float max only once the pass has recorded a drawn
    // height.
    EXPECT_LT(segment->m_lowestGroundHeight, std::numeric_limits<float>::max());
    EXPECT_LE(segment->m_lowestGroundHeight, segment->m_highestGroundHeight);

    // A view entirely beside the room still draws its nearest cells (the range is
    // taken from them).
    const glm::vec4 beside{segment->m_rect.z + 3000.0f, 0.0f, segment->m_rect.z + 4000.0f, 600.0f};
    segment->prepareRender(beside, beside, eye, nullptr);
    segment->renderGround();
    glDisable(GL_DEPTH_TEST);
    EXPECT_LT(segment->m_lowestGroundHeight, std::numeric_limits<float>::max());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The segment is destroyed before the GL test state is reset.
    segment.reset();
    resetGLTestState();
}

// Four probes: a plain one, one flagged first-pass, a hidden one, and one at 900,900, outside the
// view's ±500 by ±300. The first pass should draw only "first". The main pass should draw only
// "plain", leaving out the hidden, distant and first-pass probes.
TEST(WorldSegmentRender, objectPassesSplitByTheFirstPassFlagAndSkipHiddenObjects)
{
    if (!ensureGLTestContext())
        GTEST_SKIP() << glTestContextError();
    resetGLTestState();
    XKServiceScope<XKResourceMgr> resources;
    // A sprite batch of 16 is enough, since the probes draw nothing.
    resources->getSpriteBatch().init(16);
    resources->defineLayer("static", kLayerStatic); // the wind particles' layer
    std::vector<std::string> log;
    AWorldSegment segment(1);
    segment.setRect({-1000.0f, -1000.0f, 1000.0f, 1000.0f});
    segment.addObject(new Probe({0.0f, 0.0f}, 0, log, "plain"), true);
    segment.addObject(new Probe({50.0f, 0.0f}, kObjectFlagFirstPass, log, "first"), true);
    segment.addObject(new Probe({-50.0f, 0.0f}, kObjectFlagHidden, log, "hidden"), true);
    segment.addObject(new Probe({900.0f, 900.0f}, 0, log, "far away"), true);
    const glm::vec4 view{-500.0f, -300.0f, 500.0f, 300.0f};
    segment.prepareRender(view, view, XKCameraEyeTerms{{0.0f, 0.0f, 2600.0f}, 0.2f, 0.12f}, nullptr);
    segment.renderFirstPassObjects();
    EXPECT_EQ(log, std::vector<std::string>{"first"});
    log.clear();
    segment.renderObjects();
    EXPECT_EQ(log, std::vector<std::string>{"plain"});
    glDisable(GL_DEPTH_TEST);
    resetGLTestState();
}

} // namespace

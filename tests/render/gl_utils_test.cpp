// The fixed GL call sequences against a real 3.3 core context: packed colours
// cleared with the right channel order, the depth, culling, scissor and polygon
// offset states each sequence leaves, and the default framebuffer's viewport.
#include "render/gl_utils.h"

#include "core/window_size.h"
#include "render/gl_state.h"
#include "support/gl_driver_pin.h"
#include "support/gl_test_context.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

bool depthTestIs(GLint function)
{
    // glGetIntegerv reports the boolean write mask as GL_TRUE or GL_FALSE in an integer.
    GLint writes = 0;
    glGetIntegerv(GL_DEPTH_WRITEMASK, &writes);
    GLint current = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &current);
    // All three must hold, so callers that cleared the write mask first also prove the sequence
    // turned depth writes back on.
    return glIsEnabled(GL_DEPTH_TEST) && current == function && writes == GL_TRUE;
}

class GLUtils : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ensureGLTestContext()) << glTestContextError();
        pinLoadedGLDrivers();
        resetGLTestState();
    }
};

// Reads a single float, so it only suits states that hold one value.
GLfloat getFloat(GLenum which)
{
    GLfloat value = 0.0f;
    glGetFloatv(which, &value);
    return value;
}

} // namespace

TEST_F(GLUtils, clearsUsePackedColoursWithRedInTheLowestByte)
{
    TestFramebuffer target(8, 8);
    ASSERT_TRUE(target.isComplete());
    target.bind();
    const uint32_t colors[] = {kStartFrameColor, 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x80402010u};
    for (uint32_t color : colors) {
        // Clearing to 0 first means a clear that did nothing would leave 0, not the previous
        // colour, and so fail.
        clearColor(0);
        clearColor(color);
        // The packed value read back must equal the one cleared, so clear and read agree on byte
        // order; for 0xFF0000FF red is 0xFF in the lowest byte and alpha 0xFF in the top byte.
        EXPECT_EQ(target.readPixel(3, 3), color) << std::hex << color;
        clearColorDepth(0);
        clearColorDepth(color);
        EXPECT_EQ(target.readPixel(3, 3), color) << std::hex << color;
    }
    // Red sits in the lowest byte and blue in byte 2, so the start colour has red 17 and blue 16.
    EXPECT_EQ(kStartFrameColor & 0xFFu, 17u);
    EXPECT_EQ((kStartFrameColor >> 16) & 0xFFu, 16u);
    // GL errors stay set until read, so this one check covers every call above.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLUtils, stateSequencesLeaveTheirState)
{
    struct Case {
        const char* name;
        std::function<void()> apply;
        std::function<bool()> holds;
    };
    // Each apply first moves the state away from what the sequence should leave, so a sequence
    // that does nothing fails; the cases run in order on one context, so each off case follows the
    // matching on case.
    const Case cases[] = {
        {"depth less", [] { glDepthMask(GL_FALSE); setDepthTestLess(); }, [] { return depthTestIs(GL_LESS); }},
        {"depth less-equal", [] { glDepthMask(GL_FALSE); setDepthTestLessEqual(); },
            [] { return depthTestIs(GL_LEQUAL); }},
        {"depth off, writes on", [] { glDepthMask(GL_FALSE); disableDepthTest(); },
            [] { return !glIsEnabled(GL_DEPTH_TEST) && getGLInteger(GL_DEPTH_WRITEMASK) == GL_TRUE; }},
        {"back-face culling", [] { glCullFace(GL_FRONT); enableBackFaceCulling(); },
            [] { return glIsEnabled(GL_CULL_FACE) && getGLInteger(GL_CULL_FACE_MODE) == GL_BACK; }},
        {"culling off", disableCulling, [] { return !glIsEnabled(GL_CULL_FACE); }},
        {"alpha blending",
            [] {
                // Blend factors are first set to something else through the cache and blending is
                // turned off, so enableAlphaBlend must both enable blending and set both factors.
                setBlendFunc(GL_ONE, GL_ONE);
                disableBlend();
                enableAlphaBlend();
            },
            [] {
                return glIsEnabled(GL_BLEND) && getGLInteger(GL_BLEND_SRC_RGB) == GL_SRC_ALPHA &&
                    getGLInteger(GL_BLEND_DST_RGB) == GL_ONE_MINUS_SRC_ALPHA;
            }},
        {"scissor", [] { enableScissor(); setScissor(1, 2, 3, 4); },
            [] {
                GLint box[4] = {};
                // The scissor box comes back as x, y, width and height.
                glGetIntegerv(GL_SCISSOR_BOX, box);
                return glIsEnabled(GL_SCISSOR_TEST) && box[0] == 1 && box[1] == 2 && box[2] == 3 && box[3] == 4;
            }},
        {"scissor off", disableScissor, [] { return !glIsEnabled(GL_SCISSOR_TEST); }},
        {"polygon offset", enablePolygonOffset,
            [] {
                // Exact comparison against the float literals: the values read back must be the
                // ones enablePolygonOffset passes.
                return glIsEnabled(GL_POLYGON_OFFSET_FILL) && getFloat(GL_POLYGON_OFFSET_FACTOR) == 1.1f &&
                    getFloat(GL_POLYGON_OFFSET_UNITS) == 4.0f;
            }},
        {"polygon offset off", disablePolygonOffset, [] { return !glIsEnabled(GL_POLYGON_OFFSET_FILL); }},
    };
    for (const Case& c : cases) {
        c.apply();
        EXPECT_TRUE(c.holds()) << c.name;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLUtils, defaultFramebufferTakesTheWholeWindow)
{
    TestFramebuffer target(8, 8);
    ASSERT_TRUE(target.isComplete());
    // Binding the test target first means the check below proves bindDefaultFramebuffer switched
    // to framebuffer 0 instead of finding it already bound.
    target.bind();
    // bindDefaultFramebuffer takes the viewport size from these globals, as the four viewport
    // checks show.
    g_windowWidth = 320;
    g_windowHeight = 200;
    bindDefaultFramebuffer();
    EXPECT_EQ(getGLInteger(GL_DRAW_FRAMEBUFFER_BINDING), 0);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], 320);
    EXPECT_EQ(viewport[3], 200);
    waitForGpu(); // returns once everything issued has finished
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Render targets on a real GL context: colour with a depth texture or renderbuffer,
// destroy and re-create, and the 2048 x 2048 shadow-map target with hardware depth
// comparison.
#include "render/render_target.h"

#include "render/gl_state.h"
#include "support/gl_test_context.h"

#include <gtest/gtest.h>

namespace {

// Binds the texture on unit 0 through bindTexture and then queries the GL_TEXTURE_2D target, so it
// only reads correctly for 2D textures. It leaves that texture bound on unit 0.
GLint textureParameter(uint32_t texture, GLenum name)
{
    bindTexture(GL_TEXTURE0, texture);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

class RenderTargets : public testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp ends the test before its body runs. Resetting GL state keeps
        // bindings left by an earlier test from leaking into this one.
        ASSERT_TRUE(ensureGLTestContext()) << glTestContextError();
        resetGLTestState();
    }
};

TEST_F(RenderTargets, colourWithDepthVariants)
{
    // withDepth and asTexture are passed to create, while texture and renderbuffer are the
    // expected results. For example, {false, true} expects neither depth object, because asTexture
    // has no effect without depth.
    struct Case { bool withDepth, asTexture; bool texture, renderbuffer; };
    const Case kCases[] = {
        {true, true, true, false},
        {true, false, false, true},
        {false, true, false, false},
    };
    for (const Case& c : kCases) {
        XKRenderTarget target;
        target.create(80, 40, c.withDepth, c.asTexture);
        EXPECT_EQ(target.getWidth(), 80);
        EXPECT_EQ(target.getHeight(), 40);
        EXPECT_NE(target.getColorTexture(), 0u);
        EXPECT_NE(target.getFramebuffer(), 0u);
        EXPECT_EQ(target.getDepthTexture() != 0, c.texture);
        EXPECT_EQ(target.getDepthRenderbuffer() != 0, c.renderbuffer);
        // The status can only be checked on a bound framebuffer. Binding 0 afterwards keeps later
        // calls from drawing into the target.
        glBindFramebuffer(GL_FRAMEBUFFER, target.getFramebuffer());
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        EXPECT_EQ(textureParameter(target.getColorTexture(), GL_TEXTURE_MIN_FILTER), GL_LINEAR);
        EXPECT_EQ(textureParameter(target.getColorTexture(), GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        if (c.texture) {
            // A colour target's depth texture has comparison off and border wrapping, unlike the
            // shadow map's texture checked below.
            EXPECT_EQ(textureParameter(target.getDepthTexture(), GL_TEXTURE_COMPARE_MODE), GL_NONE);
            EXPECT_EQ(textureParameter(target.getDepthTexture(), GL_TEXTURE_WRAP_S), GL_CLAMP_TO_BORDER);
        }
        // Binding sets the viewport to the target.
        target.bind();
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], 80);
        EXPECT_EQ(viewport[3], 40);
        XKRenderTarget::unbind();

        // After destroy, every handle and the size read back as zero. The glGetError check then
        // catches any GL error raised since the last check, from create through destroy.
        target.destroy();
        EXPECT_EQ(target.getWidth(), 0);
        EXPECT_EQ(target.getFramebuffer(), 0u);
        EXPECT_EQ(target.getColorTexture(), 0u);
        EXPECT_EQ(target.getDepthTexture(), 0u);
        EXPECT_EQ(target.getDepthRenderbuffer(), 0u);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(RenderTargets, createReplacesTheOldObjects)
{
    XKRenderTarget target;
    target.create(32, 32, true, true);
    // The second create replaces the first target's objects without a destroy in between. The zero
    // depth texture and the absence of a GL error show that the old objects were replaced.
    target.create(16, 8, false, false);
    EXPECT_EQ(target.getWidth(), 16);
    EXPECT_EQ(target.getDepthTexture(), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderTargets, shadowMapComparesDepth)
{
    XKShadowMapTarget shadow;
    shadow.create();
    EXPECT_EQ(shadow.getWidth(), kShadowMapSize);
    EXPECT_EQ(shadow.getHeight(), kShadowMapSize);
    ASSERT_NE(shadow.getDepthTexture(), 0u);
    glBindFramebuffer(GL_FRAMEBUFFER, shadow.getFramebuffer());
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Compare mode with GL_LESS and nearest filtering are the settings under which sampling
    // returns a depth comparison instead of a raw depth value.
    EXPECT_EQ(textureParameter(shadow.getDepthTexture(), GL_TEXTURE_COMPARE_MODE), GL_COMPARE_REF_TO_TEXTURE);
    EXPECT_EQ(textureParameter(shadow.getDepthTexture(), GL_TEXTURE_COMPARE_FUNC), GL_LESS);
    EXPECT_EQ(textureParameter(shadow.getDepthTexture(), GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    shadow.bind();
    // Clearing to 0.25 and reading one pixel shows the depth attachment is writable and readable.
    // The 1e-4 tolerance allows for depth-format quantisation.
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    float depth = 0.0f;
    glReadPixels(5, 5, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_NEAR(depth, 0.25f, 1e-4f);
    // The clear depth is global GL state, so it is set back to the default 1.0 for later tests.
    glClearDepth(1.0);
    XKShadowMapTarget::unbind();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace

// The fixed GL call sequences.
#include "render/gl_utils.h"

#include "core/window_size.h"
#include "render/gl_state.h"

namespace {

// Passed to glPolygonOffset by enablePolygonOffset. The factor scales with each polygon's depth
// slope and the units with the smallest resolvable depth step, so positive values push filled
// polygons away from the viewer.
constexpr float kPolygonOffsetFactor = 1.1f;
constexpr float kPolygonOffsetUnits = 4.0f;

void setClearColor(uint32_t color)
{
    // One byte per channel, red in the lowest. kStartFrameColor 0xFF100011 gives red 17/255, green
    // 0, blue 16/255 and alpha 1.
    glClearColor(static_cast<float>(color & 0xFFu) / 255.0f, static_cast<float>((color >> 8) & 0xFFu) / 255.0f,
        static_cast<float>((color >> 16) & 0xFFu) / 255.0f, static_cast<float>((color >> 24) & 0xFFu) / 255.0f);
}

} // namespace

void enableAlphaBlend()
{
    enableBlend();
    // The factors go through the binding cache, so setting the same pair again reaches GL only
    // after resetGLStateCache.
    setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void clearColorDepth(uint32_t color)
{
    setClearColor(color);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void clearColor(uint32_t color)
{
    setClearColor(color);
    glClear(GL_COLOR_BUFFER_BIT);
}

void bindDefaultFramebuffer()
{
    // loadGLFunctions leaves a missing entry point null; the viewport is still set in that case.
    if (glBindFramebuffer != nullptr)
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The global window size is read on each call, so a call after a resize makes the viewport
    // cover the new window.
    glViewport(0, 0, g_windowWidth, g_windowHeight);
}

void waitForGpu()
{
    waitForGLFence();
}

void setDepthTestLess()
{
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
}

void setDepthTestLessEqual()
{
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
}

void disableDepthTest()
{
    glDisable(GL_DEPTH_TEST);
    // Depth writes stay on because glClear honours the depth mask. With writes off, clearDepth and
    // clearColorDepth would leave the depth buffer untouched.
    glDepthMask(GL_TRUE);
}

void enableBackFaceCulling()
{
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
}

void disableCulling()
{
    glDisable(GL_CULL_FACE);
}

void enableScissor()
{
    glEnable(GL_SCISSOR_TEST);
}

void setScissor(int32_t x, int32_t y, int32_t width, int32_t height)
{
    glScissor(x, y, width, height);
}

void disableScissor()
{
    glDisable(GL_SCISSOR_TEST);
}

void enablePolygonOffset()
{
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(kPolygonOffsetFactor, kPolygonOffsetUnits);
}

void disablePolygonOffset()
{
    glDisable(GL_POLYGON_OFFSET_FILL);
}

void clearDepth()
{
    glClear(GL_DEPTH_BUFFER_BIT);
}

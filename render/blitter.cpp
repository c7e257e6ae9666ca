// The screen-space blitter (see blitter.h). Its projection maps window pixels to clip
// space with the origin at the top-left corner and y growing downwards.
#include "render/blitter.h"

#include "core/window_size.h"
#include "render/gl_state.h"
#include "render/resource_mgr.h"
#include "render/shader_program.h"
#include "render/texture.h"

#include <algorithm>

namespace {

// Alpha occupies the top byte of a colour; the RGB bits are kept by masking with the complement.
constexpr uint32_t kAlphaMask = 0xFF000000u;
constexpr int kAlphaShift = 24;
constexpr uint32_t kWhiteNoAlpha = 0x00FFFFFFu;
// The colour buffer draws with texture id 0, but it is still handed this 16 by 16 size as if a
// texture were bound.
constexpr int32_t kFillTextureSize = 16; // texels of the pretend texture behind a fill

// trunc(value), kept inside a byte (a factor above 1 or below 0 must not wrap).
uint32_t toByte(float value)
{
    // The clamp comes before the cast, so 200 x 1.5 = 300 gives 255 instead of wrapping, and a
    // negative product gives 0; 127.5 truncates to 127.
    return static_cast<uint32_t>(std::clamp(value, 0.0f, 255.0f));
}

// Sizing, texture and program are all set before prepare(), which comes last.
void setUpBuffer(XKBlitVertexBuffer& buffer, XKShaderProgram* program)
{
    buffer.resize(kBlitterBufferVertices);
    buffer.setTexture(nullptr);
    buffer.setProgram(program);
    buffer.prepare();
}

} // namespace

bool XKBlitter::loadShaders()
{
    XKResourceMgr* manager = XKResourceMgr::instance();
    if (manager == nullptr)
        return false;
    // The same name is passed as both of the first two arguments.
    XKShaderProgram* texProgram = manager->getShaderProgram(kBlitterTextureProgram, kBlitterTextureProgram, nullptr);
    XKShaderProgram* colorProgram = manager->getShaderProgram(kBlitterColorProgram, kBlitterColorProgram, nullptr);
    // Runs even when a program failed to load, so the buffers are set up with whatever came back,
    // including null; the return value alone reports the failure.
    setPrograms(texProgram, colorProgram);
    return texProgram != nullptr && colorProgram != nullptr;
}

void XKBlitter::setPrograms(XKShaderProgram* texProgram, XKShaderProgram* colorProgram)
{
    m_texProgram = texProgram;
    m_colorProgram = colorProgram;
    setUpBuffer(m_texturedBuffer, m_texProgram);
    setUpBuffer(m_colorBuffer, m_colorProgram);
    // Done last, so both freshly prepared buffers receive the current window matrix.
    updateProjection();
}

void XKBlitter::updateProjection()
{
    // A zero or negative window size becomes 1, so the divisions below never divide by zero.
    const float width = static_cast<float>(g_windowWidth > 0 ? g_windowWidth : 1);
    const float height = static_cast<float>(g_windowHeight > 0 ? g_windowHeight : 1);
    // Column-major: x' = 2x/W - 1, y' = 1 - 2y/H, z and w unchanged.
    const float matrix[16] = {
        2.0f / width, 0.0f, 0.0f, 0.0f,
        0.0f, -2.0f / height, 0.0f, 0.0f,
        0.0f, 0.0f, 1.0f, 0.0f,
        -1.0f, 1.0f, 0.0f, 1.0f,
    };
    // Both buffers share one projection. With W = 800, x = 0 maps to -1 and x = 800 to 1; with H =
    // 600, y = 0 maps to 1 and y = 600 to -1.
    m_texturedBuffer.setMatrix(matrix);
    m_colorBuffer.setMatrix(matrix);
}

void XKBlitter::fillRect(float x0, float y0, float x1, float y1, bool blend, uint32_t color)
{
    if (blend) {
        m_colorBuffer.setBlendEnabled(true);
        m_colorBuffer.setBlendFactors(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        m_colorBuffer.setBlendEnabled(false);
        // Factors are set on both branches, so each call fully decides the buffer's blend state.
        // One and zero write the source unchanged.
        m_colorBuffer.setBlendFactors(GL_ONE, GL_ZERO);
    }
    m_colorBuffer.setColor(color);
    m_colorBuffer.setTextureId(0, kFillTextureSize, kFillTextureSize);
    // Each call discards what the buffer held, appends one rectangle and draws at once: one draw
    // call per rectangle.
    m_colorBuffer.clear();
    m_colorBuffer.appendRect(x0, y0, x1, y1);
    m_colorBuffer.drawTriangles();
}

void XKBlitter::fillScreen(uint32_t color, float alphaFactor)
{
    // Exactly 1 skips the rescale. Alpha 0x80 (128) with factor 0.5 gives 64, stored back into the
    // top byte with RGB unchanged.
    if (alphaFactor != 1.0f) {
        const float alpha = static_cast<float>(color >> kAlphaShift);
        color = (color & ~kAlphaMask) | (toByte(alpha * alphaFactor) << kAlphaShift);
    }
    // Always blended, over 0,0 to the window size in pixels.
    fillRect(0.0f, 0.0f, static_cast<float>(g_windowWidth), static_cast<float>(g_windowHeight), true, color);
}

void XKBlitter::drawTexture(float x, float y, XKTexture* texture, uint32_t color, float scale)
{
    // With a null texture nothing is drawn and the buffer's state is left as it was.
    if (texture == nullptr)
        return;
    m_texturedBuffer.setBlendEnabled(true);
    m_texturedBuffer.setBlendFactors(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    m_texturedBuffer.setColor(color);
    m_texturedBuffer.setTexture(texture);
    // The source rectangle spans the whole texture in texels, starting at 0,0.
    const XKTexRect rect{0, 0, static_cast<int16_t>(texture->getWidth()), static_cast<int16_t>(texture->getHeight())};
    m_texturedBuffer.clear();
    m_texturedBuffer.appendTexturedRectScaled(x, y, rect, scale);
    m_texturedBuffer.drawTriangles();
}

void XKBlitter::drawTextureUnscaled(float x, float y, XKTexture* texture, uint32_t color)
{
    drawTexture(x, y, texture, color, 1.0f);
}

void XKBlitter::drawTextureFaded(float x, float y, XKTexture* texture, float alpha)
{
    // Alpha 0.5 gives trunc(127.5) = 127, so the colour is 0x7FFFFFFF; alpha above 1 clamps to
    // 255.
    drawTextureUnscaled(x, y, texture, kWhiteNoAlpha | (toByte(alpha * 255.0f) << kAlphaShift));
}

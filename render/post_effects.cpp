// XKPostEffects (see post_effects.h).
#include "render/post_effects.h"

#include "core/window_size.h"
#include "render/gl_state.h"
#include "render/resource_mgr.h"
#include "render/shader_program.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Index preset - 1: preset 1 is 1280 x 720 and preset 4 is 2880 x 1620.
constexpr XKRenderSize kPresetSizes[4] = {{1280, 720}, {1440, 900}, {1920, 1080}, {2880, 1620}};
constexpr float kColorToUnit = 0.003921569f; // 1 / 255

// RGB -> YIQ, YIQ -> RGB, listed row by row.
constexpr float kRgbToYiq[9] = {0.299f, 0.587f, 0.114f, 0.595716f, -0.274453f, -0.321263f,
                                0.211456f, -0.522591f, 0.311135f};
constexpr float kYiqToRgb[9] = {1.0f, 0.9563f, 0.621f, 1.0f, -0.2721f, -0.6474f, 1.0f, -1.107f, 1.7046f};

// Row-major 3 x 3 product out = a * b. `out` must be distinct from both inputs, since each of its
// rows is written while the inputs are still being read.
void multiplyRows(const float* a, const float* b, float* out)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k)
                sum += a[i * 3 + k] * b[k * 3 + j];
            out[i * 3 + j] = sum;
        }
}

uint32_t whiteWithAlpha(float alpha)
{
    // Truncated, then clamped: 1.2 gives 255, -0.1 gives 0.
    const int32_t a = std::clamp(static_cast<int32_t>(alpha * 255.0f), 0, 255);
    return 0x00FFFFFFu | (static_cast<uint32_t>(a) << 24);
}

XKShaderProgram* loadProgram(const char* vertex, const char* fragment, XKShaderBinder* binder)
{
    XKResourceMgr* manager = XKResourceMgr::instance();
    XKShaderProgram* program = manager ? manager->getShaderProgram(vertex, fragment, binder) : nullptr;
    // A cached program keeps the binder it was first loaded with; one that lost it
    // (its chain was destroyed) takes this one.
    if (program && !program->getBinder())
        program->setBinder(binder);
    return program;
}

} // namespace

// The preset is clamped into 1 to 4, then each axis takes the smaller of the preset and window
// sizes, with kMinRenderSize as the result whenever the window is below it. For example, preset 3
// in a 1600 x 900 window gives 1600 x 900, and preset 0 is treated as preset 1.
XKRenderSize computeRenderSize(int32_t preset, int32_t windowWidth, int32_t windowHeight)
{
    const XKRenderSize wanted = kPresetSizes[std::clamp(preset, 1, 4) - 1];
    auto axis = [](int32_t window, int32_t presetSize) {
        return window < kMinRenderSize ? kMinRenderSize : std::min(presetSize, window);
    };
    return {axis(windowWidth, wanted.width), axis(windowHeight, wanted.height)};
}

// The matrix converts RGB to YIQ, scales luma by `value`, rotates the I/Q chroma plane by
// `hueAngle` and scales it by saturation * value, then converts back. Angle 0 with saturation 1
// and value 1 gives the identity, up to the rounding of the constants.
glm::mat3 buildHsvMatrix(float hueAngle, float saturation, float value)
{
    const float c = saturation * value * std::cos(hueAngle);
    const float s = saturation * value * std::sin(hueAngle);
    const float rotate[9] = {value, 0.0f, 0.0f, 0.0f, c, -s, 0.0f, s, c};
    float br[9];
    float m[9];
    multiplyRows(kYiqToRgb, rotate, br);
    multiplyRows(br, kRgbToYiq, m);
    // glm::make_mat3 reads the array column by column, so the returned matrix holds the transpose
    // of the row-major product `m`.
    return glm::make_mat3(m);
}

// Blending starts disabled. Only the alpha-blended passes turn it on, and they turn it off again
// afterwards.
XKPostEffects::XKPostEffects()
{
    m_vertexBuffer.setBlendFactors(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    m_vertexBuffer.setBlendEnabled(false);
}

XKPostEffects::~XKPostEffects()
{
    // The vertex buffer lets go of its program before any program is released below.
    m_vertexBuffer.setProgram(nullptr);
    for (XKRenderTarget& target : m_sceneTargets)
        target.destroy();
    for (XKRenderTarget& target : m_blurTargets)
        target.destroy();
    // Any of these may be null if loadShaders failed part-way; only loaded ones are released.
    XKShaderProgram* programs[] = {m_copyProgram,     m_blurHProgram,      m_blurVProgram,
                                   m_hsvProgram,      m_hueBlendProgram,   m_pureBlurHProgram,
                                   m_pureBlurVProgram, m_colorProgram,     m_depthComboProgram};
    const XKShaderBinder* binders[] = {&m_textureBinder,  &m_pureBlurHBinder, &m_pureBlurVBinder,
                                       &m_depthComboBinder, &m_hsvBinder,     &m_hueBlendBinder};
    for (XKShaderProgram* program : programs) {
        if (!program)
            continue;
        // A cached program must not keep a binder that dies with the chain.
        if (std::find(std::begin(binders), std::end(binders), program->getBinder()) != std::end(binders))
            program->setBinder(nullptr);
        // Clearing the current-program record keeps a released program from being treated as
        // already bound.
        if (getCurrentProgram() == program)
            setCurrentProgram(nullptr);
        if (XKResourceMgr* manager = XKResourceMgr::instance())
            manager->releaseShaderProgram(program);
    }
}

bool XKPostEffects::loadShaders(int32_t width, int32_t height)
{
    m_copyProgram = loadProgram("post_tex2dc", "post_tex2dc", &m_textureBinder);
    m_blurHProgram = loadProgram("post_blurh_tex2d", "post_blur_tex2d", &m_textureBinder);
    m_blurVProgram = loadProgram("post_blurv_tex2d", "post_blur_tex2d", &m_textureBinder);
    m_hsvProgram = loadProgram("post_hsv_tex2d", "post_hsv_tex2d", &m_hsvBinder);
    m_hueBlendProgram = loadProgram("post_hsv_tex2d", "post_hue_blend_tex2d", &m_hueBlendBinder);
    m_pureBlurHProgram = loadProgram("post_pureblurh_tex2d", "post_pureblur_tex2d", &m_pureBlurHBinder);
    m_pureBlurVProgram = loadProgram("post_pureblurv_tex2d", "post_pureblur_tex2d", &m_pureBlurVBinder);
    m_colorProgram = loadProgram("post_tex2dc_color", "post_tex2dc_nopa", &m_textureBinder);
    m_depthComboProgram = loadProgram("post_depth_combo_tex2d", "post_depth_combo_tex2d", &m_depthComboBinder);
    // All nine programs must load. Otherwise every pass below returns at once, although the
    // programs that did load stay held until destruction.
    m_ready = m_copyProgram && m_blurHProgram && m_blurVProgram && m_hsvProgram && m_hueBlendProgram &&
              m_pureBlurHProgram && m_pureBlurVProgram && m_colorProgram && m_depthComboProgram;

    m_vertexBuffer.resize(kPostVertexCapacity);
    m_vertexBuffer.setTextureId(0);
    m_vertexBuffer.setProgram(m_colorProgram);
    if (m_colorProgram)
        m_vertexBuffer.prepare();
    m_vertexBuffer.setBlendEnabled(false);
    m_vertexBuffer.clear();

    m_sceneWidth = width;
    m_sceneHeight = height;
    // Only the pointers are set here; the render targets themselves are created later by
    // prepareTargets().
    m_current = &m_sceneTargets[0];
    m_other = &m_sceneTargets[1];
    m_blurTargetH = &m_blurTargets[0];
    m_blurTargetV = &m_blurTargets[1];
    return m_ready;
}

// Runs once. Scene targets get depth, kept as a texture when m_depthAsTexture is set; the two blur
// targets are squares of kBlurTargetSize with no depth.
void XKPostEffects::prepareTargets()
{
    if (m_targetsMade)
        return;
    for (XKRenderTarget& target : m_sceneTargets)
        target.create(m_sceneWidth, m_sceneHeight, true, m_depthAsTexture);
    for (XKRenderTarget& target : m_blurTargets)
        target.create(kBlurTargetSize, kBlurTargetSize, false, false);
    m_targetsMade = true;
}

void XKPostEffects::resize(int32_t width, int32_t height)
{
    // The size is stored even before the targets exist, so a later prepareTargets() creates them
    // at this size.
    m_sceneWidth = width;
    m_sceneHeight = height;
    if (!m_targetsMade)
        return;
    // Unchanged sizes keep the existing targets. Blur targets never resize.
    if (m_sceneTargets[0].getWidth() == width && m_sceneTargets[0].getHeight() == height)
        return;
    for (XKRenderTarget& target : m_sceneTargets) {
        target.destroy();
        target.create(width, height, true, m_depthAsTexture);
    }
}

// Ping-pong step: afterwards m_other holds what was last written and is returned, and m_current is
// the target the next pass writes into.
XKRenderTarget* XKPostEffects::swapTargets()
{
    std::swap(m_current, m_other);
    return m_other;
}

void XKPostEffects::bindCurrent()
{
    if (m_current)
        m_current->bind();
}

void XKPostEffects::finishScene()
{
    XKRenderTarget::unbind();
    // Remembered so combineDepth can read the scene's depth texture after later swaps.
    m_sceneTarget = m_current;
}

// Each pass redraws the whole screen from `sourceTexture` into whatever target is bound.
void XKPostEffects::drawPass(XKShaderProgram* program, XKShaderBinder* binder, uint32_t sourceTexture,
                             Geometry geometry)
{
    if (!m_ready || !program)
        return;
    if (binder)
        program->setBinder(binder); // the cache keeps a program's first binder only
    m_vertexBuffer.setProgram(program);
    m_vertexBuffer.setTextureId(sourceTexture);
    switch (geometry) {
    case Geometry::quad:
        m_vertexBuffer.clear();
        m_vertexBuffer.appendFullscreenQuad();
        m_vertexBuffer.drawTriangles();
        break;
    case Geometry::shiftedQuad:
        m_vertexBuffer.clear();
        m_vertexBuffer.appendShiftedScreenQuad();
        m_vertexBuffer.drawTriangles();
        break;
    case Geometry::grid:
        m_vertexBuffer.clear();
        m_vertexBuffer.appendScreenGrid();
        m_vertexBuffer.drawTriangleStrip();
        break;
    // keep draws the vertices left over from the previous pass as a strip, so it must follow a
    // grid pass.
    case Geometry::keep:
        m_vertexBuffer.drawTriangleStrip();
        break;
    }
}

void XKPostEffects::applyHsv(float hueAngle, float saturation, float value)
{
    // The binder is updated even when the chain is not ready.
    m_hsvBinder.setMatrix(buildHsvMatrix(hueAngle, saturation, value));
    if (!m_ready)
        return;
    swapTargets();
    m_current->bind();
    drawPass(m_hsvProgram, &m_hsvBinder, m_other->getColorTexture(), Geometry::quad);
    XKRenderTarget::unbind();
}

void XKPostEffects::applyHueBlend(XKRenderTarget& source, XKRenderTarget& destination, uint32_t color,
                                  float hueBlend, float satScale, float lumScale)
{
    // Red is the lowest byte: 0x000080FF gives about (1.0, 0.502, 0.0).
    const glm::vec3 rgb{static_cast<float>(color & 0xFFu) * kColorToUnit,
                        static_cast<float>((color >> 8) & 0xFFu) * kColorToUnit,
                        static_cast<float>((color >> 16) & 0xFFu) * kColorToUnit};
    m_hueBlendBinder.setParameters(rgb, hueBlend, satScale, lumScale);
    if (!m_ready)
        return;
    destination.bind();
    drawPass(m_hueBlendProgram, &m_hueBlendBinder, source.getColorTexture(), Geometry::quad);
    XKRenderTarget::unbind();
}

void XKPostEffects::applyHueBlendSwapped(uint32_t color, float hueBlend, float satScale, float lumScale)
{
    if (!m_ready)
        return;
    swapTargets();
    applyHueBlend(*m_other, *m_current, color, hueBlend, satScale, lumScale);
}

// Trace with A current and B other: swap, A->B horizontally, swap, B->A vertically. The blurred
// image ends up back in A, which is current again.
void XKPostEffects::blur()
{
    if (!m_ready)
        return;
    swapTargets();
    m_current->bind();
    drawPass(m_blurHProgram, &m_textureBinder, m_other->getColorTexture(), Geometry::grid);
    swapTargets();
    m_current->bind();
    drawPass(m_blurVProgram, &m_textureBinder, m_other->getColorTexture(), Geometry::keep);
    XKRenderTarget::unbind();
}

// Two passes: source goes to destination horizontally, then destination back to source vertically,
// so the result lands in `source` and `destination` is left holding the intermediate.
void XKPostEffects::blendInto(XKRenderTarget& source, XKRenderTarget& destination, float amount, float factorH,
                              float factorV)
{
    if (!m_ready)
        return;
    destination.bind();
    m_pureBlurHBinder.setFactorsAspect(amount, factorH);
    drawPass(m_pureBlurHProgram, &m_pureBlurHBinder, source.getColorTexture(), Geometry::grid);
    source.bind();
    m_pureBlurVBinder.setFactors(amount, factorV);
    drawPass(m_pureBlurVProgram, &m_pureBlurVBinder, destination.getColorTexture(), Geometry::keep);
    XKRenderTarget::unbind();
}

void XKPostEffects::blendBlurred(float amount)
{
    blendIntoSwapped(amount, kBlendBlurFactor, kBlendBlurFactor);
}

// After the first swap, m_other holds the latest image. blendInto writes the result back into it,
// and the second swap makes it current again.
void XKPostEffects::blendIntoSwapped(float amount, float factorH, float factorV)
{
    if (!m_ready)
        return;
    swapTargets();
    blendInto(*m_other, *m_current, amount, factorH, factorV);
    swapTargets();
}

// Blurs the current image into the fixed-size blur targets without swapping; combineDepth reads
// the result from m_blurTargetV.
void XKPostEffects::drawDepthOfField()
{
    if (!m_ready)
        return;
    m_blurTargetH->bind();
    m_pureBlurHBinder.setFactorsAspect(1.0f, kDepthOfFieldSpread);
    drawPass(m_pureBlurHProgram, &m_pureBlurHBinder, m_current->getColorTexture(), Geometry::quad);
    m_blurTargetV->bind();
    m_pureBlurVBinder.setFactors(1.0f, kDepthOfFieldSpread);
    drawPass(m_pureBlurVProgram, &m_pureBlurVBinder, m_blurTargetH->getColorTexture(), Geometry::quad);
    XKRenderTarget::unbind();
}

void XKPostEffects::combineDepth(float nearPlane, float farPlane, float focalDepth, float pureBlur)
{
    if (!m_ready)
        return;
    swapTargets();
    m_current->bind();
    // Falls back to the other target when finishScene has not recorded a scene.
    const XKRenderTarget* scene = m_sceneTarget ? m_sceneTarget : m_other;
    // The depth texture comes from the scene target, the blurred image from m_blurTargetV, and the
    // sharp image from m_other after the swap.
    m_depthComboBinder.setTextures(scene->getDepthTexture(), m_blurTargetV->getColorTexture());
    m_depthComboBinder.setParameters(nearPlane, farPlane, focalDepth, pureBlur);
    drawPass(m_depthComboProgram, &m_depthComboBinder, m_other->getColorTexture(), Geometry::grid);
    XKRenderTarget::unbind();
}

void XKPostEffects::present()
{
    if (!m_ready)
        return;
    // The swap makes m_other the image last written; it is copied into whichever framebuffer is
    // bound at the time, since nothing is bound here.
    swapTargets();
    drawPass(m_copyProgram, &m_textureBinder, m_other->getColorTexture(), Geometry::quad);
}

void XKPostEffects::setAlphaColor(float alpha)
{
    m_vertexBuffer.setColor(whiteWithAlpha(alpha));
}

void XKPostEffects::blendTargetOverScreen(uint32_t texture, int32_t /*width*/, int32_t /*height*/, float alpha)
{
    if (!m_ready)
        return;
    // The buffer's colour is white with the given alpha, so the texture is blended at that
    // opacity. Blending and colour are restored afterwards.
    setAlphaColor(alpha);
    m_vertexBuffer.setBlendFactors(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    m_vertexBuffer.setBlendEnabled(true);
    drawPass(m_colorProgram, &m_textureBinder, texture, Geometry::quad);
    m_vertexBuffer.setBlendEnabled(false);
    m_vertexBuffer.setColor(kVertexBufferDefaultColor);
}

void XKPostEffects::blendPrevious(float alpha)
{
    if (!m_ready)
        return;
    // Blends the other ping-pong target, drawn as a shifted quad, over the current one without
    // swapping.
    m_current->bind();
    setAlphaColor(alpha);
    m_vertexBuffer.setBlendFactors(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    m_vertexBuffer.setBlendEnabled(true);
    drawPass(m_colorProgram, &m_textureBinder, m_other->getColorTexture(), Geometry::shiftedQuad);
    XKRenderTarget::unbind();
    m_vertexBuffer.setBlendEnabled(false);
    m_vertexBuffer.setColor(kVertexBufferDefaultColor);
}

void XKPostEffects::blendTextureByColor(uint32_t texture, int32_t /*width*/, int32_t /*height*/)
{
    if (!m_ready)
        return;
    // Blends per channel: the result is src * src + dst * (1 - src), so white in the texture keeps
    // its own colour and black leaves the screen as it was. The usual alpha factors are restored
    // afterwards.
    m_vertexBuffer.setBlendFactors(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
    m_vertexBuffer.setBlendEnabled(true);
    drawPass(m_copyProgram, &m_textureBinder, texture, Geometry::quad);
    m_vertexBuffer.setBlendEnabled(false);
    m_vertexBuffer.setBlendFactors(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void XKPostEffects::drawWarped(glm::vec2 corner0, glm::vec2 corner1, glm::vec2 corner2, glm::vec2 corner3,
                               bool mirror)
{
    if (!m_ready)
        return;
    // Bilinear blend of the corners: a runs from the corner0/corner1 edge to the corner2/corner3
    // edge, and b runs across each edge. a = b = 0.5 gives the mean of all four corners.
    auto point = [&](float a, float b) {
        const glm::vec2 left = corner0 + (corner2 - corner0) * a;
        const glm::vec2 right = corner1 + (corner3 - corner1) * a;
        return left + (right - left) * b;
    };
    m_copyProgram->setBinder(&m_textureBinder);
    m_vertexBuffer.setProgram(m_copyProgram);
    // Reads the other target without swapping and draws into whatever target is bound.
    m_vertexBuffer.setTextureId(m_other->getColorTexture());
    m_vertexBuffer.setBlendEnabled(false);
    m_vertexBuffer.clear();
    for (int32_t i = 0; i < kWarpSteps; ++i) {
        const float a0 = static_cast<float>(i) / kWarpSteps;
        const float a1 = static_cast<float>(i + 1) / kWarpSteps;
        for (int32_t j = 0; j < kWarpAcross; ++j) {
            const float b0 = static_cast<float>(j) / kWarpAcross;
            const float b1 = static_cast<float>(j + 1) / kWarpAcross;
            const float u0 = mirror ? 1.0f - b0 : b0;
            const float u1 = mirror ? 1.0f - b1 : b1;
            // v = 1 - a flips the texture vertically, and `mirror` flips u as well.
            m_vertexBuffer.appendQuadCorners(point(a0, b0), point(a0, b1), point(a1, b0), point(a1, b1), u0,
                                             1.0f - a0, u1, 1.0f - a1, kVertexBufferDefaultColor);
        }
    }
    m_vertexBuffer.drawTriangles();
}

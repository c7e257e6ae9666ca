// The binder kinds of shader_binder.h.
#include "render/shader_binder.h"

#include "core/window_size.h"
#include "render/camera.h"
#include "render/gl_state.h"
#include "render/light.h"
#include "render/shader_program.h"
#include "render/texture.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace {

// Shared by the image-layer and post-texture binders. Slot 0 is the position, 1 the colour and 2
// the texture coordinate. It only takes effect when called from bindAttributes, after the stages
// are attached and before the link.
void bindScreenAttributes(XKShaderProgram& program)
{
    program.bindAttribLocation(0, "a_position");
    program.bindAttribLocation(1, "a_color");
    program.bindAttribLocation(2, "a_textureUV");
}

// The lit-mesh uniforms from a camera and the sun: MVP, the view's rotation for
// normals, the sun's direction in view space and its ambient and diffuse colours.
// Nothing without a camera; only the matrices without a light.
struct LitLocations {
    int32_t mvp;
    int32_t normalMatrix;
    // Receives a vec4 with w = 0, so the shader gets a direction, not a point.
    int32_t lightPosition;
    int32_t ka;
    int32_t kd;
};

// The camera is checked before anything else, so with no camera no uniform is written and the
// program keeps the values it had. The MVP, normal-matrix and light-position writes are guarded
// here because setUniformMatrix4, setUniformMatrix3 and setUniform4f pass the location to GL
// without checking it. Ka and Kd need no guard, since setUniform3f skips -1 itself.
void setLitUniforms(const XKCamera* camera, const XKLight* light, const LitLocations& at)
{
    if (!camera)
        return;
    const glm::mat4& view = camera->getView();
    if (at.mvp >= 0) {
        // MVP has no model factor: vertices go through projection × view only.
        const glm::mat4 mvp = camera->getProjection() * view;
        XKShaderProgram::setUniformMatrix4(at.mvp, glm::value_ptr(mvp));
    }
    if (at.normalMatrix >= 0) {
        // The mat3 constructor keeps the upper-left 3 × 3 of the view, which drops its translation
        // column.
        const glm::mat3 normal(view);
        XKShaderProgram::setUniformMatrix3(at.normalMatrix, glm::value_ptr(normal));
    }
    if (!light)
        return;
    if (at.lightPosition >= 0) {
        // Because w is 0, the view's translation has no effect and only its rotation acts.
        // Example: a view that only translates by (0, 0, -10) leaves the direction (0, 1, 0) as
        // (0, 1, 0, 0).
        const glm::vec4 position = view * glm::vec4(light->direction, 0.0f);
        XKShaderProgram::setUniform4f(at.lightPosition, position.x, position.y, position.z, position.w);
    }
    XKShaderProgram::setUniform3f(at.ka, light->ambient.r, light->ambient.g, light->ambient.b);
    XKShaderProgram::setUniform3f(at.kd, light->diffuse.r, light->diffuse.g, light->diffuse.b);
}

// Maps clip space (-1..1) to texture space (0..1) in all three axes.
const glm::mat4 kShadowBias(0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.5f, 0.5f,
                            0.5f, 1.0f);

} // namespace

// --- XKLayerBinder

void XKLayerBinder::getLocations(XKShaderProgram& program)
{
    // Each location is -1 when the program lacks the uniform or has no GL name. The setters then
    // skip it.
    m_mvpLocation = program.getUniformLocation("MVP");
    m_textureScaleLocation = program.getUniformLocation("u_textureScale");
    m_textureSamplerLocation = program.getUniformLocation("u_textureSampler");
}

void XKLayerBinder::setUniforms(XKShaderProgram& /*program*/)
{
    // With no camera or no MVP uniform, the program keeps whatever MVP it last received.
    if (m_camera && m_mvpLocation >= 0) {
        const glm::mat4 mvp = m_camera->getProjection() * m_camera->getView();
        XKShaderProgram::setUniformMatrix4(m_mvpLocation, glm::value_ptr(mvp));
    }
    // The source texture is always on unit 0.
    XKShaderProgram::setUniform1i(m_textureSamplerLocation, 0);
}

void XKLayerBinder::bindAttributes(XKShaderProgram& program)
{
    bindScreenAttributes(program);
}

void XKLayerBinder::setTextureUniforms(XKShaderProgram& /*program*/, XKTexture* texture)
{
    // Zero or negative sizes return early to avoid dividing by zero. Example: a 256 × 128 texture
    // gives a scale of (0.00390625, 0.0078125).
    if (!texture || texture->getWidth() <= 0 || texture->getHeight() <= 0)
        return;
    XKShaderProgram::setUniform2f(m_textureScaleLocation, 1.0f / static_cast<float>(texture->getWidth()),
                                  1.0f / static_cast<float>(texture->getHeight()));
}

// --- XKShadowedLayerBinder

void XKShadowedLayerBinder::getLocations(XKShaderProgram& program)
{
    // The base locations must be fetched first, because the base setUniforms here relies on them.
    XKLayerBinder::getLocations(program);
    m_shadowMapLocation = program.getUniformLocation("u_shadowMap");
    m_shadowMatrixLocation = program.getUniformLocation("ShadowMatrix");
}

// With no light camera, only the bias is returned. The bias maps clip (-1, -1, -1) to (0, 0, 0)
// and (1, 1, 1) to (1, 1, 1), since each axis becomes 0.5·x + 0.5.
glm::mat4 XKShadowedLayerBinder::computeShadowMatrix() const
{
    if (!m_lightCamera)
        return kShadowBias;
    glm::mat4 lightView = m_lightCamera->getView();
    // The translation sits to the right of the light view, so it moves world points before they
    // enter the light view. With kWaterShadowZOffset a point moves by (2, 2, 15). At zOffset 0 no
    // translation is applied.
    if (m_zOffset != 0.0f)
        lightView = lightView * glm::translate(glm::mat4(1.0f), glm::vec3(kShadowOffsetXY, kShadowOffsetXY, m_zOffset));
    // The bias must be applied last, after the light's projection, because it works on clip
    // coordinates.
    return kShadowBias * (m_lightCamera->getProjection() * lightView);
}

void XKShadowedLayerBinder::setUniforms(XKShaderProgram& program)
{
    // Sets MVP and the sampler on unit 0 before the shadow uniforms are added.
    XKLayerBinder::setUniforms(program);
    if (m_shadowMatrixLocation >= 0) {
        const glm::mat4 shadow = computeShadowMatrix();
        XKShaderProgram::setUniformMatrix4(m_shadowMatrixLocation, glm::value_ptr(shadow));
    }
    // The texture is bound even when the program has no u_shadowMap uniform. Only the uniform
    // write is skipped at -1.
    XKShaderProgram::setUniform1i(m_shadowMapLocation, static_cast<int32_t>(kShadowMapTextureUnit));
    bindTexture(GL_TEXTURE0 + kShadowMapTextureUnit, m_shadowTexture);
    // The active unit goes back to 0 so that texture binds made after this call land on the source
    // sampler's unit, not on the shadow map's unit.
    setActiveTexture(GL_TEXTURE0);
}

// --- XKPostTextureBinder

void XKPostTextureBinder::getLocations(XKShaderProgram& program)
{
    m_textureSamplerLocation = program.getUniformLocation("u_textureSampler");
}

void XKPostTextureBinder::setUniforms(XKShaderProgram& /*program*/)
{
    // The post source texture is always on unit 0.
    XKShaderProgram::setUniform1i(m_textureSamplerLocation, 0);
}

void XKPostTextureBinder::bindAttributes(XKShaderProgram& program)
{
    bindScreenAttributes(program);
}

// --- XKPureBlurBinder

void XKPureBlurBinder::getLocations(XKShaderProgram& program)
{
    XKPostTextureBinder::getLocations(program);
    m_inputFactor1Location = program.getUniformLocation("u_inputFactor1");
    m_inputFactor2Location = program.getUniformLocation("u_inputFactor2");
}

void XKPureBlurBinder::setUniforms(XKShaderProgram& program)
{
    XKPostTextureBinder::setUniforms(program);
    XKShaderProgram::setUniform1f(m_inputFactor1Location, m_inputFactor1);
    XKShaderProgram::setUniform1f(m_inputFactor2Location, m_inputFactor2);
}

// Only stores the values. They reach the program at the next setUniforms, that is, the next use().
void XKPureBlurBinder::setFactors(float factor1, float factor2)
{
    m_inputFactor1 = factor1;
    m_inputFactor2 = factor2;
}

void XKPureBlurBinder::setFactorsAspect(float factor1, float factor2)
{
    // Height over width, or 1 when the width is not positive. Example: 1280 × 720 gives 0.5625, so
    // a factor2 of 2.0 becomes 1.125.
    const float aspect =
        g_windowWidth > 0 ? static_cast<float>(g_windowHeight) / static_cast<float>(g_windowWidth) : 1.0f;
    setFactors(factor1, aspect * factor2);
}

// --- XKDepthComboBinder

void XKDepthComboBinder::getLocations(XKShaderProgram& program)
{
    XKPostTextureBinder::getLocations(program);
    m_depthSamplerLocation = program.getUniformLocation("u_depthTextureSampler");
    m_blurSamplerLocation = program.getUniformLocation("u_blurTextureSampler");
    m_znearLocation = program.getUniformLocation("u_znear");
    m_zfarLocation = program.getUniformLocation("u_zfar");
    m_focalDepthLocation = program.getUniformLocation("u_focalDepth");
    m_pureBlurLocation = program.getUniformLocation("u_pureBlur");
}

void XKDepthComboBinder::setUniforms(XKShaderProgram& program)
{
    XKPostTextureBinder::setUniforms(program);
    XKShaderProgram::setUniform1i(m_depthSamplerLocation, static_cast<int32_t>(kDepthTextureUnit));
    XKShaderProgram::setUniform1i(m_blurSamplerLocation, static_cast<int32_t>(kBlurTextureUnit));
    // The depth texture goes on unit 1 and the blurred copy on unit 2. The active unit is then
    // returned to 0 for binds made afterwards.
    bindTexture(GL_TEXTURE0 + kDepthTextureUnit, m_depthTexture);
    bindTexture(GL_TEXTURE0 + kBlurTextureUnit, m_blurTexture);
    setActiveTexture(GL_TEXTURE0);
    // All four values are 0 until setParameters is called.
    XKShaderProgram::setUniform1f(m_znearLocation, m_znear);
    XKShaderProgram::setUniform1f(m_zfarLocation, m_zfar);
    XKShaderProgram::setUniform1f(m_focalDepthLocation, m_focalDepth);
    XKShaderProgram::setUniform1f(m_pureBlurLocation, m_pureBlur);
}

void XKDepthComboBinder::setTextures(uint32_t depthTexture, uint32_t blurTexture)
{
    m_depthTexture = depthTexture;
    m_blurTexture = blurTexture;
}

void XKDepthComboBinder::setParameters(float znear, float zfar, float focalDepth, float pureBlur)
{
    m_znear = znear;
    m_zfar = zfar;
    m_focalDepth = focalDepth;
    m_pureBlur = pureBlur;
}

// --- XKHsvBinder

void XKHsvBinder::getLocations(XKShaderProgram& program)
{
    XKPostTextureBinder::getLocations(program);
    m_hsvMatLocation = program.getUniformLocation("u_hsvMat");
}

void XKHsvBinder::setUniforms(XKShaderProgram& program)
{
    XKPostTextureBinder::setUniforms(program);
    // This guard is needed because setUniformMatrix3 does not skip -1 itself.
    if (m_hsvMatLocation >= 0)
        XKShaderProgram::setUniformMatrix3(m_hsvMatLocation, glm::value_ptr(m_matrix));
}

// --- XKHueBlendBinder

void XKHueBlendBinder::getLocations(XKShaderProgram& program)
{
    XKPostTextureBinder::getLocations(program);
    m_hueColorLocation = program.getUniformLocation("u_hueColor");
    m_hueBlendLocation = program.getUniformLocation("u_hueBlend");
    m_satScaleLocation = program.getUniformLocation("u_satScale");
    m_lumScaleLocation = program.getUniformLocation("u_lumScale");
}

void XKHueBlendBinder::setUniforms(XKShaderProgram& program)
{
    XKPostTextureBinder::setUniforms(program);
    // The defaults are a black hue colour with blend 0 and saturation and luminance scales of 1.
    XKShaderProgram::setUniform3f(m_hueColorLocation, m_hueColor.r, m_hueColor.g, m_hueColor.b);
    XKShaderProgram::setUniform1f(m_hueBlendLocation, m_hueBlend);
    XKShaderProgram::setUniform1f(m_satScaleLocation, m_satScale);
    XKShaderProgram::setUniform1f(m_lumScaleLocation, m_lumScale);
}

void XKHueBlendBinder::setParameters(const glm::vec3& hueColor, float hueBlend, float satScale, float lumScale)
{
    m_hueColor = hueColor;
    m_hueBlend = hueBlend;
    m_satScale = satScale;
    m_lumScale = lumScale;
}

// --- XKLitMeshBinder

void XKLitMeshBinder::getLocations(XKShaderProgram& program)
{
    m_mvpLocation = program.getUniformLocation("MVP");
    m_normalMatrixLocation = program.getUniformLocation("NormalMatrix");
    m_lightPositionLocation = program.getUniformLocation("LightPosition");
    m_kaLocation = program.getUniformLocation("Ka");
    m_kdLocation = program.getUniformLocation("Kd");
}

void XKLitMeshBinder::setUniforms(XKShaderProgram& /*program*/)
{
    // The braces fill LitLocations in its field order (mvp, normalMatrix, lightPosition, ka, kd),
    // so the order of the arguments must match the struct.
    setLitUniforms(m_camera, m_light,
                   {m_mvpLocation, m_normalMatrixLocation, m_lightPositionLocation, m_kaLocation, m_kdLocation});
}

void XKLitMeshBinder::bindAttributes(XKShaderProgram& program)
{
    // Unlike the screen attributes, slot 1 here is the normal and the colour moves to slot 2.
    program.bindAttribLocation(0, "a_position");
    program.bindAttribLocation(1, "a_normal");
    program.bindAttribLocation(2, "a_color");
}

// --- XKDepthBinder

void XKDepthBinder::getLocations(XKShaderProgram& program)
{
    m_mvpLocation = program.getUniformLocation("MVP");
    // Every lookup resets the model to identity, so setModelMatrix must be called after
    // getLocations or its matrix is lost.
    m_model = glm::mat4(1.0f);
}

void XKDepthBinder::setUniforms(XKShaderProgram& /*program*/)
{
    if (!m_camera || m_mvpLocation < 0)
        return;
    // MVP here comes from getViewProjection rather than from getProjection() × getView() as in the
    // other binders.
    const glm::mat4 mvp = m_camera->getViewProjection() * m_model;
    XKShaderProgram::setUniformMatrix4(m_mvpLocation, glm::value_ptr(mvp));
}

void XKDepthBinder::bindAttributes(XKShaderProgram& program)
{
    program.bindAttribLocation(0, "a_position");
}

// --- XKDepthFocusBinder

void XKDepthFocusBinder::getLocations(XKShaderProgram& program)
{
    XKPostTextureBinder::getLocations(program);
    m_depthSamplerLocation = program.getUniformLocation("u_depthTextureSampler");
    m_znearLocation = program.getUniformLocation("u_znear");
    m_zfarLocation = program.getUniformLocation("u_zfar");
    m_focalDepthLocation = program.getUniformLocation("u_focalDepth");
}

void XKDepthFocusBinder::setUniforms(XKShaderProgram& program)
{
    XKPostTextureBinder::setUniforms(program);
    XKShaderProgram::setUniform1i(m_depthSamplerLocation, static_cast<int32_t>(kDepthTextureUnit));
    bindTexture(GL_TEXTURE0 + kDepthTextureUnit, m_depthTexture);
    setActiveTexture(GL_TEXTURE0);
    XKShaderProgram::setUniform1f(m_znearLocation, m_znear);
    XKShaderProgram::setUniform1f(m_zfarLocation, m_zfar);
    XKShaderProgram::setUniform1f(m_focalDepthLocation, m_focalDepth);
}

void XKDepthFocusBinder::setParameters(float znear, float zfar, float focalDepth)
{
    m_znear = znear;
    m_zfar = zfar;
    m_focalDepth = focalDepth;
}

// --- XKModelColorBinder

void XKModelColorBinder::getLocations(XKShaderProgram& program)
{
    m_mvpLocation = program.getUniformLocation("MVP");
}

void XKModelColorBinder::setUniforms(XKShaderProgram& /*program*/)
{
    if (!m_camera || m_mvpLocation < 0)
        return;
    // The view is multiplied by the model first, then the projection is applied to that product.
    const glm::mat4 mvp = m_camera->getProjection() * (m_camera->getView() * m_model);
    XKShaderProgram::setUniformMatrix4(m_mvpLocation, glm::value_ptr(mvp));
}

void XKModelColorBinder::bindAttributes(XKShaderProgram& program)
{
    program.bindAttribLocation(0, "a_position");
    program.bindAttribLocation(1, "a_color");
}

// --- XKTexturedLitMeshBinder

void XKTexturedLitMeshBinder::getLocations(XKShaderProgram& program)
{
    m_textureSamplerLocation = program.getUniformLocation("u_textureSampler");
    m_normalMatrixLocation = program.getUniformLocation("NormalMatrix");
    m_mvpLocation = program.getUniformLocation("MVP");
    m_lightPositionLocation = program.getUniformLocation("LightPosition");
    m_kdLocation = program.getUniformLocation("Kd");
    m_kaLocation = program.getUniformLocation("Ka");
}

void XKTexturedLitMeshBinder::setUniforms(XKShaderProgram& /*program*/)
{
    // The sampler is set before setLitUniforms, so it reaches the program even when there is no
    // camera and the lit uniforms are skipped.
    XKShaderProgram::setUniform1i(m_textureSamplerLocation, 0);
    setLitUniforms(m_camera, m_light,
                   {m_mvpLocation, m_normalMatrixLocation, m_lightPositionLocation, m_kaLocation, m_kdLocation});
}

void XKTexturedLitMeshBinder::bindAttributes(XKShaderProgram& program)
{
    program.bindAttribLocation(0, "a_position");
    program.bindAttribLocation(1, "a_normal");
    // The texture coordinate takes slot 2, where XKLitMeshBinder puts the colour.
    program.bindAttribLocation(2, "a_textureUV");
}

// --- XKMatrixTextureBinder

void XKMatrixTextureBinder::getLocations(XKShaderProgram& program)
{
    m_textureSamplerLocation = program.getUniformLocation("u_textureSampler");
    // This program's matrix uniform is named u_mvp, not MVP.
    m_mvpLocation = program.getUniformLocation("u_mvp");
}

void XKMatrixTextureBinder::setUniforms(XKShaderProgram& /*program*/)
{
    XKShaderProgram::setUniform1i(m_textureSamplerLocation, 0);
    // This guard is needed because setUniformMatrix4 passes -1 to GL unchecked. m_matrix is
    // identity until setMatrix is called.
    if (m_mvpLocation >= 0)
        XKShaderProgram::setUniformMatrix4(m_mvpLocation, glm::value_ptr(m_matrix));
}

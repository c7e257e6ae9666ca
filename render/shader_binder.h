// XKShaderBinder: the object a shader program carries that knows the program's
// attribute slots and uniform names and sets the uniforms from the engine's state
// (cameras, the sun, the shadow map, post-effect parameters). The base does nothing;
// each binder kind below overrides what its programs need. A uniform the program
// lacks has location -1 and is never set.
#pragma once

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>

class XKCamera;
class XKShaderProgram;
class XKTexture;
struct XKLight;

class XKShaderBinder {
public:
    XKShaderBinder() = default;
    virtual ~XKShaderBinder() = default;
    XKShaderBinder(const XKShaderBinder&) = delete;
    XKShaderBinder& operator=(const XKShaderBinder&) = delete;

    // Looks up and stores the uniform locations; called every time the resource
    // manager hands out the program with this binder.
    virtual void getLocations(XKShaderProgram& /*program*/) {}
    // Sets the uniforms; called after the program is made current, before a draw.
    virtual void setUniforms(XKShaderProgram& /*program*/) {}
    // Binds attribute names to slots; called after the stages are attached, before
    // the program is linked.
    virtual void bindAttributes(XKShaderProgram& /*program*/) {}
    // Binds the texture and sets its uniforms; called by the image-layer buffers after
    // setUniforms when they draw with a texture.
    virtual void setTextureUniforms(XKShaderProgram& /*program*/, XKTexture* /*texture*/) {}
};

// The shadow texture's unit for the ground and water layers, and the extra units of
// the depth-of-field combination.
constexpr uint32_t kShadowMapTextureUnit = 1;
constexpr uint32_t kDepthTextureUnit = 1;
constexpr uint32_t kBlurTextureUnit = 2;
constexpr float kWaterShadowZOffset = 15.0f; // units the water's light view is lifted
constexpr float kShadowOffsetXY = 2.0f;      // units the lifted light view also shifts in x and y

// Image-layer programs: MVP from a camera, texel coordinates scaled by u_textureScale.
class XKLayerBinder : public XKShaderBinder {
public:
    explicit XKLayerBinder(XKCamera* camera = nullptr) : m_camera(camera) {}
    void getLocations(XKShaderProgram& program) override;
    void setUniforms(XKShaderProgram& program) override;
    void bindAttributes(XKShaderProgram& program) override;
    void setTextureUniforms(XKShaderProgram& program, XKTexture* texture) override;

    void setCamera(XKCamera* camera) { m_camera = camera; }
    XKCamera* getCamera() const { return m_camera; }
    int32_t getMvpLocation() const { return m_mvpLocation; }
    int32_t getTextureScaleLocation() const { return m_textureScaleLocation; }

protected:
    XKCamera* m_camera = nullptr; // not owned
    int32_t m_mvpLocation = -1;
    int32_t m_textureScaleLocation = -1;
    int32_t m_textureSamplerLocation = -1;
};

// Ground and water layers: also the shadow map on unit 1 and the matrix that takes a
// world point to shadow-map texture space.
class XKShadowedLayerBinder : public XKLayerBinder {
public:
    XKShadowedLayerBinder(XKCamera* camera = nullptr, XKCamera* lightCamera = nullptr, float zOffset = 0.0f)
        : XKLayerBinder(camera), m_lightCamera(lightCamera), m_zOffset(zOffset)
    {
    }
    void getLocations(XKShaderProgram& program) override;
    void setUniforms(XKShaderProgram& program) override;

    // B x (light projection x light view [x T(2, 2, zOffset) when zOffset is not 0]).
    glm::mat4 computeShadowMatrix() const;

    void setLightCamera(XKCamera* camera) { m_lightCamera = camera; }
    void setShadowTexture(uint32_t texture) { m_shadowTexture = texture; }
    uint32_t getShadowTexture() const { return m_shadowTexture; }
    float getZOffset() const { return m_zOffset; }

private:
    XKCamera* m_lightCamera = nullptr; // not owned
    float m_zOffset = 0.0f;            // units
    uint32_t m_shadowTexture = 0;      // GL name of the current shadow map's depth texture
    int32_t m_shadowMapLocation = -1;
    int32_t m_shadowMatrixLocation = -1;
};

// Post copy, blur and colour programs: the source texture on unit 0.
class XKPostTextureBinder : public XKShaderBinder {
public:
    void getLocations(XKShaderProgram& program) override;
    void setUniforms(XKShaderProgram& program) override;
    void bindAttributes(XKShaderProgram& program) override;

protected:
    int32_t m_textureSamplerLocation = -1;
};

// The two pure-blur passes: blend amount and spread.
class XKPureBlurBinder : public XKPostTextureBinder {
public:
    void getLocations(XKShaderProgram& program) override;
    void setUniforms(XKShaderProgram& program) override;

    void setFactors(float factor1, float factor2);
    // factor1 and (window height / window width) x factor2.
    void setFactorsAspect(float factor1, float factor2);
    float getFactor1() const { return m_inputFactor1; }
    float getFactor2() const { return m_inputFactor2; }

private:
    float m_inputFactor1 = 0.0f;
    float m_inputFactor2 = 0.0f;
    int32_t m_inputFactor1Location = -1;
    int32_t m_inputFactor2Location = -1;
};

// Depth of field: scene colour (unit 0), scene depth (unit 1), blurred scene (unit 2).
class XKDepthComboBinder : public XKPostTextureBinder {
public:
    void getLocations(XKShaderProgram& program) override;
    void setUniforms(XKShaderProgram& program) override;

    void setTextures(uint32_t depthTexture, uint32_t blurTexture);
    void setParameters(float znear, float zfar, float focalDepth, float pureBlur);

private:
    uint32_t m_depthTexture = 0;
    uint32_t m_blurTexture = 0;
    float m_znear = 0.0f;
    float m_zfar = 0.0f;
    float m_focalDepth = 0.0f;
    float m_pureBlur = 0.0f;
    int32_t m_depthSamplerLocation = -1;
    int32_t m_blurSamplerLocation = -1;
    int32_t m_znearLocation = -1;
    int32_t m_zfarLocation = -1;
    int32_t m_focalDepthLocation = -1;
    int32_t m_pureBlurLocation = -1;
};

// Colour grade: a 3 x 3 colour matrix (identity at construction).
class XKHsvBinder : public XKPostTextureBinder {
public:
    void getLocations(XKShaderProgram& program) override;
    void setUniforms(XKShaderProgram& program) override;

    void setMatrix(const glm::mat3& matrix) { m_matrix = matrix; }
    const glm::mat3& getMatrix() const { return m_matrix; }

private:
    glm::mat3 m_matrix{1.0f};
    int32_t m_hsvMatLocation = -1;
};

// Hue blend: pulls the hue towards a colour and scales saturation and luminance.
class XKHueBlendBinder : public XKPostTextureBinder {
public:
    void getLocations(XKShaderProgram& program) override;
    void setUniforms(XKShaderProgram& program) override;

    void setParameters(const glm::vec3& hueColor, float hueBlend, float satScale, float lumScale);

private:
    glm::vec3 m_hueColor{0.0f};
    float m_hueBlend = 0.0f;
    float m_satScale = 1.0f;
    float m_lumScale = 1.0f;
    int32_t m_hueColorLocation = -1;
    int32_t m_hueBlendLocation = -1;
    int32_t m_satScaleLocation = -1;
    int32_t m_lumScaleLocation = -1;
};

// Lit 3D meshes: MVP, the view's rotation for normals, and the sun in view space.
class XKLitMeshBinder : public XKShaderBinder {
public:
    XKLitMeshBinder(XKCamera* camera = nullptr, const XKLight* light = nullptr) : m_camera(camera), m_light(light) {}
    void getLocations(XKShaderProgram& program) override;
    void setUniforms(XKShaderProgram& program) override;
    void bindAttributes(XKShaderProgram& program) override;

    void setCamera(XKCamera* camera) { m_camera = camera; }
    void setLight(const XKLight* light) { m_light = light; }

private:
    XKCamera* m_camera = nullptr;       // not owned
    const XKLight* m_light = nullptr;   // not owned
    int32_t m_mvpLocation = -1;
    int32_t m_normalMatrixLocation = -1;
    int32_t m_lightPositionLocation = -1;
    int32_t m_kaLocation = -1;
    int32_t m_kdLocation = -1;
};

// Shadow-map depth pass of 3D meshes: the light camera's view-projection x a model
// matrix (reset to identity by every location lookup).
class XKDepthBinder : public XKShaderBinder {
public:
    explicit XKDepthBinder(XKCamera* camera = nullptr) : m_camera(camera) {}
    void getLocations(XKShaderProgram& program) override;
    void setUniforms(XKShaderProgram& program) override;
    void bindAttributes(XKShaderProgram& program) override;

    void setCamera(XKCamera* camera) { m_camera = camera; }
    void setModelMatrix(const glm::mat4& model) { m_model = model; }
    const glm::mat4& getModelMatrix() const { return m_model; }

private:
    XKCamera* m_camera = nullptr; // not owned
    glm::mat4 m_model{1.0f};
    int32_t m_mvpLocation = -1;
};

// The binder kinds below carry no program of the game yet; they keep the uniform
// contracts of effects that may use them.

// Depth-of-field variant without a blurred copy: scene (unit 0) and depth (unit 1).
class XKDepthFocusBinder : public XKPostTextureBinder {
public:
    void getLocations(XKShaderProgram& program) override;
    void setUniforms(XKShaderProgram& program) override;

    void setDepthTexture(uint32_t texture) { m_depthTexture = texture; }
    void setParameters(float znear, float zfar, float focalDepth);

private:
    uint32_t m_depthTexture = 0;
    float m_znear = 0.0f;
    float m_zfar = 0.0f;
    float m_focalDepth = 0.0f;
    int32_t m_depthSamplerLocation = -1;
    int32_t m_znearLocation = -1;
    int32_t m_zfarLocation = -1;
    int32_t m_focalDepthLocation = -1;
};

// Coloured geometry with a model matrix of its own: MVP = projection x (view x model).
class XKModelColorBinder : public XKShaderBinder {
public:
    explicit XKModelColorBinder(XKCamera* camera = nullptr) : m_camera(camera) {}
    void getLocations(XKShaderProgram& program) override;
    void setUniforms(XKShaderProgram& program) override;
    void bindAttributes(XKShaderProgram& program) override;

    void setModelMatrix(const glm::mat4& model) { m_model = model; }
    const glm::mat4& getModelMatrix() const { return m_model; }

private:
    XKCamera* m_camera = nullptr; // not owned
    glm::mat4 m_model{1.0f};
    int32_t m_mvpLocation = -1;
};

// Textured lit meshes: as XKLitMeshBinder with a texture on unit 0 and texture
// coordinates in place of the colour.
class XKTexturedLitMeshBinder : public XKShaderBinder {
public:
    XKTexturedLitMeshBinder(XKCamera* camera = nullptr, const XKLight* light = nullptr)
        : m_camera(camera), m_light(light)
    {
    }
    void getLocations(XKShaderProgram& program) override;
    void setUniforms(XKShaderProgram& program) override;
    void bindAttributes(XKShaderProgram& program) override;

private:
    XKCamera* m_camera = nullptr;     // not owned
    const XKLight* m_light = nullptr; // not owned
    int32_t m_textureSamplerLocation = -1;
    int32_t m_normalMatrixLocation = -1;
    int32_t m_mvpLocation = -1;
    int32_t m_lightPositionLocation = -1;
    int32_t m_kdLocation = -1;
    int32_t m_kaLocation = -1;
};

// A texture drawn through a matrix the binder holds.
class XKMatrixTextureBinder : public XKShaderBinder {
public:
    void getLocations(XKShaderProgram& program) override;
    void setUniforms(XKShaderProgram& program) override;

    void setMatrix(const glm::mat4& matrix) { m_matrix = matrix; }

private:
    glm::mat4 m_matrix{1.0f};
    int32_t m_textureSamplerLocation = -1;
    int32_t m_mvpLocation = -1;
};

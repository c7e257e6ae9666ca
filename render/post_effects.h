// XKPostEffects: the full-screen passes between the world view and the window. The
// scene is drawn into one of two equal scene targets; the passes ping-pong between
// them (colour grade, hue blend, soft blur or depth of field) and the result is
// copied to the window. Also serves the outro's tools (warped image, trails, extra
// blurs). Programs come from the resource manager; GL thread only.
#pragma once

#include "render/render_target.h"
#include "render/shader_binder.h"
#include "render/vertex_buffer.h"

#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>

#include <cstdint>

class XKShaderProgram;

constexpr int32_t kBlurTargetSize = 1024;     // texels per side of the depth-of-field blur
constexpr int32_t kMinRenderSize = 512;       // scene targets never get smaller (pixels)
constexpr int32_t kPostVertexCapacity = 4222; // one screen grid
constexpr float kBlendBlurFactor = 0.4f;      // spread of blendBlurred, both passes
constexpr float kDepthOfFieldSpread = 0.8f;   // spread of the depth-of-field blur
constexpr int32_t kWarpSteps = 32;            // drawWarped: cells from corner 0 to corner 2
constexpr int32_t kWarpAcross = 16;           // drawWarped: cells from corner 0 to corner 1

struct XKRenderSize {
    int32_t width;
    int32_t height;
};

// The scene targets' size for a graphics preset (clamped to 1..4: 1280 x 720,
// 1440 x 900, 1920 x 1080, 2880 x 1620) and a window: per axis 512 when the window
// is smaller than 512, else the smaller of preset and window.
XKRenderSize computeRenderSize(int32_t preset, int32_t windowWidth, int32_t windowHeight);

// The grade matrix for a hue angle (radians), saturation and value: B x R x A with
// the arrays read row by row (RGB -> YIQ, rotate and scale the chroma, YIQ -> RGB).
// Returned in the layout the grade shader takes (its rows in GL's columns).
glm::mat3 buildHsvMatrix(float hueAngle, float saturation, float value);

class XKPostEffects {
public:
    XKPostEffects();
    // Frees the vertex buffer and the targets, detaches the binders from the shared
    // programs (which outlive the chain in the resource cache) and releases them.
    ~XKPostEffects();
    XKPostEffects(const XKPostEffects&) = delete;
    XKPostEffects& operator=(const XKPostEffects&) = delete;

    // Loads the nine programs with their binders and makes the vertex buffer; the
    // scene targets are to be width x height. False when a program fails to load
    // (the passes then do nothing).
    bool loadShaders(int32_t width, int32_t height);
    bool isReady() const { return m_ready; }
    // Makes the four targets (two scene targets with depth, two blur targets), once:
    // about 30 MB of GL storage at the default resolution that only a world frame and
    // the ending draw through, so that they call it before their first pass instead
    // of the start-up.
    void prepareTargets();
    bool hasTargets() const { return m_targetsMade; }
    // The scene targets' size from now on: both re-created when they are made and
    // their size really changes.
    void resize(int32_t width, int32_t height);
    // Exchanges current and other; returns the new other.
    XKRenderTarget* swapTargets();
    void bindCurrent();
    // Framebuffer 0 bound; the current target becomes the scene target (its depth
    // feeds the depth of field).
    void finishScene();

    void applyHsv(float hueAngle, float saturation, float value);
    // Draws source into destination with the hue blend (colour RGBA8, red lowest).
    void applyHueBlend(XKRenderTarget& source, XKRenderTarget& destination, uint32_t color, float hueBlend,
                       float satScale, float lumScale);
    void applyHueBlendSwapped(uint32_t color, float hueBlend, float satScale, float lumScale);
    // Horizontal then vertical soft blur; the result stays in the current target.
    void blur();
    // Pure blur of source through destination back into source, mixed by amount.
    void blendInto(XKRenderTarget& source, XKRenderTarget& destination, float amount, float factorH, float factorV);
    void blendBlurred(float amount);
    void blendIntoSwapped(float amount, float factorH, float factorV);
    // Blurred copy of the current target in the 1024 x 1024 blur target V.
    void drawDepthOfField();
    void combineDepth(float nearPlane, float farPlane, float focalDepth, float pureBlur);
    // Copies the current target into the bound framebuffer; the next frame draws into
    // the other target.
    void present();
    // Lays a texture over the bound framebuffer with alpha (clamped to 0..1).
    void blendTargetOverScreen(uint32_t texture, int32_t width, int32_t height, float alpha);
    // Lays the other target, shifted down, over the current one with alpha.
    void blendPrevious(float alpha);
    void blendTextureByColor(uint32_t texture, int32_t width, int32_t height);
    // The other target stretched over a quadrilateral (corners 0 and 1 one edge,
    // 2 and 3 the opposite one), optionally mirrored left to right.
    void drawWarped(glm::vec2 corner0, glm::vec2 corner1, glm::vec2 corner2, glm::vec2 corner3, bool mirror);

    XKRenderTarget* getCurrent() const { return m_current; }
    XKRenderTarget* getOther() const { return m_other; }
    XKRenderTarget* getSceneTarget() const { return m_sceneTarget; }
    XKRenderTarget& getSceneTargetRecord(int32_t index) { return m_sceneTargets[index]; }
    XKRenderTarget* getBlurTargetV() const { return m_blurTargetV; }
    const XKHsvBinder& getHsvBinder() const { return m_hsvBinder; }
    XKScreenVertexBuffer& getVertexBuffer() { return m_vertexBuffer; }

private:
    enum class Geometry { quad, grid, shiftedQuad, keep };
    // Attaches the binder, fills the geometry (unless kept) and draws the source
    // texture with the program into whatever framebuffer is bound.
    void drawPass(XKShaderProgram* program, XKShaderBinder* binder, uint32_t sourceTexture, Geometry geometry);
    void setAlphaColor(float alpha);

    XKShaderProgram* m_copyProgram = nullptr;
    XKShaderProgram* m_blurHProgram = nullptr;
    XKShaderProgram* m_blurVProgram = nullptr;
    XKShaderProgram* m_colorProgram = nullptr;
    XKPostTextureBinder m_textureBinder;
    XKShaderProgram* m_pureBlurHProgram = nullptr;
    XKShaderProgram* m_pureBlurVProgram = nullptr;
    XKPureBlurBinder m_pureBlurHBinder;
    XKPureBlurBinder m_pureBlurVBinder;
    XKShaderProgram* m_depthComboProgram = nullptr;
    XKDepthComboBinder m_depthComboBinder;
    XKShaderProgram* m_hsvProgram = nullptr;
    XKHsvBinder m_hsvBinder;
    XKShaderProgram* m_hueBlendProgram = nullptr;
    XKHueBlendBinder m_hueBlendBinder;
    XKRenderTarget m_sceneTargets[2];
    XKRenderTarget* m_current = nullptr;
    XKRenderTarget* m_other = nullptr;
    XKRenderTarget m_blurTargets[2];
    XKRenderTarget* m_blurTargetH = nullptr;
    XKRenderTarget* m_blurTargetV = nullptr;
    XKScreenVertexBuffer m_vertexBuffer;
    XKRenderTarget* m_sceneTarget = nullptr;
    int32_t m_sceneWidth = 0; // pixels, the scene targets' size once made
    int32_t m_sceneHeight = 0;
    bool m_depthAsTexture = true;
    bool m_ready = false;
    bool m_targetsMade = false;
};

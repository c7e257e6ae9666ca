// Off-screen targets: XKRenderTarget, an RGBA8 colour texture with an optional depth
// texture or renderbuffer (the scene and the post chain draw into these), and
// XKShadowMapTarget, the 2048 x 2048 depth-only target of the shadow pass with
// hardware depth comparison. GL thread only.
#pragma once

#include <cstdint>

constexpr int32_t kShadowMapSize = 2048; // texels per side

class XKRenderTarget {
public:
    XKRenderTarget() = default;
    ~XKRenderTarget();
    XKRenderTarget(const XKRenderTarget&) = delete;
    XKRenderTarget& operator=(const XKRenderTarget&) = delete;

    // Makes the GL objects (replacing any held before). With depth: a 24-bit depth
    // texture when depthAsTexture is set, else a depth renderbuffer. An incomplete
    // framebuffer is logged; the target stays as created. Framebuffer 0 is bound after.
    void create(int32_t width, int32_t height, bool withDepth, bool depthAsTexture);
    // Deletes the GL objects and zeroes the record.
    void destroy();
    // Viewport to the target's size and its framebuffer bound.
    void bind() const;
    static void unbind();

    int32_t getWidth() const { return m_width; }
    int32_t getHeight() const { return m_height; }
    uint32_t getColorTexture() const { return m_colorTexture; }
    uint32_t getDepthTexture() const { return m_depthTexture; }
    uint32_t getDepthRenderbuffer() const { return m_depthRenderbuffer; }
    uint32_t getFramebuffer() const { return m_framebuffer; }

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
    uint32_t m_colorTexture = 0;
    uint32_t m_depthTexture = 0;
    uint32_t m_depthRenderbuffer = 0;
    uint32_t m_framebuffer = 0;
};

class XKShadowMapTarget {
public:
    XKShadowMapTarget() = default;
    ~XKShadowMapTarget();
    XKShadowMapTarget(const XKShadowMapTarget&) = delete;
    XKShadowMapTarget& operator=(const XKShadowMapTarget&) = delete;

    // kShadowMapSize square; replaces any target held before. An incomplete
    // framebuffer logs the failure and the status.
    void create();
    void destroy();
    void bind() const;
    static void unbind();

    int32_t getWidth() const { return m_width; }
    int32_t getHeight() const { return m_height; }
    uint32_t getDepthTexture() const { return m_depthTexture; }
    uint32_t getFramebuffer() const { return m_framebuffer; }

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
    uint32_t m_depthTexture = 0;
    uint32_t m_framebuffer = 0;
};

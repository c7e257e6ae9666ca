// XKRenderTarget and XKShadowMapTarget (see render_target.h).
#include "render/render_target.h"

#include "core/log.h"
#include "render/gl_state.h"
#include "render/texture.h"

namespace {

// With the comparison set up below (GL_LESS), a shadow lookup outside the map compares its
// reference against this 1.0 and passes for any reference below 1, so points beyond the map read
// as unshadowed; only the first component matters for a depth texture.
const GLfloat kDepthBorder[4] = {1.0f, 0.0f, 0.0f, 0.0f}; // outside the map: farthest depth

// A 24-bit depth texture of one level, nearest filtering, clamped to the border.
uint32_t createDepthTexture(int32_t width, int32_t height, bool compare)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    bindTexture(GL_TEXTURE0, name);
    // Base and max level 0 make the single level a complete texture without mipmaps, which the
    // non-mipmap nearest minifying filter also relies on.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, kDepthBorder);
    // With comparison on, a shadow sampler gets the pass or fail of its reference against the
    // stored depth; with it off, shaders read the raw depth value.
    if (compare) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LESS);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    }
    // No data is passed: the storage is allocated and its contents stay undefined until something
    // is drawn into it.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                 nullptr);
    return name;
}

} // namespace

XKRenderTarget::~XKRenderTarget()
{
    destroy();
}

void XKRenderTarget::create(int32_t width, int32_t height, bool withDepth, bool depthAsTexture)
{
    // A made target is recognised by its framebuffer name, so calling create again frees the old
    // objects first instead of leaking them.
    if (m_framebuffer != 0)
        destroy();
    m_width = width;
    m_height = height;
    m_colorTexture = createTexture(nullptr, width, height);
    if (withDepth) {
        if (depthAsTexture) {
            // A plain depth texture, without comparison, so a later pass can sample the scene's
            // depth; the renderbuffer branch below cannot be sampled at all.
            m_depthTexture = createDepthTexture(width, height, false);
        } else {
            glGenRenderbuffers(1, &m_depthRenderbuffer);
            glBindRenderbuffer(GL_RENDERBUFFER, m_depthRenderbuffer);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
            glBindRenderbuffer(GL_RENDERBUFFER, 0);
        }
    }
    glGenFramebuffers(1, &m_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_colorTexture, 0);
    // Whichever depth object was made is attached; without depth the framebuffer has only its
    // colour attachment.
    if (m_depthTexture != 0)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, m_depthTexture, 0);
    else if (m_depthRenderbuffer != 0)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depthRenderbuffer);
    // The status is checked while the new framebuffer is still bound; a failure is only logged and
    // the names are kept.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        logError("Failed to create texture render buffer! \n");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void XKRenderTarget::destroy()
{
    if (m_framebuffer != 0)
        glDeleteFramebuffers(1, &m_framebuffer);
    if (m_depthRenderbuffer != 0)
        glDeleteRenderbuffers(1, &m_depthRenderbuffer);
    deleteTexture(m_colorTexture);
    deleteTexture(m_depthTexture);
    // Zeroed names let create tell an empty record from a made one.
    m_width = m_height = 0;
    m_colorTexture = m_depthTexture = m_depthRenderbuffer = m_framebuffer = 0;
}

void XKRenderTarget::bind() const
{
    // The viewport is not part of framebuffer state, so it is set here; without it, drawing into a
    // target of another size would use the previous viewport.
    glViewport(0, 0, m_width, m_height);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
}

void XKRenderTarget::unbind()
{
    // The viewport is left at the target's size; whoever draws to the window next must set its
    // own.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

XKShadowMapTarget::~XKShadowMapTarget()
{
    destroy();
}

void XKShadowMapTarget::create()
{
    if (m_framebuffer != 0)
        destroy();
    m_width = kShadowMapSize;
    m_height = kShadowMapSize;
    // Comparison on: this map is read with hardware depth comparison in the shadow lookups.
    m_depthTexture = createDepthTexture(m_width, m_height, true);
    glGenFramebuffers(1, &m_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, m_depthTexture, 0);
    // There is no colour attachment, so draw and read buffers are set to none; otherwise the check
    // below can fail with an incomplete draw or read buffer.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        logError("Failed to create shadow map texture render buffer! \n");
        // The status is named so the log shows which check failed; values not listed print as a
        // number.
        switch (status) {
        case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
            logError("GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT\n");
            break;
        case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
            logError("GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT\n");
            break;
        case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER:
            logError("GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER\n");
            break;
        case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER:
            logError("GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER\n");
            break;
        case GL_FRAMEBUFFER_UNSUPPORTED:
            logError("GL_FRAMEBUFFER_UNSUPPORTED\n");
            break;
        default:
            logError("unknown error: %d \n", static_cast<int>(status));
            break;
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void XKShadowMapTarget::destroy()
{
    if (m_framebuffer != 0)
        glDeleteFramebuffers(1, &m_framebuffer);
    deleteTexture(m_depthTexture);
    m_width = m_height = 0;
    m_depthTexture = m_framebuffer = 0;
}

void XKShadowMapTarget::bind() const
{
    glViewport(0, 0, m_width, m_height);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
}

void XKShadowMapTarget::unbind()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

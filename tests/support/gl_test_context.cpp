// The shared GL test context (see gl_test_context.h).
#include "support/gl_test_context.h"

#include "core/window_size.h"
#include "render/gl_state.h"
#include "render/texture.h"

#include <SDL2/SDL.h>

namespace {

constexpr int kContextWindowSize = 64; // pixels; the window itself is never drawn to

SDL_Window* s_window = nullptr;
SDL_GLContext s_context = nullptr;
std::string s_error;
bool s_tried = false;

bool createContext()
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        s_error = std::string("SDL_Init failed: ") + SDL_GetError();
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    s_window = SDL_CreateWindow("veldrune-gl-test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                kContextWindowSize, kContextWindowSize, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (s_window == nullptr) {
        s_error = std::string("SDL_CreateWindow failed: ") + SDL_GetError();
        return false;
    }
    s_context = SDL_GL_CreateContext(s_window);
    if (s_context == nullptr) {
        s_error = std::string("SDL_GL_CreateContext (3.3 core) failed: ") + SDL_GetError();
        return false;
    }
    SDL_GL_MakeCurrent(s_window, s_context);
    loadGLFunctions();
    if (hasMissingGLFunctions()) {
        s_error = "entry points missing";
        return false;
    }
    return true;
}

} // namespace

// The context is never torn down: closing it at exit would unload the GL driver
// before the leak checker runs, leaving the driver's own allocations without a
// module to match the suppressions against.
bool ensureGLTestContext()
{
    // Only the first call tries to create the context; later calls skip this, so a failed creation
    // is never retried and its message stays in s_error for glTestContextError().
    if (!s_tried) {
        s_tried = true;
        // A failed attempt always leaves a non-empty error, because the check below treats any
        // error text as failure even when a context exists.
        if (!createContext() && s_error.empty())
            s_error = "unknown failure";
    }
    if (s_context == nullptr || !s_error.empty())
        return false;
    // The context is made current on every call, so a test gets it back even after another context
    // was made current; true only when SDL reports success (0).
    return SDL_GL_MakeCurrent(s_window, s_context) == 0;
}

const std::string& glTestContextError()
{
    return s_error;
}

void resetGLTestState()
{
    // The engine's cached GL state is reset first, then the real bindings are set to match it: no
    // program, blending off and the default framebuffer.
    resetGLStateCache();
    setCurrentProgram(nullptr);
    glUseProgram(0);
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Drains every pending GL error flag, so the next test's glGetError() checks see only errors
    // it caused.
    while (glGetError() != GL_NO_ERROR) {
    }
}

// The texture is created without data and becomes colour attachment 0; m_complete records whether
// the driver accepts the framebuffer, and the constructor leaves it bound.
TestFramebuffer::TestFramebuffer(int32_t width, int32_t height) : m_width(width), m_height(height)
{
    m_texture = createTexture(nullptr, width, height);
    glGenFramebuffers(1, &m_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
    m_complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    bind();
}

TestFramebuffer::~TestFramebuffer()
{
    // Framebuffer 0 is bound before deletion, so no binding refers to the deleted object.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &m_framebuffer);
    deleteTexture(m_texture);
}

void TestFramebuffer::bind() const
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glViewport(0, 0, m_width, m_height);
    // The window size globals follow the framebuffer, so code that sizes its drawing from them
    // draws to this target.
    g_windowWidth = m_width;
    g_windowHeight = m_height;
}

void TestFramebuffer::clear(uint32_t color) const
{
    bind();
    // Red is the low byte and alpha the high byte: 0xFF0000FF clears to red 1, green 0, blue 0,
    // alpha 1.
    glClearColor(static_cast<float>(color & 0xFF) / 255.0f, static_cast<float>((color >> 8) & 0xFF) / 255.0f,
                 static_cast<float>((color >> 16) & 0xFF) / 255.0f, static_cast<float>(color >> 24) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

uint32_t TestFramebuffer::readPixel(int32_t x, int32_t y) const
{
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    uint8_t rgba[4] = {};
    // y counts from the top while GL rows count from the bottom, so in a 64-high framebuffer y = 0
    // reads GL row 63.
    glReadPixels(x, m_height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return static_cast<uint32_t>(rgba[0]) | (static_cast<uint32_t>(rgba[1]) << 8) |
           (static_cast<uint32_t>(rgba[2]) << 16) | (static_cast<uint32_t>(rgba[3]) << 24);
}

std::vector<uint8_t> readTextureBytes(uint32_t texture, int32_t width, int32_t height)
{
    // Four bytes per pixel with no row padding, because pack alignment is 1 below.
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    bindTexture(GL_TEXTURE0, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    return bytes;
}

int32_t getGLInteger(uint32_t which)
{
    GLint value = 0;
    glGetIntegerv(which, &value);
    return value;
}

uint32_t textureOnUnit(uint32_t unit)
{
    // The active unit is saved and restored, so the query leaves the caller's active unit
    // unchanged; unit is a GL_TEXTUREn value, not an index.
    const GLint active = getGLInteger(GL_ACTIVE_TEXTURE);
    glActiveTexture(unit);
    const GLint bound = getGLInteger(GL_TEXTURE_BINDING_2D);
    glActiveTexture(static_cast<GLenum>(active));
    return static_cast<GLuint>(bound);
}

// A real OpenGL 3.3 core context for GL tests: a hidden SDL window made once per test
// process (kept until exit) with the engine's entry points loaded, and an off-screen
// RGBA8 framebuffer to draw into and read back (a hidden window's own pixels are not
// reliable). Tests run under an X display (tools/with-display.sh starts Xvfb).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Makes the context current on the calling thread, creating it on first use; false
// (with the reason in glTestContextError) when no 3.3 core context can be had.
bool ensureGLTestContext();
const std::string& glTestContextError();

// Puts the engine's GL bookkeeping in a known state between tests: the binding cache
// forgotten, no current program, blending off, framebuffer 0 bound.
void resetGLTestState();

// A width x height RGBA8 colour target. bind() makes it the draw and read target,
// sets the viewport to it and the global window size to its size (so window-pixel
// renderers cover it exactly).
class TestFramebuffer {
public:
    TestFramebuffer(int32_t width, int32_t height);
    ~TestFramebuffer();
    TestFramebuffer(const TestFramebuffer&) = delete;
    TestFramebuffer& operator=(const TestFramebuffer&) = delete;

    bool isComplete() const { return m_complete; }
    void bind() const;
    // Clears to an RGBA8 colour (red in the lowest byte).
    void clear(uint32_t color) const;
    // The pixel at (x, y) counted from the top-left corner, RGBA8 with red in the
    // lowest byte.
    uint32_t readPixel(int32_t x, int32_t y) const;

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    uint32_t texture() const { return m_texture; }

private:
    int32_t m_width;
    int32_t m_height;
    uint32_t m_framebuffer = 0;
    uint32_t m_texture = 0;
    bool m_complete = false;
};

// Reads a whole texture back as RGBA8 rows, top row first.
std::vector<uint8_t> readTextureBytes(uint32_t texture, int32_t width, int32_t height);

// One integer of the current GL state (glGetIntegerv).
int32_t getGLInteger(uint32_t which);
// The 2D texture bound on a texture unit (GL_TEXTURE0 + n); the active unit is put
// back as it was.
uint32_t textureOnUnit(uint32_t unit);

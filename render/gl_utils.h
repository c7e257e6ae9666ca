// Small fixed sequences of OpenGL calls shared by the window, the engine and the
// render targets. They go through the binding cache of render/gl_state.h where it
// tracks the state. Main thread (GL thread) only.
#pragma once

#include <cstdint>

// Opaque packed colours (red in the lowest byte).
constexpr uint32_t kStartFrameColor = 0xFF100011u; // dark violet 17, 0, 16: the first frames shown

// Blending on with (SRC_ALPHA, ONE_MINUS_SRC_ALPHA), the factors through the cache.
void enableAlphaBlend();
// Clear colour (and depth) with a packed colour: bytes from the lowest are red,
// green, blue, alpha, each divided by 255.
void clearColorDepth(uint32_t color);
void clearColor(uint32_t color);
// Framebuffer 0, viewport = the global window size.
void bindDefaultFramebuffer();
// Waits until the GPU has finished every command issued so far.
void waitForGpu();
void setDepthTestLess();
void setDepthTestLessEqual();
void disableDepthTest();
void enableBackFaceCulling();
void disableCulling();
void enableScissor();
void setScissor(int32_t x, int32_t y, int32_t width, int32_t height);
void disableScissor();
// POLYGON_OFFSET_FILL with factor 1.1 and units 4 (shadow pass).
void enablePolygonOffset();
void disablePolygonOffset();
void clearDepth();

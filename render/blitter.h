// XKBlitter: draws screen-space rectangles in window pixels (origin top-left, y
// down): filled rectangles, full-screen fades and whole textures (title pictures,
// menu backgrounds, loading screens). Each call fills one of two small vertex
// buffers and draws at once, bypassing the sprite batch. Main thread only.
#pragma once

#include "render/vertex_buffer.h"

#include <cstdint>

class XKShaderProgram;
class XKTexture;

constexpr int32_t kBlitterBufferVertices = 32; // vertices in each of the two buffers
constexpr const char* kBlitterTextureProgram = "blitter_tex2dc";
constexpr const char* kBlitterColorProgram = "blitter_2dc";

class XKBlitter {
public:
    // Both buffers empty; no GL work.
    XKBlitter() = default;
    // Destroys both buffers; the programs stay in the resource manager's cache.
    ~XKBlitter() = default;
    XKBlitter(const XKBlitter&) = delete;
    XKBlitter& operator=(const XKBlitter&) = delete;

    // Gets "blitter_tex2dc" and "blitter_2dc" from the resource manager and sets both
    // buffers up; false (logged by the manager) when a program does not load.
    bool loadShaders();
    // Sets the buffers up with programs got elsewhere (not retained here): 32
    // vertices each, no texture, the program, GL objects made; then the projection.
    void setPrograms(XKShaderProgram* texProgram, XKShaderProgram* colorProgram);
    // Recomputes the window projection from the global window size; called after
    // every window resize.
    void updateProjection();

    // Fills (x0, y0)-(x1, y1) with the colour (RGBA8, red in the lowest byte); with
    // blend off the pixels are overwritten, alpha included.
    void fillRect(float x0, float y0, float x1, float y1, bool blend, uint32_t color);
    // Blends the colour over the whole window, its alpha scaled by alphaFactor.
    void fillScreen(uint32_t color, float alphaFactor);
    // Draws the whole texture with its top-left at (x, y), scaled, tinted by colour.
    void drawTexture(float x, float y, XKTexture* texture, uint32_t color, float scale);
    void drawTextureUnscaled(float x, float y, XKTexture* texture, uint32_t color);
    // White with alpha trunc(alpha x 255).
    void drawTextureFaded(float x, float y, XKTexture* texture, float alpha);

    XKShaderProgram* getTexProgram() const { return m_texProgram; }
    XKShaderProgram* getColorProgram() const { return m_colorProgram; }
    const XKBlitVertexBuffer& getTexturedBuffer() const { return m_texturedBuffer; }
    const XKBlitVertexBuffer& getColorBuffer() const { return m_colorBuffer; }

private:
    XKShaderProgram* m_texProgram = nullptr;   // "blitter_tex2dc"
    XKShaderProgram* m_colorProgram = nullptr; // "blitter_2dc"
    XKBlitVertexBuffer m_texturedBuffer;       // draws textures with m_texProgram
    XKBlitVertexBuffer m_colorBuffer;          // draws filled rectangles with m_colorProgram
};

// Vertex buffers: every draw call of the engine goes through one. A buffer is a CPU
// array of vertices of one fixed format, mirrored in one GL vertex array and one
// array buffer, drawn with one program, one texture and one blend mode. Producers
// append vertices, then draw; a draw sends the used part of the array again (these
// are streaming buffers, refilled between draws). Main thread only.
#pragma once

#include "render/sprite_quad.h"

#include <glm/vec2.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

class XKIndexedVertexBuffer;
class XKShaderProgram;
class XKTexture;

// Vertex layouts, byte for byte as GL reads them. Colours are RGBA8 with red in the
// lowest byte, read as normalised unsigned bytes; i16 texture coordinates are texels.
struct XKBlitVertex {
    float x, y;
    uint32_t color;
    int16_t u, v;
};
struct XKSpriteVertex {
    float x, y, z; // z: depth key
    uint32_t color;
    int16_t u, v;
};
struct XKScreenVertex {
    float x, y;
    uint32_t color;
    float u, v;
};
struct XKMeshVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t color;
};
struct XKDepthVertex {
    float x, y, z;
};
struct XKPositionColorVertex {
    float x, y, z;
    uint32_t color;
};
struct XKPositionNormalVertex {
    float x, y, z;
    float nx, ny, nz;
};
struct XKPositionNormalUVVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(XKBlitVertex) == 16 && offsetof(XKBlitVertex, color) == 8 && offsetof(XKBlitVertex, u) == 12);
static_assert(sizeof(XKSpriteVertex) == 20 && offsetof(XKSpriteVertex, color) == 12 && offsetof(XKSpriteVertex, u) == 16);
static_assert(sizeof(XKScreenVertex) == 20 && offsetof(XKScreenVertex, color) == 8 && offsetof(XKScreenVertex, u) == 12);
static_assert(sizeof(XKMeshVertex) == 28 && offsetof(XKMeshVertex, nx) == 12 && offsetof(XKMeshVertex, color) == 24);
static_assert(sizeof(XKDepthVertex) == 12);
static_assert(sizeof(XKPositionColorVertex) == 16 && offsetof(XKPositionColorVertex, color) == 12);
static_assert(sizeof(XKPositionNormalVertex) == 24 && offsetof(XKPositionNormalVertex, nx) == 12);
static_assert(sizeof(XKPositionNormalUVVertex) == 32 && offsetof(XKPositionNormalUVVertex, nx) == 12 &&
              offsetof(XKPositionNormalUVVertex, u) == 24);

constexpr uint32_t kVertexBufferDefaultColor = 0xFFFFFFFFu; // opaque white
constexpr int32_t kScreenGridBands = 32;         // horizontal bands of appendScreenGrid
constexpr int32_t kScreenGridColumns = 64;       // cells per band
constexpr int32_t kScreenGridVertexCount = 4222; // vertices appendScreenGrid writes in all

class XKVertexBuffer {
public:
    explicit XKVertexBuffer(int32_t stride);
    // Deletes the GL objects (unbinding them first), frees the arrays and gives up the
    // texture.
    virtual ~XKVertexBuffer();
    XKVertexBuffer(const XKVertexBuffer&) = delete;
    XKVertexBuffer& operator=(const XKVertexBuffer&) = delete;

    // Makes room for `capacity` vertices; nothing when it is the current capacity.
    // Otherwise the written vertices and the GL buffer are dropped (the next prepare,
    // or draw, makes the buffer again). The new array is not zero-filled: only the
    // vertices written since the last clear are ever drawn or read.
    virtual void resize(int32_t capacity);
    // Holds the texture (retained) and draws with its GL name; the previous texture is
    // released and, when nobody else holds it and no cache owns it, deleted.
    virtual void setTexture(XKTexture* texture);
    // Draws with a raw GL name (0: none), giving up any texture object held.
    virtual void setTextureId(uint32_t name);
    virtual void clear();
    virtual void drawTriangles();
    virtual void drawTriangleStrip();
    virtual void drawLines();
    // Looks up the program's attribute locations and creates the GL objects, unless
    // both exist already.
    virtual void prepare();
    virtual void createBuffers();
    virtual void deleteBuffers();
    virtual void getShaderAttributes();
    // The format's own uniforms, set after the program's binder set its own.
    virtual void setUniforms();

    // The program is not retained; its owner keeps it alive while the buffer uses it.
    void setProgram(XKShaderProgram* program) { m_program = program; }
    void setBlendEnabled(bool enabled) { m_blendEnabled = enabled; }
    void setBlendFactors(int32_t src, int32_t dst)
    {
        m_srcBlend = src;
        m_dstBlend = dst;
    }
    // The colour the append operations give new vertices.
    void setColor(uint32_t color) { m_color = color; }

    int32_t getCapacity() const { return m_capacity; }
    int32_t getCount() const { return m_count; }
    // 0 for a buffer without a CPU array: nothing can be appended there.
    int32_t getFreeVertices() const { return m_vertexData != nullptr ? m_capacity - m_count : 0; }
    int32_t getStride() const { return m_stride; }
    uint32_t getColor() const { return m_color; }
    bool isBlendEnabled() const { return m_blendEnabled; }
    int32_t getSrcBlend() const { return m_srcBlend; }
    int32_t getDstBlend() const { return m_dstBlend; }
    XKTexture* getTexture() const { return m_texture; }
    uint32_t getTextureId() const { return m_textureId; }
    XKShaderProgram* getProgram() const { return m_program; }
    uint32_t getVertexArray() const { return m_vertexArray; }
    uint32_t getArrayBuffer() const { return m_arrayBuffer; }
    const uint8_t* getVertexData() const { return m_vertexData.get(); }

protected:
    // With the vertex array and array buffer bound: point and enable the attributes.
    virtual void setAttributePointers() = 0;
    // With the vertex array bound, after the attributes: further buffers of the kind.
    virtual void createExtraBuffers() {}

    // The next `count` vertices at the write cursor, counted as written; null (nothing
    // counted) when fewer are free or there is no CPU array.
    uint8_t* appendBytes(int32_t count)
    {
        if (count < 0 || count > getFreeVertices())
            return nullptr;
        uint8_t* cursor = m_vertexData.get() + static_cast<size_t>(m_count) * static_cast<size_t>(m_stride);
        m_count += count;
        return cursor;
    }
    // The non-indexed draw with a GL primitive mode.
    void draw(uint32_t mode);
    // Binds the vertex array and array buffer, making them first when needed; false
    // when the buffer has nothing to draw or no linked program.
    bool bindForDraw();
    // Program, its binder, the format's uniforms, texture and blend state.
    void applyDrawState();
    // Sends bytes to the buffer bound on target, growing its storage when too small.
    static void uploadBytes(uint32_t target, const void* data, size_t bytes, size_t& allocatedBytes);
    // Enables one attribute; a location of -1 (the program lacks it) is skipped.
    void enableAttribute(int32_t location, int32_t components, uint32_t type, bool normalised, size_t offset) const;

    int32_t m_capacity = 0;      // vertices the CPU array holds
    std::unique_ptr<uint8_t[]> m_vertexData; // null while capacity is 0, and always without a CPU array
    int32_t m_count = 0;         // vertices written since the last clear
    int32_t m_stride;            // bytes per vertex
    uint32_t m_color = kVertexBufferDefaultColor;
    int32_t m_srcBlend;          // GL blend factors
    int32_t m_dstBlend;
    bool m_blendEnabled = true;
    XKTexture* m_texture = nullptr; // retained
    uint32_t m_textureId = 0;       // bound to unit 0 at draw time; 0 binds nothing
    XKShaderProgram* m_program = nullptr; // not retained
    uint32_t m_vertexArray = 0;
    uint32_t m_arrayBuffer = 0;
    size_t m_arrayBufferBytes = 0; // storage size of m_arrayBuffer
};

// A vertex buffer whose array holds vertices of type Vertex.
template <typename Vertex, typename Base = XKVertexBuffer>
class XKVertexBufferOf : public Base {
public:
    XKVertexBufferOf() : Base(static_cast<int32_t>(sizeof(Vertex))) {}

    Vertex* getVertices() { return reinterpret_cast<Vertex*>(this->m_vertexData.get()); }
    const Vertex* getVertices() const { return reinterpret_cast<const Vertex*>(this->m_vertexData.get()); }
    // Room for `count` vertices at the write cursor, counted as written, for producers
    // that fill vertices themselves; null (nothing written) when fewer are free.
    Vertex* appendVertices(int32_t count) { return reinterpret_cast<Vertex*>(this->appendBytes(count)); }
};

// Screen-space rectangles for the blitter: position, colour and texel coordinates
// scaled to 0..1 by u_textureScale, projected by u_matrix.
class XKBlitVertexBuffer : public XKVertexBufferOf<XKBlitVertex> {
public:
    using XKVertexBuffer::setTextureId;
    // Also sets the texture scale to 1 / the texture's size ((1, 1) for null).
    void setTexture(XKTexture* texture) override;
    // A raw GL name of a texture of width x height texels.
    void setTextureId(uint32_t name, int32_t width, int32_t height);
    void getShaderAttributes() override;
    void setUniforms() override;

    // The projection sent as u_matrix: 16 floats, column-major.
    void setMatrix(const float* matrix);

    // Six vertices (two triangles) over (x0, y0)-(x1, y1) with texels 0..16.
    void appendRect(float x0, float y0, float x1, float y1);
    // Six vertices from (x, y), the size of the texel rectangle, showing it.
    void appendTexturedRect(float x, float y, const XKTexRect& texRect);
    void appendTexturedRectScaled(float x, float y, const XKTexRect& texRect, float scale);

    const float* getMatrix() const { return m_matrix; }
    bool isMatrixSet() const { return m_matrixSet; }
    float getTextureScaleX() const { return m_textureScale[0]; }
    float getTextureScaleY() const { return m_textureScale[1]; }

protected:
    void setAttributePointers() override;

private:
    float m_matrix[16] = {};
    bool m_matrixSet = false;
    float m_textureScale[2] = {1.0f, 1.0f}; // 1 / texture width, 1 / texture height
    int32_t m_positionLocation = -1;
    int32_t m_colorLocation = -1;
    int32_t m_textureUVLocation = -1;
    int32_t m_matrixLocation = -1;
    int32_t m_textureScaleLocation = -1;
    int32_t m_textureSamplerLocation = -1;
};

// World sprites of the image layers: position with depth, colour, atlas texels. The
// program's binder sets the camera and texture uniforms.
class XKSpriteVertexBuffer : public XKVertexBufferOf<XKSpriteVertex> {
public:
    void getShaderAttributes() override;
    void setUniforms() override;

protected:
    void setAttributePointers() override;

private:
    int32_t m_positionLocation = -1;
    int32_t m_colorLocation = -1;
    int32_t m_textureUVLocation = -1;
};

// Writes the six vertices of one sprite quad: corners 2, 0, 1, 2, 1, 3 with texels
// (uMin, vMin), (uMin, vMax), (uMax, vMax), (uMin, vMin), (uMax, vMax), (uMax, vMin),
// z = depth and the given colour. Nothing when fewer than 6 vertices are free.
void appendSpriteQuad(XKSpriteVertexBuffer& buffer, const glm::vec2 corners[4], const XKTexRect& texRect,
                      float depth, uint32_t color);

// Clip-space geometry of the post-effect chain: position, colour and 0..1 texture
// coordinates.
class XKScreenVertexBuffer : public XKVertexBufferOf<XKScreenVertex> {
public:
    void getShaderAttributes() override;

    // Two triangles over the whole of clip space, uv 0..1.
    void appendFullscreenQuad();
    // The same with the top at y 0.95 and the bottom at -1.05.
    void appendShiftedScreenQuad();
    // Corners Q, P, R, R, S, Q; P takes (uLeft, vTop), Q (uRight, vTop), R (uLeft,
    // vBottom), S (uRight, vBottom).
    void appendQuadCorners(glm::vec2 p, glm::vec2 q, glm::vec2 r, glm::vec2 s, float uLeft, float vTop, float uRight,
                           float vBottom, uint32_t color);
    // One triangle strip over clip space in 32 bands of 64 cells, bands joined by
    // degenerate triangles (kScreenGridVertexCount vertices), in white.
    void appendScreenGrid();

protected:
    void setAttributePointers() override;

private:
    void appendScreenVertex(float x, float y, float u, float v, uint32_t color);

    int32_t m_positionLocation = -1;
    int32_t m_colorLocation = -1;
    int32_t m_textureUVLocation = -1;
};

// Lit meshes: position, normal and colour.
class XKMeshVertexBuffer : public XKVertexBufferOf<XKMeshVertex> {
public:
    void getShaderAttributes() override;

protected:
    void setAttributePointers() override;

private:
    int32_t m_positionLocation = -1;
    int32_t m_normalLocation = -1;
    int32_t m_colorLocation = -1;
};

// The general-purpose formats below have no uniforms of their own; producers fill
// them with appendVertices. Without a program getShaderAttributes does nothing.

// Coloured 3D geometry: position and colour, both always set up.
class XKPositionColorVertexBuffer : public XKVertexBufferOf<XKPositionColorVertex> {
public:
    void getShaderAttributes() override;

protected:
    void setAttributePointers() override;

private:
    int32_t m_positionLocation = -1;
    int32_t m_colorLocation = -1;
};

// Bare 3D positions (the same layout as the depth format, without indices).
class XKPositionVertexBuffer : public XKVertexBufferOf<XKDepthVertex> {
public:
    void getShaderAttributes() override;

protected:
    void setAttributePointers() override;

private:
    int32_t m_positionLocation = -1;
};

// Position and normal; the normal is set up only when the program reads a_normal.
class XKPositionNormalVertexBuffer : public XKVertexBufferOf<XKPositionNormalVertex> {
public:
    void getShaderAttributes() override;

protected:
    void setAttributePointers() override;

private:
    int32_t m_positionLocation = -1;
    int32_t m_normalLocation = -1;
};

// Position, normal and 0..1 texture coordinates; normal and coordinates are set up
// only when the program reads them.
class XKPositionNormalUVVertexBuffer : public XKVertexBufferOf<XKPositionNormalUVVertex> {
public:
    void getShaderAttributes() override;

protected:
    void setAttributePointers() override;

private:
    int32_t m_positionLocation = -1;
    int32_t m_normalLocation = -1;
    int32_t m_textureUVLocation = -1;
};

// A buffer of a non-indexed format that keeps no CPU array: its vertices live only in
// the GL array buffer (capacity x stride bytes, made by prepare), which the owner
// fills itself and then reports with setCount. Appends find no room; a draw sends
// nothing and draws the `count` vertices the GL buffer holds.
template <typename Format>
class XKGpuOnlyVertexBuffer : public Format {
public:
    static_assert(!std::is_base_of_v<XKIndexedVertexBuffer, Format>, "a buffer without CPU array is not indexed");

    // Nothing when n is the capacity; otherwise drops the GL buffer and the count,
    // allocating no CPU array.
    void resize(int32_t capacity) override
    {
        if (capacity == this->m_capacity)
            return;
        this->deleteBuffers();
        this->m_capacity = capacity > 0 ? capacity : 0;
        this->clear();
    }
    // The vertices the owner has written into the array buffer, at most capacity.
    void setCount(int32_t count)
    {
        this->m_count = count < 0 ? 0 : (count > this->m_capacity ? this->m_capacity : count);
    }
};

// A vertex buffer with a 32-bit index array drawn with glDrawElements.
class XKIndexedVertexBuffer : public XKVertexBuffer {
public:
    explicit XKIndexedVertexBuffer(int32_t stride);
    ~XKIndexedVertexBuffer() override;

    // Not available here (logged): an indexed buffer is sized with resizeIndexed.
    void resize(int32_t capacity) override;
    void clear() override;
    void drawTriangles() override;
    void drawTriangleStrip() override;
    void deleteBuffers() override;

    // Room for `vertices` vertices and `indices` indices; nothing when both are
    // unchanged, otherwise the contents and GL buffers are dropped.
    virtual void resizeIndexed(int32_t vertices, int32_t indices);
    // Draws `count` indices from index `first` of what was last sent, sending nothing.
    // A range beyond what was sent is refused (logged).
    virtual void drawElements(int32_t count, int32_t first);
    // Replaces the GL buffers' contents with the given arrays; the CPU arrays and
    // counts are left alone.
    virtual void upload(const void* vertices, int32_t vertexCount, const uint32_t* indices, int32_t indexCount);
    // Sends the written vertices and indices.
    virtual void uploadCurrent();

    int32_t getIndexCapacity() const { return m_indexCapacity; }
    int32_t getIndexCount() const { return m_indexCount; }
    int32_t getBaseVertex() const { return m_baseVertex; }
    const uint32_t* getIndices() const { return m_indices.get(); }
    uint32_t getElementBuffer() const { return m_elementBuffer; }

protected:
    void createExtraBuffers() override;
    // Copies the vertices and the indices (offset by the vertices written before), or
    // nothing at all when either array lacks room for the whole call.
    bool appendIndexedBytes(const void* vertices, int32_t vertexCount, const uint32_t* indices, int32_t indexCount);
    void drawIndexed(uint32_t mode);
    void deleteElementBuffer();

    uint32_t m_elementBuffer = 0;
    size_t m_elementBufferBytes = 0;
    std::unique_ptr<uint32_t[]> m_indices;
    int32_t m_indexCapacity = 0;
    int32_t m_indexCount = 0;
    int32_t m_baseVertex = 0; // offset added to the indices of the next append
};

// Depth-only geometry of the shadow map: positions and indices.
class XKDepthVertexBuffer : public XKVertexBufferOf<XKDepthVertex, XKIndexedVertexBuffer> {
public:
    void getShaderAttributes() override;
    bool append(const XKDepthVertex* vertices, int32_t vertexCount, const uint32_t* indices, int32_t indexCount)
    {
        return appendIndexedBytes(vertices, vertexCount, indices, indexCount);
    }

protected:
    void setAttributePointers() override;

private:
    int32_t m_positionLocation = -1;
};

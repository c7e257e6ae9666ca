// Vertex buffers and their formats (see vertex_buffer.h). Every bind of a vertex
// array, the array buffer and a texture goes through the binding cache, so that a
// draw that repeats the previous state costs no redundant GL call.
#include "render/vertex_buffer.h"

#include "core/log.h"
#include "render/gl_state.h"
#include "render/shader_binder.h"
#include "render/shader_program.h"
#include "render/texture.h"

#include <cstring>

namespace {

constexpr int32_t kVerticesPerRect = 6;      // two triangles
constexpr int16_t kFillTexels = 16;          // texel span of a fill rectangle
constexpr float kShiftedQuadTop = 0.95f;     // clip-space y of appendShiftedScreenQuad
constexpr float kShiftedQuadBottom = -1.05f;

// Byte address of vertex `vertex`. Both factors are widened to size_t before multiplying, so a
// large index times the stride cannot overflow int32. For example, vertex 3 at stride 16 starts at
// byte 48.
uint8_t* bytesAt(std::unique_ptr<uint8_t[]>& data, int32_t vertex, int32_t stride)
{
    return data.get() + static_cast<size_t>(vertex) * static_cast<size_t>(stride);
}

// The position, colour and texel-coordinate slots the 2D formats share. False
// (logged) when no program is set yet.
bool lookUpSpriteAttributes(const XKShaderProgram* program, int32_t& position, int32_t& color, int32_t& textureUV)
{
    if (program == nullptr) {
        logError("Need to set shader before calling getShaderAttributes().\n");
        return false;
    }
    // Each lookup gives -1 when the program lacks the attribute, and enableAttribute then skips
    // that attribute. So a shader may leave out colour or texel coordinates.
    position = program->getAttribLocation("a_position");
    color = program->getAttribLocation("a_color");
    textureUV = program->getAttribLocation("a_textureUV");
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------
// Base

XKVertexBuffer::XKVertexBuffer(int32_t stride)
    : m_stride(stride), m_srcBlend(GL_SRC_ALPHA), m_dstBlend(GL_ONE_MINUS_SRC_ALPHA)
{
}

XKVertexBuffer::~XKVertexBuffer()
{
    // Not through the virtual deleteBuffers: a derived part is already gone here and
    // has deleted its own buffers in its destructor.
    if (m_arrayBuffer != 0) {
        // Unbinding through the binding cache first keeps the cache from recording the deleted
        // name as bound. Otherwise a later bind of a reused name could be skipped.
        bindArrayBuffer(0);
        glDeleteBuffers(1, &m_arrayBuffer);
        m_arrayBuffer = 0;
    }
    if (m_vertexArray != 0) {
        // Checks the cached binding, so the unbind call is made only when some vertex array is
        // bound.
        if (getBoundVertexArray() != 0)
            bindVertexArray(0);
        glDeleteVertexArrays(1, &m_vertexArray);
        m_vertexArray = 0;
    }
    releaseTextureReference(m_texture);
    m_texture = nullptr;
}

void XKVertexBuffer::resize(int32_t capacity)
{
    if (capacity == m_capacity)
        return;
    m_vertexData.reset();
    // Only the array buffer is deleted; the vertex array is kept. The next prepare, for example
    // from a draw through bindForDraw, finds m_arrayBuffer at 0. It then makes a buffer of the new
    // size and points the attributes at it.
    deleteBuffers();
    m_capacity = capacity > 0 ? capacity : 0;
    if (m_capacity > 0)
        m_vertexData = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(m_capacity) * static_cast<size_t>(m_stride));
    // The count goes back to 0 because the vertices it counted were freed with the old array.
    clear();
}

void XKVertexBuffer::setTexture(XKTexture* texture)
{
    if (texture == m_texture)
        return;
    // The new texture is retained before the old one is released. A pointer equal to the current
    // one already returned above.
    if (texture != nullptr)
        texture->retain();
    releaseTextureReference(m_texture);
    m_texture = texture;
    // A null texture leaves the name at 0, so draws bind no texture.
    m_textureId = texture != nullptr ? texture->getGlId() : 0;
}

void XKVertexBuffer::setTextureId(uint32_t name)
{
    // Any texture object held is given up, even when `name` is that texture's own GL name. Only
    // the raw name is kept.
    releaseTextureReference(m_texture);
    m_texture = nullptr;
    m_textureId = name;
}

void XKVertexBuffer::clear()
{
    m_count = 0;
}

void XKVertexBuffer::drawTriangles()
{
    draw(GL_TRIANGLES);
}

void XKVertexBuffer::drawTriangleStrip()
{
    draw(GL_TRIANGLE_STRIP);
}

void XKVertexBuffer::drawLines()
{
    draw(GL_LINES);
}

void XKVertexBuffer::prepare()
{
    if (m_vertexArray != 0 && m_arrayBuffer != 0)
        return;
    // The locations come first because setAttributePointers, called inside createBuffers, reads
    // the locations this fills.
    getShaderAttributes();
    createBuffers();
}

void XKVertexBuffer::createBuffers()
{
    if (m_vertexArray == 0)
        glGenVertexArrays(1, &m_vertexArray);
    // The vertex array is bound before the attributes and the extra buffers are set up, so that it
    // records them.
    bindVertexArray(m_vertexArray);
    if (m_arrayBuffer == 0) {
        glGenBuffers(1, &m_arrayBuffer);
        bindArrayBuffer(m_arrayBuffer);
        m_arrayBufferBytes = 0;
        // With capacity 0 no storage is made here. The first draw then grows the storage through
        // uploadBytes, because 0 bytes are recorded.
        if (m_capacity > 0) {
            m_arrayBufferBytes = static_cast<size_t>(m_capacity) * static_cast<size_t>(m_stride);
            // Storage only, with null data: vertices are sent at draw time. With the size
            // recorded, a draw of up to capacity vertices uses glBufferSubData instead of
            // reallocating.
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_arrayBufferBytes), nullptr, GL_DYNAMIC_DRAW);
        }
    } else {
        // The buffer is bound here too, because glVertexAttribPointer records whichever buffer is
        // bound on GL_ARRAY_BUFFER.
        bindArrayBuffer(m_arrayBuffer);
    }
    setAttributePointers();
    createExtraBuffers();
    // The element-array binding is part of vertex array state. Unbinding here keeps later
    // element-buffer binds from changing this vertex array.
    bindVertexArray(0);
}

void XKVertexBuffer::deleteBuffers()
{
    if (m_arrayBuffer == 0)
        return;
    bindArrayBuffer(0);
    glDeleteBuffers(1, &m_arrayBuffer);
    m_arrayBuffer = 0;
    // A size of 0 makes the next upload allocate fresh storage with glBufferData.
    m_arrayBufferBytes = 0;
}

// The base has no attributes to look up; each format overrides this.
void XKVertexBuffer::getShaderAttributes() {}

void XKVertexBuffer::setUniforms() {}

bool XKVertexBuffer::bindForDraw()
{
    // An empty buffer, or one with no program or no GL program object, returns before any GL call.
    if (m_count == 0 || m_program == nullptr || m_program->getGlId() == 0)
        return false;
    // A buffer resized since it was prepared has no GL buffer; make it again rather
    // than draw from the deleted one.
    if (m_vertexArray == 0 || m_arrayBuffer == 0)
        prepare();
    // Bound through the cache, so a draw that repeats this buffer makes no GL bind call. The array
    // buffer must be bound because uploadBytes targets GL_ARRAY_BUFFER.
    bindVertexArray(m_vertexArray);
    bindArrayBuffer(m_arrayBuffer);
    return true;
}

void XKVertexBuffer::applyDrawState()
{
    // use() comes first so the format's uniform calls that follow apply to this program.
    m_program->use();
    setUniforms();
    // A name of 0 leaves texture unit 0 as it was.
    if (m_textureId != 0)
        bindTexture(GL_TEXTURE0, m_textureId);
    // Blend is set both ways on every draw, because the previous draw may have left it in the
    // other state.
    if (m_blendEnabled) {
        enableBlend();
        setBlendFunc(m_srcBlend, m_dstBlend);
    } else {
        disableBlend();
    }
}

void XKVertexBuffer::draw(uint32_t mode)
{
    if (!bindForDraw())
        return;
    // Without a CPU array the GL buffer already holds what its owner wrote there.
    if (m_vertexData != nullptr)
        uploadBytes(GL_ARRAY_BUFFER, m_vertexData.get(),
                    static_cast<size_t>(m_count) * static_cast<size_t>(m_stride), m_arrayBufferBytes);
    applyDrawState();
    // The count is in vertices, not primitives. For example, 12 vertices draw 4 triangles with
    // GL_TRIANGLES, or 6 lines with GL_LINES.
    glDrawArrays(mode, 0, m_count);
}

void XKVertexBuffer::uploadBytes(uint32_t target, const void* data, size_t bytes, size_t& allocatedBytes)
{
    // Storage only grows, and allocatedBytes tracks its size. For example, with 1600 bytes
    // allocated, sending 640 bytes is a glBufferSubData at offset 0, while sending 2000
    // reallocates to 2000 bytes.
    if (bytes > allocatedBytes) {
        glBufferData(target, static_cast<GLsizeiptr>(bytes), data, GL_DYNAMIC_DRAW);
        allocatedBytes = bytes;
        return;
    }
    glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
}

void XKVertexBuffer::enableAttribute(int32_t location, int32_t components, uint32_t type, bool normalised,
                                     size_t offset) const
{
    if (location < 0)
        return;
    // With an array buffer bound, GL reads the pointer argument as a byte offset into that buffer,
    // hence the cast from an integer. The stride is the size of a whole vertex.
    glVertexAttribPointer(static_cast<GLuint>(location), components, type, normalised ? GL_TRUE : GL_FALSE, m_stride,
                          reinterpret_cast<const void*>(offset));
    glEnableVertexAttribArray(static_cast<GLuint>(location));
}

// ---------------------------------------------------------------------------------
// Blit format

void XKBlitVertexBuffer::setTexture(XKTexture* texture)
{
    XKVertexBuffer::setTexture(texture);
    // A texture with zero width or height falls back to scale 1 instead of dividing by zero.
    if (m_texture != nullptr && m_texture->getWidth() > 0 && m_texture->getHeight() > 0) {
        // For example, a texture 256 texels wide gives a scale of 1/256, so texel 128 becomes
        // coordinate 0.5.
        m_textureScale[0] = 1.0f / static_cast<float>(m_texture->getWidth());
        m_textureScale[1] = 1.0f / static_cast<float>(m_texture->getHeight());
    } else {
        m_textureScale[0] = 1.0f;
        m_textureScale[1] = 1.0f;
    }
}

void XKBlitVertexBuffer::setTextureId(uint32_t name, int32_t width, int32_t height)
{
    XKVertexBuffer::setTextureId(name);
    // The same rule as setTexture: a zero or negative size gives scale 1. For example, width 512
    // gives 1/512.
    m_textureScale[0] = width > 0 ? 1.0f / static_cast<float>(width) : 1.0f;
    m_textureScale[1] = height > 0 ? 1.0f / static_cast<float>(height) : 1.0f;
}

void XKBlitVertexBuffer::getShaderAttributes()
{
    if (!lookUpSpriteAttributes(m_program, m_positionLocation, m_colorLocation, m_textureUVLocation))
        return;
    m_matrixLocation = m_program->getUniformLocation("u_matrix");
    // These are reset on every lookup, so a program without a_textureUV keeps no locations from an
    // earlier program.
    m_textureScaleLocation = -1;
    m_textureSamplerLocation = -1;
    if (m_textureUVLocation >= 0) {
        m_textureScaleLocation = m_program->getUniformLocation("u_textureScale");
        m_textureSamplerLocation = m_program->getUniformLocation("u_textureSampler");
    }
}

void XKBlitVertexBuffer::setUniforms()
{
    // Until setMatrix is called, no matrix is sent and u_matrix keeps whatever value the program
    // holds.
    if (m_matrixSet)
        XKShaderProgram::setUniformMatrix4(m_matrixLocation, m_matrix);
    // Sampler unit 0 matches the GL_TEXTURE0 bind in applyDrawState.
    XKShaderProgram::setUniform1i(m_textureSamplerLocation, 0);
    XKShaderProgram::setUniform2f(m_textureScaleLocation, m_textureScale[0], m_textureScale[1]);
}

void XKBlitVertexBuffer::setMatrix(const float* matrix)
{
    // `matrix` must point to 16 floats.
    std::memcpy(m_matrix, matrix, sizeof(m_matrix));
    m_matrixSet = true;
}

void XKBlitVertexBuffer::setAttributePointers()
{
    // Colour is four bytes normalised to 0..1. Texel coordinates are shorts that are not
    // normalised, so the shader receives whole texels and scales them with u_textureScale.
    enableAttribute(m_positionLocation, 2, GL_FLOAT, false, offsetof(XKBlitVertex, x));
    enableAttribute(m_colorLocation, 4, GL_UNSIGNED_BYTE, true, offsetof(XKBlitVertex, color));
    enableAttribute(m_textureUVLocation, 2, GL_SHORT, false, offsetof(XKBlitVertex, u));
}

void XKBlitVertexBuffer::appendRect(float x0, float y0, float x1, float y1)
{
    // When fewer than 6 vertices are free this returns null, and the whole rectangle is dropped.
    XKBlitVertex* v = appendVertices(kVerticesPerRect);
    if (v == nullptr)
        return;
    const uint32_t c = m_color;
    const int16_t t = kFillTexels;
    // The triangles are (x1,y0),(x0,y0),(x0,y1) and (x0,y1),(x1,y1),(x1,y0). The shared diagonal
    // runs from (x1,y0) to (x0,y1), and u and v each reach 16 at x1 and y1.
    v[0] = {x1, y0, c, t, 0};
    v[1] = {x0, y0, c, 0, 0};
    v[2] = {x0, y1, c, 0, t};
    v[3] = {x0, y1, c, 0, t};
    v[4] = {x1, y1, c, t, t};
    v[5] = {x1, y0, c, t, 0};
}

void XKBlitVertexBuffer::appendTexturedRect(float x, float y, const XKTexRect& texRect)
{
    appendTexturedRectScaled(x, y, texRect, 1.0f);
}

void XKBlitVertexBuffer::appendTexturedRectScaled(float x, float y, const XKTexRect& texRect, float scale)
{
    XKBlitVertex* v = appendVertices(kVerticesPerRect);
    if (v == nullptr)
        return;
    // The size is the texel span times the scale. For example, texels 32..48 by 0..8 at scale 2
    // give a 32 x 16 rectangle starting at (x, y).
    const float x1 = x + static_cast<float>(texRect.uMax - texRect.uMin) * scale;
    const float y1 = y + static_cast<float>(texRect.vMax - texRect.vMin) * scale;
    const uint32_t c = m_color;
    // Same corner order as appendRect, with texel (uMin, vMin) at (x, y).
    v[0] = {x1, y, c, texRect.uMax, texRect.vMin};
    v[1] = {x, y, c, texRect.uMin, texRect.vMin};
    v[2] = {x, y1, c, texRect.uMin, texRect.vMax};
    v[3] = {x, y1, c, texRect.uMin, texRect.vMax};
    v[4] = {x1, y1, c, texRect.uMax, texRect.vMax};
    v[5] = {x1, y, c, texRect.uMax, texRect.vMin};
}

// ---------------------------------------------------------------------------------
// Sprite format

void XKSpriteVertexBuffer::getShaderAttributes()
{
    lookUpSpriteAttributes(m_program, m_positionLocation, m_colorLocation, m_textureUVLocation);
}

void XKSpriteVertexBuffer::setUniforms()
{
    // Only a held texture object is passed to the binder. A raw name set with setTextureId gets no
    // texture uniforms here.
    if (m_texture != nullptr && m_program->getBinder() != nullptr)
        m_program->getBinder()->setTextureUniforms(*m_program, m_texture);
}

void XKSpriteVertexBuffer::setAttributePointers()
{
    // Three position components: z carries the depth key.
    enableAttribute(m_positionLocation, 3, GL_FLOAT, false, offsetof(XKSpriteVertex, x));
    enableAttribute(m_colorLocation, 4, GL_UNSIGNED_BYTE, true, offsetof(XKSpriteVertex, color));
    enableAttribute(m_textureUVLocation, 2, GL_SHORT, false, offsetof(XKSpriteVertex, u));
}

void appendSpriteQuad(XKSpriteVertexBuffer& buffer, const glm::vec2 corners[4], const XKTexRect& texRect,
                      float depth, uint32_t color)
{
    XKSpriteVertex* v = buffer.appendVertices(kVerticesPerRect);
    if (v == nullptr)
        return;
    const auto vertex = [&](int corner, int16_t u, int16_t t) {
        return XKSpriteVertex{corners[corner].x, corners[corner].y, depth, color, u, t};
    };
    // The triangles are (2, 0, 1) and (2, 1, 3). Corners 0 and 1 take vMax, and corners 0 and 2
    // take uMin. So corners 2 and 1 are the opposite ends of the shared diagonal.
    v[0] = vertex(2, texRect.uMin, texRect.vMin);
    v[1] = vertex(0, texRect.uMin, texRect.vMax);
    v[2] = vertex(1, texRect.uMax, texRect.vMax);
    v[3] = vertex(2, texRect.uMin, texRect.vMin);
    v[4] = vertex(1, texRect.uMax, texRect.vMax);
    v[5] = vertex(3, texRect.uMax, texRect.vMin);
}

// ---------------------------------------------------------------------------------
// Screen format

void XKScreenVertexBuffer::getShaderAttributes()
{
    lookUpSpriteAttributes(m_program, m_positionLocation, m_colorLocation, m_textureUVLocation);
}

void XKScreenVertexBuffer::setAttributePointers()
{
    enableAttribute(m_positionLocation, 2, GL_FLOAT, false, offsetof(XKScreenVertex, x));
    enableAttribute(m_colorLocation, 4, GL_UNSIGNED_BYTE, true, offsetof(XKScreenVertex, color));
    // Unlike the blit and sprite formats, texture coordinates here are floats already in 0..1.
    enableAttribute(m_textureUVLocation, 2, GL_FLOAT, false, offsetof(XKScreenVertex, u));
}

void XKScreenVertexBuffer::appendFullscreenQuad()
{
    XKScreenVertex* v = appendVertices(kVerticesPerRect);
    if (v == nullptr)
        return;
    const uint32_t c = m_color;
    // uv (0,0) sits at clip (-1,-1) and uv (1,1) at clip (1,1), so texture and screen share a
    // bottom-left origin.
    v[0] = {-1.0f, 1.0f, c, 0.0f, 1.0f};
    v[1] = {-1.0f, -1.0f, c, 0.0f, 0.0f};
    v[2] = {1.0f, -1.0f, c, 1.0f, 0.0f};
    v[3] = {1.0f, -1.0f, c, 1.0f, 0.0f};
    v[4] = {1.0f, 1.0f, c, 1.0f, 1.0f};
    v[5] = {-1.0f, 1.0f, c, 0.0f, 1.0f};
}

void XKScreenVertexBuffer::appendShiftedScreenQuad()
{
    XKScreenVertex* v = appendVertices(kVerticesPerRect);
    if (v == nullptr)
        return;
    const uint32_t c = m_color;
    // The quad keeps a height of 2 but sits 0.05 lower in clip space, which is 2.5% of the screen
    // height. This leaves a strip at the top uncovered and puts the bottom edge below the screen.
    const float top = kShiftedQuadTop;
    const float bottom = kShiftedQuadBottom;
    v[0] = {-1.0f, top, c, 0.0f, 1.0f};
    v[1] = {-1.0f, bottom, c, 0.0f, 0.0f};
    v[2] = {1.0f, bottom, c, 1.0f, 0.0f};
    v[3] = {1.0f, bottom, c, 1.0f, 0.0f};
    v[4] = {1.0f, top, c, 1.0f, 1.0f};
    v[5] = {-1.0f, top, c, 0.0f, 1.0f};
}

void XKScreenVertexBuffer::appendQuadCorners(glm::vec2 p, glm::vec2 q, glm::vec2 r, glm::vec2 s, float uLeft,
                                             float vTop, float uRight, float vBottom, uint32_t color)
{
    XKScreenVertex* v = appendVertices(kVerticesPerRect);
    if (v == nullptr)
        return;
    // P and S take opposite uv corners. Triangles Q,P,R and R,S,Q share the diagonal Q–R.
    const XKScreenVertex vp{p.x, p.y, color, uLeft, vTop};
    const XKScreenVertex vq{q.x, q.y, color, uRight, vTop};
    const XKScreenVertex vr{r.x, r.y, color, uLeft, vBottom};
    const XKScreenVertex vs{s.x, s.y, color, uRight, vBottom};
    v[0] = vq;
    v[1] = vp;
    v[2] = vr;
    v[3] = vr;
    v[4] = vs;
    v[5] = vq;
}

void XKScreenVertexBuffer::appendScreenVertex(float x, float y, float u, float v, uint32_t color)
{
    XKScreenVertex* vertex = appendVertices(1);
    // A vertex that does not fit is skipped without notice.
    if (vertex != nullptr)
        *vertex = {x, y, color, u, v};
}

void XKScreenVertexBuffer::appendScreenGrid()
{
    constexpr uint32_t kWhite = 0xFFFFFFFFu;
    // Maps column k in 0..64 to u in 0..1. The position 2u - 1 then spans clip -1..1; for example,
    // k = 16 gives u 0.25 and x -0.5.
    const auto column = [](int32_t k) {
        return static_cast<float>(k) / static_cast<float>(kScreenGridColumns);
    };
    const auto row = [](int32_t b) {
        return static_cast<float>(b) / static_cast<float>(kScreenGridBands);
    };
    for (int32_t band = 0; band < kScreenGridBands; ++band) {
        const float upperV = row(band + 1);
        const float lowerV = row(band);
        // The join writes column 0's pair itself (the upper vertex twice, then the lower), so this
        // band's loop starts at column 1.
        int32_t firstPair = 0;
        if (band > 0) {
            // Degenerate join: the previous band's last vertex, this band's first upper
            // vertex twice, then its first lower vertex.
            firstPair = 1;
            // Six free vertices are required although the join writes four. With fewer free, the
            // join is skipped whole.
            if (getFreeVertices() >= 6) {
                // x 1 at v row(band - 1) repeats the lower vertex of the previous band's last
                // column. The repeated vertices give zero-area triangles that join the bands.
                appendScreenVertex(1.0f, 2.0f * row(band - 1) - 1.0f, 1.0f, row(band - 1), kWhite);
                appendScreenVertex(-1.0f, 2.0f * upperV - 1.0f, 0.0f, upperV, kWhite);
                appendScreenVertex(-1.0f, 2.0f * upperV - 1.0f, 0.0f, upperV, kWhite);
                appendScreenVertex(-1.0f, 2.0f * lowerV - 1.0f, 0.0f, lowerV, kWhite);
            }
        }
        // Band 0 writes 65 pairs (130 vertices). Each later band writes 4 join vertices and 64
        // pairs (132 vertices). That makes 130 + 31 x 132 = 4222, the kScreenGridVertexCount a
        // buffer must hold for the whole grid.
        for (int32_t k = firstPair; k <= kScreenGridColumns; ++k) {
            // A pair that does not fit is skipped whole, so the strip never ends on half a pair.
            if (getFreeVertices() < 2)
                continue;
            const float u = column(k);
            appendScreenVertex(2.0f * u - 1.0f, 2.0f * upperV - 1.0f, u, upperV, kWhite);
            // Upper before lower in every column, so each new pair adds the two triangles of one
            // cell to the strip.
            appendScreenVertex(2.0f * u - 1.0f, 2.0f * lowerV - 1.0f, u, lowerV, kWhite);
        }
    }
}

// ---------------------------------------------------------------------------------
// Mesh format

void XKMeshVertexBuffer::getShaderAttributes()
{
    if (m_program == nullptr)
        return;
    // All three locations may be -1; enableAttribute then skips the missing ones.
    m_positionLocation = m_program->getAttribLocation("a_position");
    m_normalLocation = m_program->getAttribLocation("a_normal");
    m_colorLocation = m_program->getAttribLocation("a_color");
}

void XKMeshVertexBuffer::setAttributePointers()
{
    enableAttribute(m_positionLocation, 3, GL_FLOAT, false, offsetof(XKMeshVertex, x));
    // Normals are floats passed through without normalisation.
    enableAttribute(m_normalLocation, 3, GL_FLOAT, false, offsetof(XKMeshVertex, nx));
    enableAttribute(m_colorLocation, 4, GL_UNSIGNED_BYTE, true, offsetof(XKMeshVertex, color));
}

// ---------------------------------------------------------------------------------
// General-purpose formats

void XKPositionColorVertexBuffer::getShaderAttributes()
{
    if (m_program == nullptr)
        return;
    m_positionLocation = m_program->getAttribLocation("a_position");
    m_colorLocation = m_program->getAttribLocation("a_color");
}

void XKPositionColorVertexBuffer::setAttributePointers()
{
    enableAttribute(m_positionLocation, 3, GL_FLOAT, false, offsetof(XKPositionColorVertex, x));
    enableAttribute(m_colorLocation, 4, GL_UNSIGNED_BYTE, true, offsetof(XKPositionColorVertex, color));
}

void XKPositionVertexBuffer::getShaderAttributes()
{
    if (m_program == nullptr)
        return;
    m_positionLocation = m_program->getAttribLocation("a_position");
}

void XKPositionVertexBuffer::setAttributePointers()
{
    // Uses the XKDepthVertex layout: three floats from offset 0.
    enableAttribute(m_positionLocation, 3, GL_FLOAT, false, offsetof(XKDepthVertex, x));
}

void XKPositionNormalVertexBuffer::getShaderAttributes()
{
    if (m_program == nullptr)
        return;
    m_positionLocation = m_program->getAttribLocation("a_position");
    m_normalLocation = m_program->getAttribLocation("a_normal");
}

void XKPositionNormalVertexBuffer::setAttributePointers()
{
    enableAttribute(m_positionLocation, 3, GL_FLOAT, false, offsetof(XKPositionNormalVertex, x));
    enableAttribute(m_normalLocation, 3, GL_FLOAT, false, offsetof(XKPositionNormalVertex, nx));
}

void XKPositionNormalUVVertexBuffer::getShaderAttributes()
{
    if (m_program == nullptr)
        return;
    m_positionLocation = m_program->getAttribLocation("a_position");
    m_normalLocation = m_program->getAttribLocation("a_normal");
    m_textureUVLocation = m_program->getAttribLocation("a_textureUV");
}

void XKPositionNormalUVVertexBuffer::setAttributePointers()
{
    enableAttribute(m_positionLocation, 3, GL_FLOAT, false, offsetof(XKPositionNormalUVVertex, x));
    enableAttribute(m_normalLocation, 3, GL_FLOAT, false, offsetof(XKPositionNormalUVVertex, nx));
    enableAttribute(m_textureUVLocation, 2, GL_FLOAT, false, offsetof(XKPositionNormalUVVertex, u));
}

// ---------------------------------------------------------------------------------
// Indexed buffers

XKIndexedVertexBuffer::XKIndexedVertexBuffer(int32_t stride) : XKVertexBuffer(stride) {}

XKIndexedVertexBuffer::~XKIndexedVertexBuffer()
{
    deleteElementBuffer();
}

void XKIndexedVertexBuffer::resize(int32_t /*capacity*/)
{
    // The buffer keeps its size and contents.
    logError("Not implemented for indexed buffers!\n");
}

void XKIndexedVertexBuffer::resizeIndexed(int32_t vertices, int32_t indices)
{
    // Clamped before the comparison, so any negative request matches a current size of 0.
    vertices = vertices > 0 ? vertices : 0;
    indices = indices > 0 ? indices : 0;
    if (vertices == m_capacity && indices == m_indexCapacity)
        return;
    m_vertexData.reset();
    m_indices.reset();
    // The virtual deleteBuffers also deletes the element buffer.
    deleteBuffers();
    m_capacity = vertices;
    m_indexCapacity = indices;
    if (m_capacity > 0)
        m_vertexData = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(m_capacity) * static_cast<size_t>(m_stride));
    if (m_indexCapacity > 0)
        m_indices = std::make_unique_for_overwrite<uint32_t[]>(static_cast<size_t>(m_indexCapacity));
    clear();
}

void XKIndexedVertexBuffer::clear()
{
    XKVertexBuffer::clear();
    m_indexCount = 0;
    // The base vertex resets with the count, so the next append's indices are offset from 0 again.
    m_baseVertex = 0;
}

void XKIndexedVertexBuffer::drawTriangles()
{
    drawIndexed(GL_TRIANGLES);
}

void XKIndexedVertexBuffer::drawTriangleStrip()
{
    drawIndexed(GL_TRIANGLE_STRIP);
}

void XKIndexedVertexBuffer::deleteBuffers()
{
    XKVertexBuffer::deleteBuffers();
    // Both names become 0, so the next createBuffers makes both buffers again.
    deleteElementBuffer();
}

void XKIndexedVertexBuffer::deleteElementBuffer()
{
    if (m_elementBuffer == 0)
        return;
    // A vertex array that still refers to the buffer keeps its storage alive until
    // createBuffers binds the new one in its place.
    glDeleteBuffers(1, &m_elementBuffer);
    m_elementBuffer = 0;
    m_elementBufferBytes = 0;
}

void XKIndexedVertexBuffer::createExtraBuffers()
{
    if (m_elementBuffer == 0) {
        glGenBuffers(1, &m_elementBuffer);
        // Bound directly, not through the cache. Because createBuffers has bound this buffer's
        // vertex array, the binding is recorded in it.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_elementBuffer);
        // For example, 600 indices reserve 2400 bytes.
        m_elementBufferBytes = static_cast<size_t>(m_indexCapacity) * sizeof(uint32_t);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_elementBufferBytes), nullptr, GL_DYNAMIC_DRAW);
    } else {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_elementBuffer);
    }
}

bool XKIndexedVertexBuffer::appendIndexedBytes(const void* vertices, int32_t vertexCount, const uint32_t* indices,
                                               int32_t indexCount)
{
    // Room is checked by subtraction, so count + vertexCount is never formed. For example,
    // capacity 100 with 90 written refuses 20 vertices (20 > 10), and nothing is written, indices
    // included.
    if (vertexCount < 0 || indexCount < 0 || vertexCount > m_capacity - m_count ||
        indexCount > m_indexCapacity - m_indexCount)
        return false;
    // Skipped for zero vertices, so `vertices` is not read then.
    if (vertexCount > 0)
        std::memcpy(bytesAt(m_vertexData, m_count, m_stride), vertices,
                    static_cast<size_t>(vertexCount) * static_cast<size_t>(m_stride));
    uint32_t* target = m_indices.get() + m_indexCount;
    // Indices count from the call's own first vertex. After an append of 4 vertices the base is 4,
    // so the next append's index 0 is stored as 4.
    const uint32_t base = static_cast<uint32_t>(m_baseVertex);
    for (int32_t i = 0; i < indexCount; ++i)
        target[i] = indices[i] + base;
    m_count += vertexCount;
    // The base advances with the count, so it always equals the vertices appended since the last
    // clear.
    m_baseVertex += vertexCount;
    m_indexCount += indexCount;
    return true;
}

void XKIndexedVertexBuffer::drawIndexed(uint32_t mode)
{
    // Both indices and vertices are needed: bindForDraw refuses when no vertex has been written.
    if (m_indexCount == 0 || !bindForDraw())
        return;
    uploadBytes(GL_ARRAY_BUFFER, m_vertexData.get(), static_cast<size_t>(m_count) * static_cast<size_t>(m_stride),
                m_arrayBufferBytes);
    // Bound again, directly, while this vertex array is bound, so the index upload targets this
    // buffer.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_elementBuffer);
    uploadBytes(GL_ELEMENT_ARRAY_BUFFER, m_indices.get(), static_cast<size_t>(m_indexCount) * sizeof(uint32_t),
                m_elementBufferBytes);
    applyDrawState();
    // 32-bit indices, read from offset 0 of the element buffer.
    glDrawElements(mode, m_indexCount, GL_UNSIGNED_INT, nullptr);
}

void XKIndexedVertexBuffer::drawElements(int32_t count, int32_t first)
{
    if (count == 0 || m_program == nullptr)
        return;
    // The bound comes from the element buffer's storage size. For example, 2400 bytes hold 600
    // indices, so count 20 from 590 (610) is refused. int64 keeps first + count from overflowing.
    const int64_t available = static_cast<int64_t>(m_elementBufferBytes / sizeof(uint32_t));
    if (count < 0 || first < 0 || static_cast<int64_t>(first) + count > available) {
        logError("drawElements beyond the indices sent: %d from %d of %d\n", count, first,
                 static_cast<int>(available));
        return;
    }
    // Nothing is prepared here; only buffers already made and filled are drawn.
    bindVertexArray(m_vertexArray);
    bindArrayBuffer(m_arrayBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_elementBuffer);
    applyDrawState();
    // Byte offset of index `first`: for example, index 150 starts at byte 600.
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(static_cast<size_t>(first) * sizeof(uint32_t)));
}

void XKIndexedVertexBuffer::upload(const void* vertices, int32_t vertexCount, const uint32_t* indices,
                                   int32_t indexCount)
{
    // Nothing is sent without vertices or a program.
    if (vertexCount <= 0 || m_program == nullptr)
        return;
    if (m_vertexArray == 0 || m_arrayBuffer == 0)
        prepare();
    bindVertexArray(m_vertexArray);
    bindArrayBuffer(m_arrayBuffer);
    // The recorded sizes become exactly what was sent. A later uploadBytes of more bytes
    // reallocates, while one of fewer bytes uses glBufferSubData.
    m_arrayBufferBytes = static_cast<size_t>(vertexCount) * static_cast<size_t>(m_stride);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_arrayBufferBytes), vertices, GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_elementBuffer);
    // A negative indexCount sends an empty element buffer.
    m_elementBufferBytes = static_cast<size_t>(indexCount > 0 ? indexCount : 0) * sizeof(uint32_t);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_elementBufferBytes), indices, GL_STREAM_DRAW);
}

void XKIndexedVertexBuffer::uploadCurrent()
{
    // The same sends as drawIndexed without the draw, so drawElements can then draw ranges of
    // them.
    if (m_count == 0 || m_program == nullptr)
        return;
    if (m_vertexArray == 0 || m_arrayBuffer == 0)
        prepare();
    bindVertexArray(m_vertexArray);
    bindArrayBuffer(m_arrayBuffer);
    uploadBytes(GL_ARRAY_BUFFER, m_vertexData.get(), static_cast<size_t>(m_count) * static_cast<size_t>(m_stride),
                m_arrayBufferBytes);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_elementBuffer);
    uploadBytes(GL_ELEMENT_ARRAY_BUFFER, m_indices.get(), static_cast<size_t>(m_indexCount) * sizeof(uint32_t),
                m_elementBufferBytes);
}

void XKDepthVertexBuffer::getShaderAttributes()
{
    if (m_program == nullptr)
        return;
    m_positionLocation = m_program->getAttribLocation("a_position");
}

void XKDepthVertexBuffer::setAttributePointers()
{
    // Position is the only attribute; the depth pass reads nothing else.
    enableAttribute(m_positionLocation, 3, GL_FLOAT, false, offsetof(XKDepthVertex, x));
}

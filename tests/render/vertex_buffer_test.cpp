// Vertex buffers against a real GL context: each format's stride and attribute
// layout as GL records it in the vertex array, the append operations' vertices and
// their all-or-nothing overflow, indexed appends, resizing, texture holding, the
// draw filtering repeated state, and draws that land on the expected pixels.
#include "render/vertex_buffer.h"

#include "core/log.h"
#include "render/gl_state.h"
#include "render/shader_program.h"
#include "render/texture.h"
#include "support/gl_test_context.h"
#include "support/test_files.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// One vertex attribute as glGetVertexAttrib should report it once a buffer has set up its vertex
// array: component count, component type, normalisation and byte offset within a vertex.
struct Attribute {
    const char* name;
    // vertexSourceFor widens vec4 and vec3 specially; any other type is padded as a vec2.
    const char* glslType; // vec2, vec3 or vec4
    GLint size;
    GLenum type;
    bool normalised;
    size_t offset;
};

// A program declaring the attributes and keeping every one of them active.
std::string vertexSourceFor(const std::vector<Attribute>& attributes, const std::string& extraUniforms = "")
{
    // extraUniforms goes right after the version line, so its declarations come before any use.
    std::string source = "#version 330 core\n" + extraUniforms;
    std::string sum = "vec4(0.0)";
    for (const Attribute& a : attributes) {
        source += std::string("in ") + a.glslType + " " + a.name + ";\n";
        const std::string type = a.glslType;
        // Each attribute is padded to a vec4 and added into v_sum, which feeds both the output and
        // gl_Position. No attribute is left unused, so the linker keeps every one active with a
        // location the test can look up.
        const std::string widened = type == "vec4"   ? a.name
                                    : type == "vec3" ? std::string("vec4(") + a.name + ", 0.0)"
                                                     : std::string("vec4(") + a.name + ", 0.0, 0.0)";
        sum += " + " + widened;
    }
    source += "out vec4 v_sum;\nvoid main() { v_sum = " + sum + "; gl_Position = v_sum; }\n";
    return source;
}

// Passes v_sum straight through as the colour, so a draw's pixels show the summed attributes.
const char* const kSumFragment = "#version 330 core\nin vec4 v_sum;\nout vec4 c;\nvoid main() { c = v_sum; }\n";

template <class T>
T glProc(const char* name)
{
    // Looks the entry point up in the current GL context at run time. SDL returns null when the
    // name is not found, which callers assert against.
    return reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
}

using fixtures::errorLog;

class VertexBuffer : public testing::Test {
protected:
    // Every test needs a live context. The state is reset before and after, so bindings and
    // program choices from one test do not carry into the next.
    void SetUp() override
    {
        ASSERT_TRUE(ensureGLTestContext()) << glTestContextError();
        resetGLTestState();
    }
    void TearDown() override { resetGLTestState(); }
};

// Offsets are in bytes: 12 follows three floats of position, and 24 follows position plus a
// three-float normal.
const Attribute kPosition2{"a_position", "vec2", 2, GL_FLOAT, false, 0};
const Attribute kPosition3{"a_position", "vec3", 3, GL_FLOAT, false, 0};
const Attribute kColorAt12{"a_color", "vec4", 4, GL_UNSIGNED_BYTE, true, 12};
const Attribute kNormalAt12{"a_normal", "vec3", 3, GL_FLOAT, false, 12};
const Attribute kFloatUVAt24{"a_textureUV", "vec2", 2, GL_FLOAT, false, 24};

// Shared by both counting wrappers, so one count adds glUseProgram and glBufferSubData calls
// together.
int s_calls = 0;
PFNGLUSEPROGRAMPROC s_realUseProgram = nullptr;
PFNGLBUFFERSUBDATAPROC s_realBufferSubData = nullptr;
// Installed in place of xk_glUseProgram by the tests that count GL work. It forwards to the saved
// pointer, which must be set before the wrapper is installed.
void APIENTRY countUseProgram(GLuint program)
{
    ++s_calls;
    s_realUseProgram(program);
}
// The same wrapper for vertex uploads through xk_glBufferSubData.
void APIENTRY countBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data)
{
    ++s_calls;
    s_realBufferSubData(target, offset, size, data);
}

} // namespace

TEST_F(VertexBuffer, eachFormatHasItsStrideAndAttributeLayout)
{
    const auto getAttrib = glProc<PFNGLGETVERTEXATTRIBIVPROC>("glGetVertexAttribiv");
    const auto getAttribPointer = glProc<PFNGLGETVERTEXATTRIBPOINTERVPROC>("glGetVertexAttribPointerv");
    ASSERT_NE(getAttrib, nullptr);
    ASSERT_NE(getAttribPointer, nullptr);

    // The blit format keeps a two-float position, so its colour sits at byte 8 and its short UVs
    // at byte 12.
    const Attribute blitColor{"a_color", "vec4", 4, GL_UNSIGNED_BYTE, true, 8};
    struct Case {
        const char* name;
        std::function<std::unique_ptr<XKVertexBuffer>()> make;
        int32_t stride;
        std::vector<Attribute> attributes;
        std::string uniforms;
    };
    // Several formats appear twice with fewer attributes in the program. The buffer must enable
    // only the attributes the program declares, as the enabled count below shows.
    const Case cases[] = {
        {"blit, textured", [] { return std::make_unique<XKBlitVertexBuffer>(); }, 16,
         {kPosition2, blitColor, {"a_textureUV", "vec2", 2, GL_SHORT, false, 12}}, ""},
        {"blit, colour only", [] { return std::make_unique<XKBlitVertexBuffer>(); }, 16, {kPosition2, blitColor}, ""},
        {"sprite", [] { return std::make_unique<XKSpriteVertexBuffer>(); }, 20,
         {kPosition3, {"a_color", "vec4", 4, GL_UNSIGNED_BYTE, true, 12}, {"a_textureUV", "vec2", 2, GL_SHORT, false, 16}},
         ""},
        {"screen", [] { return std::make_unique<XKScreenVertexBuffer>(); }, 20,
         {kPosition2, {"a_color", "vec4", 4, GL_UNSIGNED_BYTE, true, 8}, {"a_textureUV", "vec2", 2, GL_FLOAT, false, 12}},
         ""},
        {"screen, position only", [] { return std::make_unique<XKScreenVertexBuffer>(); }, 20, {kPosition2}, ""},
        {"mesh", [] { return std::make_unique<XKMeshVertexBuffer>(); }, 28,
         {kPosition3, {"a_normal", "vec3", 3, GL_FLOAT, false, 12}, {"a_color", "vec4", 4, GL_UNSIGNED_BYTE, true, 24}},
         ""},
        {"depth (indexed)", [] { return std::make_unique<XKDepthVertexBuffer>(); }, 12, {kPosition3}, ""},
        {"position and colour", [] { return std::make_unique<XKPositionColorVertexBuffer>(); }, 16,
         {kPosition3, kColorAt12}, ""},
        {"position", [] { return std::make_unique<XKPositionVertexBuffer>(); }, 12, {kPosition3}, ""},
        {"position and normal", [] { return std::make_unique<XKPositionNormalVertexBuffer>(); }, 24,
         {kPosition3, kNormalAt12}, ""},
        {"position, no normal in the program", [] { return std::make_unique<XKPositionNormalVertexBuffer>(); }, 24,
         {kPosition3}, ""},
        {"position, normal and uv", [] { return std::make_unique<XKPositionNormalUVVertexBuffer>(); }, 32,
         {kPosition3, kNormalAt12, kFloatUVAt24}, ""},
        {"position and uv, no normal", [] { return std::make_unique<XKPositionNormalUVVertexBuffer>(); }, 32,
         {kPosition3, kFloatUVAt24}, ""},
        {"position, no normal or uv", [] { return std::make_unique<XKPositionNormalUVVertexBuffer>(); }, 32,
         {kPosition3}, ""},
        {"position and colour, without CPU array",
         [] { return std::make_unique<XKGpuOnlyVertexBuffer<XKPositionColorVertexBuffer>>(); }, 16,
         {kPosition3, kColorAt12}, ""},
    };
    for (const Case& c : cases) {
        XKShaderProgram program;
        ASSERT_TRUE(program.compileAndLink(vertexSourceFor(c.attributes), kSumFragment)) << c.name;
        std::unique_ptr<XKVertexBuffer> buffer = c.make();
        EXPECT_EQ(buffer->getStride(), c.stride) << c.name;
        buffer->setProgram(&program);
        // Indexed buffers are sized through resizeIndexed, since plain resize is refused for them
        // (see indexedAppendsOffsetIndicesAndDropWholeCalls).
        if (auto* indexed = dynamic_cast<XKIndexedVertexBuffer*>(buffer.get()))
            indexed->resizeIndexed(8, 8);
        else
            buffer->resize(8);
        // prepare creates the vertex array and the array buffer. Both names are checked before any
        // draw.
        buffer->prepare();
        ASSERT_NE(buffer->getVertexArray(), 0u) << c.name;
        ASSERT_NE(buffer->getArrayBuffer(), 0u) << c.name;

        bindVertexArray(buffer->getVertexArray());
        int enabledCount = 0;
        // Locations 0 to 15 are all scanned, and GL provides at least 16 vertex attributes. Any
        // stray enabled attribute would therefore raise the count.
        for (GLuint location = 0; location < 16; ++location) {
            GLint enabled = 0;
            getAttrib(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
            enabledCount += enabled != 0;
        }
        EXPECT_EQ(enabledCount, static_cast<int>(c.attributes.size())) << c.name;
        for (const Attribute& a : c.attributes) {
            const GLint location = program.getAttribLocation(a.name);
            ASSERT_GE(location, 0) << c.name << " " << a.name;
            GLint size = 0, type = 0, normalised = 0, stride = 0, buffered = 0;
            getAttrib(location, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
            getAttrib(location, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
            getAttrib(location, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalised);
            getAttrib(location, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
            getAttrib(location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffered);
            void* pointer = nullptr;
            // With a buffer bound, the attribute "pointer" is a byte offset into that buffer, so
            // it is compared with the offset as an integer.
            getAttribPointer(location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
            EXPECT_EQ(size, a.size) << c.name << " " << a.name;
            EXPECT_EQ(static_cast<GLenum>(type), a.type) << c.name << " " << a.name;
            EXPECT_EQ(normalised != 0, a.normalised) << c.name << " " << a.name;
            EXPECT_EQ(stride, c.stride) << c.name << " " << a.name;
            EXPECT_EQ(reinterpret_cast<size_t>(pointer), a.offset) << c.name << " " << a.name;
            EXPECT_EQ(static_cast<GLuint>(buffered), buffer->getArrayBuffer()) << c.name << " " << a.name;
        }
        bindVertexArray(0);
        // Any invalid call during setup would leave an error here.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.name;
    }
}

TEST_F(VertexBuffer, appendsWriteWholeOrNothing)
{
    // Each case: a buffer of `capacity` vertices with `prefill` already written, one
    // append of `needed` vertices: written when it fits, else nothing at all.
    struct Case {
        const char* name;
        int32_t needed;
        std::function<int32_t(int32_t capacity, int32_t prefill)> run; // returns the count after
    };
    // Builds a fresh blit buffer of the given capacity, fills prefill vertices with
    // appendVertices, runs the append under test and reports the resulting count.
    const auto blit = [](int32_t capacity, int32_t prefill, const std::function<void(XKBlitVertexBuffer&)>& append) {
        XKBlitVertexBuffer buffer;
        buffer.resize(capacity);
        buffer.appendVertices(prefill);
        append(buffer);
        return buffer.getCount();
    };
    const auto screen = [](int32_t capacity, int32_t prefill,
                           const std::function<void(XKScreenVertexBuffer&)>& append) {
        XKScreenVertexBuffer buffer;
        buffer.resize(capacity);
        buffer.appendVertices(prefill);
        append(buffer);
        return buffer.getCount();
    };
    const XKTexRect rect{0, 0, 8, 8};
    const glm::vec2 corners[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // needed is how many vertices each call writes: six for every two-triangle quad, four for the
    // direct appendVertices.
    const std::vector<Case> cases = {
        {"appendRect", 6, [&](int32_t n, int32_t p) { return blit(n, p, [](auto& b) { b.appendRect(0, 0, 1, 1); }); }},
        {"appendTexturedRect", 6,
         [&](int32_t n, int32_t p) { return blit(n, p, [&](auto& b) { b.appendTexturedRect(0, 0, rect); }); }},
        {"appendTexturedRectScaled", 6,
         [&](int32_t n, int32_t p) { return blit(n, p, [&](auto& b) { b.appendTexturedRectScaled(0, 0, rect, 2); }); }},
        {"appendSpriteQuad", 6,
         [&](int32_t n, int32_t p) {
             XKSpriteVertexBuffer buffer;
             buffer.resize(n);
             buffer.appendVertices(p);
             appendSpriteQuad(buffer, corners, rect, 0.5f, 0xFFFFFFFFu);
             return buffer.getCount();
         }},
        {"appendFullscreenQuad", 6,
         [&](int32_t n, int32_t p) { return screen(n, p, [](auto& b) { b.appendFullscreenQuad(); }); }},
        {"appendShiftedScreenQuad", 6,
         [&](int32_t n, int32_t p) { return screen(n, p, [](auto& b) { b.appendShiftedScreenQuad(); }); }},
        {"appendQuadCorners", 6,
         [&](int32_t n, int32_t p) {
             return screen(n, p, [&](auto& b) {
                 b.appendQuadCorners(corners[0], corners[1], corners[2], corners[3], 0, 0, 1, 1, 0xFFu);
             });
         }},
        {"appendVertices", 4,
         [&](int32_t n, int32_t p) { return blit(n, p, [](auto& b) { b.appendVertices(4); }); }},
    };
    for (const Case& c : cases) {
        // For appendRect: capacity 16 with 10 written ends at 16. With 11 written only five slots
        // are free, so the call writes nothing and the count stays 11.
        EXPECT_EQ(c.run(16, 16 - c.needed), 16) << c.name << ": exactly enough room";
        EXPECT_EQ(c.run(16, 16 - c.needed + 1), 16 - c.needed + 1) << c.name << ": one vertex short";
        // With capacity 0 there is no array at all, and each append must return without writing.
        EXPECT_EQ(c.run(0, 0), 0) << c.name << ": no array at all";
    }
}

TEST_F(VertexBuffer, blitRectanglesPutCornersAndTexelsInOrder)
{
    XKBlitVertexBuffer buffer;
    buffer.resize(18);
    // The colour set once is stamped on every vertex appended after it.
    buffer.setColor(0x80402010u);
    // appendRect takes two corners, here x 1 to 3 and y 2 to 4. The first row shows that
    // untextured rects get UVs 0 to 16.
    buffer.appendRect(1, 2, 3, 4);
    buffer.appendTexturedRect(5, 6, XKTexRect{2, 3, 12, 8});
    buffer.appendTexturedRectScaled(10, 20, XKTexRect{0, 0, 256, 128}, 2.0f);
    struct Expected {
        float x, y;
        int16_t u, v;
    };
    // Each rect is written top-right, top-left, bottom-left, bottom-left, bottom-right, top-right.
    // The textured region spans u 2 to 12 and v 3 to 8, so it draws 10 × 5 from (5, 6). Scaled by
    // 2, the 256 × 128 region covers 512 × 256 from (10, 20), ending at (522, 276).
    const Expected expected[18] = {
        {3, 2, 16, 0},     {1, 2, 0, 0},      {1, 4, 0, 16},      {1, 4, 0, 16},      {3, 4, 16, 16},    {3, 2, 16, 0},
        {15, 6, 12, 3},    {5, 6, 2, 3},      {5, 11, 2, 8},      {5, 11, 2, 8},      {15, 11, 12, 8},   {15, 6, 12, 3},
        {522, 20, 256, 0}, {10, 20, 0, 0},    {10, 276, 0, 128},  {10, 276, 0, 128},  {522, 276, 256, 128}, {522, 20, 256, 0},
    };
    ASSERT_EQ(buffer.getCount(), 18);
    for (int i = 0; i < 18; ++i) {
        const XKBlitVertex& v = buffer.getVertices()[i];
        EXPECT_EQ(v.x, expected[i].x) << i;
        EXPECT_EQ(v.y, expected[i].y) << i;
        EXPECT_EQ(v.u, expected[i].u) << i;
        EXPECT_EQ(v.v, expected[i].v) << i;
        EXPECT_EQ(v.color, 0x80402010u) << i;
    }
}

TEST_F(VertexBuffer, spriteQuadsAndScreenQuadsPutCornersInOrder)
{
    XKSpriteVertexBuffer sprites;
    sprites.resize(6);
    const glm::vec2 corners[4] = {{0, 0}, {10, 0}, {0, 20}, {10, 20}};
    // The arguments are the four corners, a texture rect, a depth and a colour.
    appendSpriteQuad(sprites, corners, XKTexRect{1, 2, 3, 4}, 0.25f, 0x11223344u);
    // The vertices come as corner 2, 0, 1, then 2, 1, 3. Corner 0 gets (u1, v2) = (1, 4) and
    // corner 2 gets (u1, v1) = (1, 2), so v runs opposite to the corners' y. memcmp compares whole
    // vertices, depth and colour included.
    const XKSpriteVertex expectedSprite[6] = {
        {0, 20, 0.25f, 0x11223344u, 1, 2}, {0, 0, 0.25f, 0x11223344u, 1, 4},   {10, 0, 0.25f, 0x11223344u, 3, 4},
        {0, 20, 0.25f, 0x11223344u, 1, 2}, {10, 0, 0.25f, 0x11223344u, 3, 4},  {10, 20, 0.25f, 0x11223344u, 3, 2},
    };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(std::memcmp(&sprites.getVertices()[i], &expectedSprite[i], sizeof(XKSpriteVertex)), 0) << i;

    XKScreenVertexBuffer screen;
    screen.resize(18);
    screen.appendFullscreenQuad();
    screen.appendShiftedScreenQuad();
    // The arguments are four corners, then u1, v1, u2, v2 and a colour.
    screen.appendQuadCorners({0, 0}, {1, 0}, {0, 1}, {1, 1}, 0.1f, 0.2f, 0.3f, 0.4f, 0x55u);
    struct Expected {
        float x, y, u, v;
    };
    // The full-screen quad covers clip space -1 to 1 with UV 0 to 1, and the shifted quad is the
    // same moved down by 0.05. appendQuadCorners writes corners 1, 0, 2, 2, 3, 1 with their UVs.
    const Expected expected[18] = {
        {-1, 1, 0, 1},        {-1, -1, 0, 0},        {1, -1, 1, 0},        {1, -1, 1, 0},
        {1, 1, 1, 1},         {-1, 1, 0, 1},         {-1, 0.95f, 0, 1},    {-1, -1.05f, 0, 0},
        {1, -1.05f, 1, 0},    {1, -1.05f, 1, 0},     {1, 0.95f, 1, 1},     {-1, 0.95f, 0, 1},
        {1, 0, 0.3f, 0.2f},   {0, 0, 0.1f, 0.2f},    {0, 1, 0.1f, 0.4f},   {0, 1, 0.1f, 0.4f},
        {1, 1, 0.3f, 0.4f},   {1, 0, 0.3f, 0.2f},
    };
    for (int i = 0; i < 18; ++i) {
        const XKScreenVertex& v = screen.getVertices()[i];
        EXPECT_EQ(v.x, expected[i].x) << i;
        EXPECT_EQ(v.y, expected[i].y) << i;
        EXPECT_EQ(v.u, expected[i].u) << i;
        EXPECT_EQ(v.v, expected[i].v) << i;
        // The first two quads take no colour argument and use kVertexBufferDefaultColor; only the
        // third carries 0x55.
        EXPECT_EQ(v.color, i < 12 ? kVertexBufferDefaultColor : 0x55u) << i;
    }
}

TEST_F(VertexBuffer, screenGridFillsItsBufferExactly)
{
    struct Case {
        int32_t capacity;
        int32_t expectedCount;
    };
    // One vertex short: the last pair no longer fits and is left out whole.
    const Case cases[] = {{kScreenGridVertexCount, kScreenGridVertexCount},
                          {kScreenGridVertexCount + 10, kScreenGridVertexCount},
                          {kScreenGridVertexCount - 1, kScreenGridVertexCount - 2}};
    for (const Case& c : cases) {
        XKScreenVertexBuffer buffer;
        buffer.resize(c.capacity);
        buffer.appendScreenGrid();
        EXPECT_EQ(buffer.getCount(), c.expectedCount) << c.capacity;
    }

    XKScreenVertexBuffer grid;
    grid.resize(kScreenGridVertexCount);
    grid.appendScreenGrid();
    const XKScreenVertex* v = grid.getVertices();
    struct Probe {
        int index;
        float x, y, u, vv;
    };
    // The grid has 32 bands, each 2/32 high, and steps of 2/64 across, giving each band a strip of
    // 65 upper-lower pairs. Band 0 takes 130 vertices and each later band two repeated join
    // vertices plus 130 more, so the last lower vertex sits at 130 + 31 × 132 - 1 = 4221. UVs map
    // -1..1 onto 0..1.
    const Probe probes[] = {
        {0, -1, -1 + 2.0f / 32, 0, 1.0f / 32},  // band 0, pair 0, upper
        {1, -1, -1, 0, 0},                       // band 0, pair 0, lower
        {129, 1, -1, 1, 0},                      // band 0, last vertex
        {130, 1, -1, 1, 0},                      // join: the previous band's last vertex again
        {131, -1, -1 + 4.0f / 32, 0, 2.0f / 32}, // band 1's first upper vertex, twice
        {132, -1, -1 + 4.0f / 32, 0, 2.0f / 32},
        {133, -1, -1 + 2.0f / 32, 0, 1.0f / 32}, // band 1's first lower vertex
        {134, -1 + 2.0f / 64, -1 + 4.0f / 32, 1.0f / 64, 2.0f / 32},
        {4220, 1, 1, 1, 1},                      // last band, last pair, upper
        {4221, 1, 1 - 2.0f / 32, 1, 31.0f / 32}, // and lower
    };
    for (const Probe& p : probes) {
        EXPECT_FLOAT_EQ(v[p.index].x, p.x) << p.index;
        EXPECT_FLOAT_EQ(v[p.index].y, p.y) << p.index;
        EXPECT_FLOAT_EQ(v[p.index].u, p.u) << p.index;
        EXPECT_FLOAT_EQ(v[p.index].v, p.vv) << p.index;
        EXPECT_EQ(v[p.index].color, 0xFFFFFFFFu) << p.index;
    }
}

TEST_F(VertexBuffer, indexedAppendsOffsetIndicesAndDropWholeCalls)
{
    // One triangle appended repeatedly. Its indices are local (0, 1, 2), and the buffer offsets
    // them by its base vertex.
    const XKDepthVertex triangle[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const uint32_t indices[3] = {0, 1, 2};
    struct Case {
        int32_t vertexCapacity, indexCapacity;
        int appends;
        int32_t expectedVertices, expectedIndices;
    };
    // A call is dropped whole when either its three vertices or its three indices do not fit.
    const Case cases[] = {
        {6, 6, 2, 6, 6},   // both fit twice
        {6, 6, 3, 6, 6},   // the third is dropped
        {9, 6, 3, 6, 6},   // vertices would fit, indices not: dropped whole
        {6, 9, 3, 6, 6},   // indices would fit, vertices not: dropped whole
        {0, 0, 1, 0, 0},   // nothing allocated
    };
    for (const Case& c : cases) {
        XKDepthVertexBuffer buffer;
        buffer.resizeIndexed(c.vertexCapacity, c.indexCapacity);
        for (int i = 0; i < c.appends; ++i)
            buffer.append(triangle, 3, indices, 3);
        EXPECT_EQ(buffer.getCount(), c.expectedVertices);
        EXPECT_EQ(buffer.getIndexCount(), c.expectedIndices);
        // The base vertex is the vertex count so far, which the next append adds to its indices.
        // After two triangles the stored indices therefore read 0 to 5.
        EXPECT_EQ(buffer.getBaseVertex(), c.expectedVertices);
        for (int32_t i = 0; i < buffer.getIndexCount(); ++i)
            EXPECT_EQ(buffer.getIndices()[i], static_cast<uint32_t>(i)) << i;
    }
    XKDepthVertexBuffer buffer;
    buffer.resizeIndexed(6, 6);
    buffer.append(triangle, 3, indices, 3);
    // clear empties both arrays and resets the base vertex, so the next triangle's indices start
    // from 0 again.
    buffer.clear();
    EXPECT_EQ(buffer.getBaseVertex(), 0);
    buffer.append(triangle, 3, indices, 3);
    EXPECT_EQ(buffer.getIndices()[2], 2u) << "clear restarts the index offset";

    std::remove(kErrorLogFileName);
    // Plain resize does not apply to indexed buffers: it logs and leaves the vertex capacity at 6.
    buffer.resize(12);
    EXPECT_EQ(buffer.getCapacity(), 6);
    EXPECT_NE(errorLog().find("Not implemented for indexed buffers!"), std::string::npos);
}

TEST_F(VertexBuffer, resizeKeepsEverythingOnlyForTheSameCapacity)
{
    XKShaderProgram program;
    ASSERT_TRUE(program.compileAndLink(vertexSourceFor({kPosition2}), kSumFragment));
    XKScreenVertexBuffer buffer;
    buffer.setProgram(&program);
    buffer.resize(12);
    buffer.prepare();
    buffer.appendFullscreenQuad();
    const uint32_t glBuffer = buffer.getArrayBuffer();

    // Resizing to the same capacity changes nothing: the six vertices and the GL buffer name
    // survive.
    buffer.resize(12);
    EXPECT_EQ(buffer.getCount(), 6);
    EXPECT_EQ(buffer.getArrayBuffer(), glBuffer);

    // Any other capacity discards the vertices and the GL buffer. Its name reads 0 until a new one
    // is made.
    buffer.resize(24);
    EXPECT_EQ(buffer.getCount(), 0);
    EXPECT_EQ(buffer.getCapacity(), 24);
    EXPECT_EQ(buffer.getArrayBuffer(), 0u);
    // Drawing without a new prepare makes the buffer again instead of drawing from the
    // deleted one.
    buffer.appendFullscreenQuad();
    buffer.drawTriangles();
    EXPECT_NE(buffer.getArrayBuffer(), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VertexBuffer, blitTextureScaleFollowsTheTexture)
{
    const std::vector<Attribute> attributes = {kPosition2, {"a_color", "vec4", 4, GL_UNSIGNED_BYTE, true, 8},
                                               {"a_textureUV", "vec2", 2, GL_SHORT, false, 12}};
    XKShaderProgram program;
    // The program reads u_textureScale, so the uniform stays active and its sent value can be read
    // back.
    ASSERT_TRUE(program.compileAndLink(
        "#version 330 core\nuniform vec2 u_textureScale;\nuniform mat4 u_matrix;\nin vec2 a_position;\n"
        "in vec4 a_color;\nin vec2 a_textureUV;\nout vec4 v_sum;\nvoid main() { v_sum = a_color + "
        "vec4(a_textureUV * u_textureScale, 0.0, 0.0); gl_Position = u_matrix * vec4(a_position, 0.0, 1.0); }\n",
        kSumFragment));
    XKBlitVertexBuffer buffer;
    buffer.setProgram(&program);
    buffer.resize(6);
    buffer.prepare();
    const auto getUniform = glProc<PFNGLGETUNIFORMFVPROC>("glGetUniformfv");

    // A 256 × 128 GL texture wrapped in an XKTexture with no file name. The test's retain brings
    // it to the count of 1 that the final check expects.
    XKTexture* wide = new XKTexture(createTexture(nullptr, 256, 128), 256, 128, std::string());
    wide->retain(); // the test's own reference
    struct Case {
        const char* name;
        std::function<void()> set;
        float x, y;
    };
    // The scale is 1 / width and 1 / height of whatever is bound: a raw name with a given size, an
    // XKTexture's size, or 1 when nothing is bound.
    const Case cases[] = {
        {"raw name 16 x 16", [&] { buffer.setTextureId(7, 16, 16); }, 1.0f / 16, 1.0f / 16},
        {"texture 256 x 128", [&] { buffer.setTexture(wide); }, 1.0f / 256, 1.0f / 128},
        {"no texture", [&] { buffer.setTexture(nullptr); }, 1.0f, 1.0f},
    };
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // An identity u_matrix gives the draws a defined transform.
    buffer.setMatrix(identity);
    for (const Case& c : cases) {
        c.set();
        EXPECT_FLOAT_EQ(buffer.getTextureScaleX(), c.x) << c.name;
        EXPECT_FLOAT_EQ(buffer.getTextureScaleY(), c.y) << c.name;
        buffer.clear();
        // A zero-sized rect still adds six vertices, so drawTriangles has something to draw and
        // sends the uniforms. An empty buffer issues no GL at all, as
        // drawsIssueNoGLWithoutProgramOrVertices shows.
        buffer.appendRect(0, 0, 0, 0);
        buffer.drawTriangles();
        float sent[2] = {};
        getUniform(program.getGlId(), program.getUniformLocation("u_textureScale"), sent);
        EXPECT_FLOAT_EQ(sent[0], c.x) << c.name;
        EXPECT_FLOAT_EQ(sent[1], c.y) << c.name;
    }
    // The buffer held the texture while it used it and gave it up afterwards.
    EXPECT_EQ(wide->getRetainCount(), 1);
    releaseTextureReference(wide);
}

TEST_F(VertexBuffer, buffersHoldTheirTextureAndGiveItUp)
{
    XKTexture* first = new XKTexture(createTexture(nullptr, 1, 1), 1, 1, std::string());
    // The count starts at one with this retain, and each buffer holding the texture adds one.
    first->retain(); // the test's own reference
    const uint32_t firstName = first->getGlId();
    {
        XKSpriteVertexBuffer buffer;
        buffer.setTexture(first);
        EXPECT_EQ(first->getRetainCount(), 2);
        EXPECT_EQ(buffer.getTextureId(), firstName);
        buffer.setTexture(first);
        EXPECT_EQ(first->getRetainCount(), 2) << "setting the same texture again holds it once";
        // Switching to a raw GL name drops the held XKTexture.
        buffer.setTextureId(99);
        EXPECT_EQ(first->getRetainCount(), 1);
        EXPECT_EQ(buffer.getTexture(), nullptr);
        // The texture is held again just before the buffer goes out of scope, to show that its
        // destructor releases it.
        buffer.setTexture(first);
    }
    EXPECT_EQ(first->getRetainCount(), 1) << "the destroyed buffer gave its reference up";
    // Released last by a buffer, an uncached texture is deleted with its GL name.
    {
        XKSpriteVertexBuffer buffer;
        buffer.setTexture(first);
        // The test drops its own reference while the buffer still holds one, so the buffer's
        // release at scope end is the last.
        first->release();
    }
    EXPECT_EQ(glIsTexture(firstName), GL_FALSE);
}

TEST_F(VertexBuffer, drawsIssueNoGLWithoutProgramOrVertices)
{
    XKShaderProgram program;
    ASSERT_TRUE(program.compileAndLink(vertexSourceFor({kPosition2}), kSumFragment));
    // The buffers call through the xk_ pointers, so swapping them counts only the GL work the
    // buffers do. The originals are saved first and restored at the end.
    s_realUseProgram = xk_glUseProgram;
    s_realBufferSubData = xk_glBufferSubData;
    xk_glUseProgram = countUseProgram;
    xk_glBufferSubData = countBufferSubData;

    // Three buffers that must not draw: one with vertices but no program, one whose program never
    // linked, and one with a program but no vertices. empty is tried with all three primitive
    // modes.
    XKScreenVertexBuffer noProgram;
    noProgram.resize(6);
    noProgram.appendFullscreenQuad();
    XKScreenVertexBuffer empty;
    empty.setProgram(&program);
    empty.resize(6);
    empty.prepare();
    XKShaderProgram unlinked; // a failed link leaves no GL program
    XKScreenVertexBuffer withUnlinked;
    withUnlinked.setProgram(&unlinked);
    withUnlinked.resize(6);
    withUnlinked.appendFullscreenQuad();
    s_calls = 0;
    noProgram.drawTriangles();
    withUnlinked.drawTriangles();
    empty.drawTriangles();
    empty.drawLines();
    empty.drawTriangleStrip();
    EXPECT_EQ(s_calls, 0);

    // Two draws with the same program: one glUseProgram, two uploads.
    empty.appendFullscreenQuad();
    s_calls = 0;
    empty.drawTriangles();
    empty.drawTriangles();
    // The second draw finds the program already in use and skips glUseProgram, but uploads its
    // vertices again: 1 + 2 calls.
    EXPECT_EQ(s_calls, 1 + 2);

    xk_glUseProgram = s_realUseProgram;
    xk_glBufferSubData = s_realBufferSubData;
}

TEST_F(VertexBuffer, drawsLandOnTheExpectedPixels)
{
    // On a 32 × 32 target, clip x -1 to 0 and y 0 to 1 cover a 16 × 16 quarter. Each draw is
    // checked at one point inside it and two outside.
    TestFramebuffer target(32, 32);
    ASSERT_TRUE(target.isComplete());
    const char* const colourVertex3 =
        "#version 330 core\nin vec3 a_position;\nin vec4 a_color;\nout vec4 v_sum;\n"
        "void main() { v_sum = a_color; gl_Position = vec4(a_position.xy, 0.0, 1.0); }\n";
    const char* const colourVertex2 =
        "#version 330 core\nin vec2 a_position;\nin vec4 a_color;\nout vec4 v_sum;\n"
        "void main() { v_sum = a_color; gl_Position = vec4(a_position, 0.0, 1.0); }\n";
    const char* const greenDepth = "#version 330 core\nin vec3 a_position;\n"
                                   "void main() { gl_Position = vec4(a_position.xy, 0.0, 1.0); }\n";
    const char* const greenFragment = "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(0.0, 1.0, 0.0, 1.0); }\n";
    const char* const uvVertex3 =
        "#version 330 core\nin vec3 a_position;\nin vec2 a_textureUV;\nout vec4 v_sum;\n"
        "void main() { v_sum = vec4(a_textureUV, 0.0, 1.0); gl_Position = vec4(a_position.xy, 0.0, 1.0); }\n";
    // Two triangles over the top-left quarter of clip space.
    const float kQuarter[6][2] = {{-1, 0}, {0, 0}, {-1, 1}, {-1, 1}, {0, 0}, {0, 1}};

    struct Case {
        const char* name;
        const char* vertex;
        const char* fragment;
        std::function<void(XKShaderProgram&)> draw;
        uint32_t inside;      // at (8, 8), top-left quarter
        uint32_t outsideTop;  // at (24, 8): drawn only by the full-screen cases
    };
    // Colours are packed with red in the lowest byte and alpha in the highest: opaque red here,
    // then opaque green and opaque black for the clear colour.
    const uint32_t red = 0xFF0000FFu;
    // Fills a buffer of any format with the top-left quarter and draws it; vertexAt
    // makes one vertex of the format from a corner (x, y).
    const auto drawQuarter = [&](auto& buffer, XKShaderProgram& program, auto vertexAt) {
        buffer.setProgram(&program);
        buffer.resize(6);
        buffer.prepare();
        // appendVertices returns six free slots, which are written in place before the draw.
        auto* v = buffer.appendVertices(6);
        for (int i = 0; i < 6; ++i)
            v[i] = vertexAt(kQuarter[i][0], kQuarter[i][1]);
        buffer.drawTriangles();
    };
    const uint32_t green = 0xFF00FF00u;
    const uint32_t clear = 0xFF000000u;
    const Case cases[] = {
        {"screen, full-screen quad", colourVertex2, kSumFragment,
         [&](XKShaderProgram& p) {
             XKScreenVertexBuffer b;
             b.setProgram(&p);
             b.resize(6);
             b.prepare();
             b.setColor(red);
             b.appendFullscreenQuad();
             b.drawTriangles();
         },
         red, red},
        {"sprite, top-left quarter", colourVertex3, kSumFragment,
         [&](XKShaderProgram& p) {
             XKSpriteVertexBuffer b;
             b.setProgram(&p);
             b.resize(6);
             b.prepare();
             const glm::vec2 corners[4] = {{-1, 0}, {0, 0}, {-1, 1}, {0, 1}};
             appendSpriteQuad(b, corners, XKTexRect{0, 0, 1, 1}, 0.0f, red);
             b.drawTriangles();
         },
         red, clear},
        {"mesh, top-left quarter", colourVertex3, kSumFragment,
         [&](XKShaderProgram& p) {
             XKMeshVertexBuffer b;
             b.setProgram(&p);
             b.resize(6);
             b.prepare();
             XKMeshVertex* v = b.appendVertices(6);
             const float quad[6][2] = {{-1, 0}, {0, 0}, {-1, 1}, {-1, 1}, {0, 0}, {0, 1}};
             for (int i = 0; i < 6; ++i)
                 v[i] = {quad[i][0], quad[i][1], 0, 0, 0, 1, red};
             b.drawTriangles();
         },
         red, clear},
        {"depth, indexed quad", greenDepth, greenFragment,
         [&](XKShaderProgram& p) {
             XKDepthVertexBuffer b;
             b.setProgram(&p);
             // Four shared corners and six indices form the two triangles.
             b.resizeIndexed(4, 6);
             b.prepare();
             const XKDepthVertex v[4] = {{-1, 0, 0}, {0, 0, 0}, {-1, 1, 0}, {0, 1, 0}};
             const uint32_t i[6] = {0, 1, 2, 2, 1, 3};
             b.append(v, 4, i, 6);
             b.drawTriangles();
         },
         green, clear},
        {"position and colour, top-left quarter", colourVertex3, kSumFragment,
         [&](XKShaderProgram& p) {
             XKPositionColorVertexBuffer b;
             drawQuarter(b, p, [&](float x, float y) { return XKPositionColorVertex{x, y, 0, red}; });
         },
         red, clear},
        {"position, top-left quarter", greenDepth, greenFragment,
         [&](XKShaderProgram& p) {
             XKPositionVertexBuffer b;
             drawQuarter(b, p, [&](float x, float y) { return XKDepthVertex{x, y, 0}; });
         },
         green, clear},
        {"position and normal, top-left quarter", greenDepth, greenFragment,
         [&](XKShaderProgram& p) {
             XKPositionNormalVertexBuffer b;
             // The normal 5, 5, 5 is never read: greenDepth declares only a_position, and the
             // buffer enables only the program's attributes.
             drawQuarter(b, p, [&](float x, float y) { return XKPositionNormalVertex{x, y, 0, 5, 5, 5}; });
         },
         green, clear},
        {"position, normal and uv, colour from uv", uvVertex3, kSumFragment,
         [&](XKShaderProgram& p) {
             XKPositionNormalUVVertexBuffer b;
             // uvVertex3 turns UV (1, 0) into colour (1, 0, 0, 1), which the target reads as red.
             drawQuarter(b, p, [&](float x, float y) { return XKPositionNormalUVVertex{x, y, 0, 5, 5, 5, 1, 0}; });
         },
         red, clear},
        {"without CPU array, filled by its owner", colourVertex3, kSumFragment,
         [&](XKShaderProgram& p) {
             XKGpuOnlyVertexBuffer<XKPositionColorVertexBuffer> b;
             b.setProgram(&p);
             b.resize(6);
             b.prepare();
             XKPositionColorVertex v[6];
             for (int i = 0; i < 6; ++i)
                 v[i] = {kQuarter[i][0], kQuarter[i][1], 0, red};
             // This buffer has no CPU array, so the test writes the GL buffer itself and then
             // reports the vertex count through setCount.
             bindArrayBuffer(b.getArrayBuffer());
             glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(v), v);
             b.setCount(6);
             b.drawTriangles();
         },
         red, clear},
        {"depth, uploaded and drawn by range", greenDepth, greenFragment,
         [&](XKShaderProgram& p) {
             XKDepthVertexBuffer b;
             b.setProgram(&p);
             b.resizeIndexed(4, 6);
             b.prepare();
             const XKDepthVertex v[4] = {{-1, 0, 0}, {0, 0, 0}, {-1, 1, 0}, {0, 1, 0}};
             const uint32_t i[6] = {0, 1, 2, 2, 1, 3};
             // upload sends the vertices and indices to GL without appending them, and
             // drawElements then draws six indices starting at index 0.
             b.upload(v, 4, i, 6);
             b.drawElements(6, 0);
         },
         green, clear},
    };
    for (const Case& c : cases) {
        XKShaderProgram program;
        ASSERT_TRUE(program.compileAndLink(c.vertex, c.fragment)) << c.name;
        // Each case starts from a cleared target, so pixels left by the previous case cannot pass
        // the checks.
        target.clear(clear);
        c.draw(program);
        EXPECT_EQ(target.readPixel(8, 8), c.inside) << c.name;
        EXPECT_EQ(target.readPixel(24, 8), c.outsideTop) << c.name;
        EXPECT_EQ(target.readPixel(8, 24), c.outsideTop) << c.name;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.name;
    }
}

TEST_F(VertexBuffer, drawElementsRefusesARangeBeyondWhatWasSent)
{
    XKShaderProgram program;
    ASSERT_TRUE(program.compileAndLink(vertexSourceFor({kPosition3}), kSumFragment));
    XKDepthVertexBuffer buffer;
    buffer.setProgram(&program);
    buffer.resizeIndexed(4, 6);
    buffer.prepare();
    const XKDepthVertex v[4] = {{-1, 0, 0}, {0, 0, 0}, {-1, 1, 0}, {0, 1, 0}};
    const uint32_t i[3] = {0, 1, 2};
    buffer.upload(v, 4, i, 3);
    struct Case {
        int32_t count, first;
        bool refused;
    };
    // Three indices were sent. A range is refused when first + count passes 3 or count is
    // negative: 6 from 0 and 3 from 1 (ending at 4) fail, while 1 from 2 (ending at 3) passes.
    const Case cases[] = {{3, 0, false}, {6, 0, true}, {3, 1, true}, {-3, 0, true}, {1, 2, false}};
    for (const Case& c : cases) {
        std::remove(kErrorLogFileName);
        buffer.drawElements(c.count, c.first);
        EXPECT_EQ(errorLog().find("drawElements beyond") != std::string::npos, c.refused)
            << c.count << " from " << c.first;
        // Whether the range is refused or drawn, no GL error may be left.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(VertexBuffer, onlyThe2DFormatsComplainOfAMissingProgram)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<XKVertexBuffer>()> make;
        bool logs;
    };
    // Only blit, sprite and screen log when getShaderAttributes is called with no program; the
    // other formats stay silent.
    const Case cases[] = {
        {"blit", [] { return std::make_unique<XKBlitVertexBuffer>(); }, true},
        {"sprite", [] { return std::make_unique<XKSpriteVertexBuffer>(); }, true},
        {"screen", [] { return std::make_unique<XKScreenVertexBuffer>(); }, true},
        {"mesh", [] { return std::make_unique<XKMeshVertexBuffer>(); }, false},
        {"depth", [] { return std::make_unique<XKDepthVertexBuffer>(); }, false},
        {"position and colour", [] { return std::make_unique<XKPositionColorVertexBuffer>(); }, false},
        {"position", [] { return std::make_unique<XKPositionVertexBuffer>(); }, false},
        {"position and normal", [] { return std::make_unique<XKPositionNormalVertexBuffer>(); }, false},
        {"position, normal and uv", [] { return std::make_unique<XKPositionNormalUVVertexBuffer>(); }, false},
    };
    for (const Case& c : cases) {
        std::remove(kErrorLogFileName);
        c.make()->getShaderAttributes();
        EXPECT_EQ(errorLog().find("Need to set shader before calling getShaderAttributes().") != std::string::npos,
                  c.logs)
            << c.name;
    }
}

TEST_F(VertexBuffer, aBufferWithoutCPUArrayTakesNoAppendsAndSendsNothing)
{
    XKShaderProgram program;
    ASSERT_TRUE(program.compileAndLink(vertexSourceFor({kPosition3, kColorAt12}), kSumFragment));
    XKGpuOnlyVertexBuffer<XKPositionColorVertexBuffer> buffer;
    buffer.setProgram(&program);
    buffer.resize(8);
    // The capacity is recorded, but no CPU array exists, so there is no free room and appends
    // return null without counting.
    EXPECT_EQ(buffer.getCapacity(), 8);
    EXPECT_EQ(buffer.getVertexData(), nullptr);
    EXPECT_EQ(buffer.getFreeVertices(), 0);
    EXPECT_EQ(buffer.appendVertices(1), nullptr);
    EXPECT_EQ(buffer.getCount(), 0);

    buffer.prepare();
    ASSERT_NE(buffer.getArrayBuffer(), 0u);
    const auto getBufferParameter = glProc<PFNGLGETBUFFERPARAMETERIVPROC>("glGetBufferParameteriv");
    ASSERT_NE(getBufferParameter, nullptr);
    bindArrayBuffer(buffer.getArrayBuffer());
    GLint bytes = 0;
    getBufferParameter(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
    // The GL buffer is sized capacity × stride: 8 × 16 = 128 bytes for the position-colour format.
    EXPECT_EQ(bytes, 8 * 16) << "the GL buffer has room for the whole capacity";

    struct Case {
        int32_t set, expected;
    };
    // setCount clamps to the range 0 through the capacity: 9 becomes 8 and -1 becomes 0.
    const Case cases[] = {{3, 3}, {8, 8}, {9, 8}, {-1, 0}};
    for (const Case& c : cases) {
        buffer.setCount(c.set);
        EXPECT_EQ(buffer.getCount(), c.expected) << c.set;
    }

    // A draw makes the program current and sends no vertices.
    buffer.setCount(3);
    // Counts the draw's calls. The one expected is glUseProgram, since there is no CPU data to
    // upload.
    s_realUseProgram = xk_glUseProgram;
    s_realBufferSubData = xk_glBufferSubData;
    xk_glUseProgram = countUseProgram;
    xk_glBufferSubData = countBufferSubData;
    s_calls = 0;
    buffer.drawTriangles();
    xk_glUseProgram = s_realUseProgram;
    xk_glBufferSubData = s_realBufferSubData;
    EXPECT_EQ(s_calls, 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const uint32_t glBuffer = buffer.getArrayBuffer();
    // The same capacity keeps the count and the GL buffer, as it does for buffers with a CPU
    // array. A new capacity clears the count and the GL buffer, and still no CPU array appears.
    buffer.resize(8);
    EXPECT_EQ(buffer.getCount(), 3);
    EXPECT_EQ(buffer.getArrayBuffer(), glBuffer);
    buffer.resize(4);
    EXPECT_EQ(buffer.getCapacity(), 4);
    EXPECT_EQ(buffer.getCount(), 0);
    EXPECT_EQ(buffer.getArrayBuffer(), 0u);
    EXPECT_EQ(buffer.getVertexData(), nullptr);
}

// The sprite batch: stable ascending order of equal depths, the descending shadow
// order, runs split where the layer changes and where a buffer is nearly full, the
// pool limit, every draw of a flush against a plain model of it, passes that allocate
// nothing, and a flush through real layer buffers under a GL context that puts the
// expected pixels on screen.
#include "render/sprite_batch.h"

#include "render/image.h"
#include "render/image_layer.h"
#include "render/shader_program.h"
#include "render/texture.h"
#include "render/vertex_buffer.h"
#include "support/allocation_counter.h"
#include "support/gl_test_context.h"

#include "support/draw_batch.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

namespace {

// Records what emitRuns asks of the buffers, with a fixed vertex capacity each.
struct RecordingSink {
    int32_t capacity = 1000;
    int32_t current = -1;
    int32_t count = 0;
    std::vector<std::string> events;         // "begin 0", "draw 0 x2" (quads in the run)
    std::vector<float> emittedDepths;

    void beginRun(int32_t index)
    {
        current = index;
        count = 0;
        events.push_back("begin " + std::to_string(index));
    }
    void append(const XKSpriteQuad& quad)
    {
        if (capacity - count < kVerticesPerSpriteQuad)
            return;
        count += kVerticesPerSpriteQuad;
        emittedDepths.push_back(quad.depth);
    }
    int32_t freeVertices() const { return capacity - count; }
    void drawRun() { events.push_back("draw " + std::to_string(current) + " x" + std::to_string(count / 6)); }
};

void pushQuad(XKSpriteBatch& batch, float depth, int32_t bufferIndex, uint32_t color = 0xFFFFFFFFu)
{
    XKSpriteQuad* quad = batch.nextFreeQuad();
    ASSERT_NE(quad, nullptr);
    *quad = XKSpriteQuad{depth, bufferIndex, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, color, {0, 0, 1, 1}};
    batch.push(quad);
}

// Batch with `buffers` registered layer slots (no real buffers needed for run building).
void registerSlots(XKSpriteBatch& batch, int buffers)
{
    for (int i = 0; i < buffers; ++i)
        batch.addVertexBuffer(nullptr);
}

} // namespace

TEST(SpriteBatch, sortsAscendingAndKeepsPushOrderOfEqualDepths)
{
    XKSpriteBatch batch;
    batch.init(64);
    registerSlots(batch, 1);
    const float depths[] = {3, 1, 2, 1, 3, 0, 1};
    for (size_t i = 0; i < std::size(depths); ++i)
        pushQuad(batch, depths[i], 0, static_cast<uint32_t>(i)); // colour = push position
    batch.sortQueue();
    std::vector<uint32_t> order;
    for (const XKSpriteQuad* quad : batch.getDrawList())
        order.push_back(quad->color);
    EXPECT_EQ(order, (std::vector<uint32_t>{5, 1, 3, 6, 2, 0, 4}));
}

TEST(SpriteBatch, shadowPassSortsDescending)
{
    XKSpriteBatch batch;
    batch.init(64);
    registerSlots(batch, 1);
    for (float depth : {1.0f, 5.0f, 3.0f, 4.0f})
        pushQuad(batch, depth, 0);
    batch.m_sortStable = false;
    batch.m_sortDescending = true;
    batch.sortQueue();
    std::vector<float> depths;
    for (const XKSpriteQuad* quad : batch.getDrawList())
        depths.push_back(quad->depth);
    EXPECT_EQ(depths, (std::vector<float>{5, 4, 3, 1}));

    // Neither flag: push order.
    batch.m_sortDescending = false;
    batch.clear();
    for (float depth : {2.0f, 1.0f, 3.0f})
        pushQuad(batch, depth, 0);
    batch.sortQueue();
    EXPECT_EQ(batch.getDrawList()[0]->depth, 2.0f);
}

TEST(SpriteBatch, runsSplitByLayerAndWhenTheBufferIsNearlyFull)
{
    struct Case {
        const char* name;
        std::vector<std::pair<float, int32_t>> quads; // depth, buffer
        int32_t capacity;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"empty", {}, 1000, {}},
        {"one_layer", {{1, 0}, {2, 0}}, 1000, {"begin 0", "draw 0 x2"}},
        // Layers A, B, A in depth order: three runs, not two.
        {"interleaved", {{1, 0}, {3, 0}, {2, 1}}, 1000, {"begin 0", "draw 0 x1", "begin 1", "draw 1 x1", "begin 0",
                                                          "draw 0 x1"}},
        // Room for two quads: the run is drawn and the buffer cleared when full.
        {"buffer_full", {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}, 12,
         {"begin 0", "draw 0 x2", "begin 0", "draw 0 x2", "begin 0", "draw 0 x1"}},
        // Images in no layer (-1) or an unknown one are skipped, not indexed.
        {"no_layer", {{1, -1}, {2, 0}, {3, 7}}, 1000, {"begin 0", "draw 0 x1"}},
        // A buffer that cannot hold a single quad never loops.
        {"tiny_buffer", {{1, 0}, {2, 0}}, 5, {"begin 0", "draw 0 x0", "begin 0", "draw 0 x0", "begin 0", "draw 0 x0"}},
    };
    for (const Case& c : cases) {
        XKSpriteBatch batch;
        batch.init(64);
        registerSlots(batch, 2);
        for (const auto& [depth, buffer] : c.quads)
            pushQuad(batch, depth, buffer);
        batch.sortQueue();
        RecordingSink sink;
        sink.capacity = c.capacity;
        batch.emitRuns(sink);
        EXPECT_EQ(sink.events, c.events) << c.name;
    }
}

TEST(SpriteBatch, poolLimitDropsFurtherQuadsAndClearStartsOver)
{
    XKSpriteBatch batch;
    batch.init(3);
    EXPECT_EQ(batch.getCapacity(), 3);
    for (int i = 0; i < 3; ++i)
        pushQuad(batch, 0, 0);
    EXPECT_EQ(batch.nextFreeQuad(), nullptr);
    EXPECT_EQ(batch.getUsed(), 3);
    batch.clear();
    EXPECT_EQ(batch.getUsed(), 0);
    EXPECT_TRUE(batch.getDrawList().empty());
    EXPECT_NE(batch.nextFreeQuad(), nullptr);
}

TEST(SpriteBatch, sortsNaNDepthsWithoutLosingQuads)
{
    XKSpriteBatch batch;
    batch.init(64);
    for (float depth : {2.0f, std::nanf(""), 1.0f, std::nanf(""), 0.0f})
        pushQuad(batch, depth, 0);
    batch.sortQueue();
    EXPECT_EQ(batch.getDrawList().size(), 5u);
}

// The key sort must give exactly the order of a stable comparison sort, for both
// directions, over many equal depths, negative depths and both zeros.
TEST(SpriteBatch, keySortMatchesStableComparisonSort)
{
    std::vector<float> depths;
    uint32_t state = 12345u;
    for (int i = 0; i < 5000; ++i) {
        state = state * 1664525u + 1013904223u;
        depths.push_back(static_cast<float>(static_cast<int32_t>(state >> 20) - 2048) * 0.25f);
    }
    depths.insert(depths.end(), {-0.0f, 0.0f, -0.0f, 1e30f, -1e30f, 1e-40f, -1e-40f});
    for (const bool descending : {false, true}) {
        XKSpriteBatch batch;
        batch.init(static_cast<int32_t>(depths.size()));
        for (float depth : depths)
            pushQuad(batch, depth, 0);
        std::vector<XKSpriteQuad*> expected = batch.getDrawList();
        if (descending) {
            batch.m_sortStable = false;
            batch.m_sortDescending = true;
            std::stable_sort(expected.begin(), expected.end(),
                [](const XKSpriteQuad* a, const XKSpriteQuad* b) { return a->depth > b->depth; });
        } else {
            std::stable_sort(expected.begin(), expected.end(),
                [](const XKSpriteQuad* a, const XKSpriteQuad* b) { return a->depth < b->depth; });
        }
        batch.sortQueue();
        EXPECT_TRUE(batch.getDrawList() == expected) << (descending ? "descending" : "ascending");
    }
}

TEST(SpriteBatch, notANumberDepthsSortLastAndNumbersStayOrdered)
{
    XKSpriteBatch batch;
    batch.init(8);
    for (float depth : {2.0f, std::nanf(""), 1.0f, -std::nanf(""), 0.0f})
        pushQuad(batch, depth, 0);
    batch.sortQueue();
    const std::vector<XKSpriteQuad*>& list = batch.getDrawList();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0]->depth, 0.0f);
    EXPECT_EQ(list[1]->depth, 1.0f);
    EXPECT_EQ(list[2]->depth, 2.0f);
    EXPECT_TRUE(std::isnan(list[3]->depth) && std::isnan(list[4]->depth));
}

namespace {

// One draw of a layer buffer: which buffer, its blend factors and the vertices it held.
struct RecordedDraw {
    int32_t buffer;
    int32_t srcBlend, dstBlend;
    std::vector<XKSpriteVertex> vertices;

    bool operator==(const RecordedDraw& other) const
    {
        return buffer == other.buffer && srcBlend == other.srcBlend && dstBlend == other.dstBlend &&
               vertices.size() == other.vertices.size() &&
               (vertices.empty() ||
                   std::memcmp(vertices.data(), other.vertices.data(), vertices.size() * sizeof(XKSpriteVertex)) == 0);
    }
};

std::string describe(const std::vector<RecordedDraw>& draws)
{
    std::string text;
    for (const RecordedDraw& draw : draws)
        text += std::to_string(draw.buffer) + ":" + std::to_string(draw.vertices.size() / 6) + " ";
    return text;
}

// A layer buffer that writes down what it holds whenever it is drawn (without a
// program the draw itself sends nothing).
class RecordingLayerBuffer : public XKSpriteVertexBuffer {
public:
    RecordingLayerBuffer(int32_t index, std::vector<RecordedDraw>& draws) : m_index(index), m_draws(draws) {}
    void drawTriangles() override
    {
        m_draws.push_back({m_index, getSrcBlend(), getDstBlend(), {getVertices(), getVertices() + getCount()}});
        XKSpriteVertexBuffer::drawTriangles();
    }

private:
    int32_t m_index;
    std::vector<RecordedDraw>& m_draws;
};

enum class PassOrder { Ascending, Descending, Pushed };

struct QueuedSprite {
    float depth;
    int32_t bufferIndex;
};

// A quad whose corners, colour and atlas rectangle all tell which push it was.
XKSpriteQuad spriteQuad(const QueuedSprite& sprite, size_t index)
{
    const float x = static_cast<float>(index);
    const auto t = static_cast<int16_t>(index % 30000);
    return XKSpriteQuad{sprite.depth, sprite.bufferIndex,
        {{x, 0.25f}, {x + 1.5f, 0.5f}, {x + 0.125f, 2.0f}, {x + 1.75f, 2.5f}},
        0x9E3779B9u * static_cast<uint32_t>(index + 1), {t, static_cast<int16_t>(t + 1), static_cast<int16_t>(t + 2),
                                                          static_cast<int16_t>(t + 3)}};
}

// The flush written out plainly: a stable comparison sort (numbers ascending, -0 equal
// to +0, NaN after every number), then every quad appended with appendSpriteQuad into
// a model of its layer's buffer, drawn where the layer changes and where the buffer
// has no room for another quad.
// The pushes (by position) in the order the model draws them.
std::vector<size_t> modelOrder(const std::vector<QueuedSprite>& sprites, PassOrder order)
{
    std::vector<size_t> sequence(sprites.size());
    std::iota(sequence.begin(), sequence.end(), size_t{0});
    const auto depthBefore = [](float a, float b) {
        if (std::isnan(a))
            return false;
        return std::isnan(b) || a < b;
    };
    if (order == PassOrder::Ascending)
        std::stable_sort(sequence.begin(), sequence.end(),
            [&](size_t a, size_t b) { return depthBefore(sprites[a].depth, sprites[b].depth); });
    else if (order == PassOrder::Descending)
        std::stable_sort(sequence.begin(), sequence.end(),
            [&](size_t a, size_t b) { return depthBefore(sprites[b].depth, sprites[a].depth); });
    return sequence;
}

std::vector<RecordedDraw> modelFlush(const std::vector<QueuedSprite>& sprites, PassOrder order,
    const std::vector<std::unique_ptr<RecordingLayerBuffer>>& layers)
{
    const std::vector<size_t> sequence = modelOrder(sprites, order);
    std::vector<RecordedDraw> draws;
    std::vector<std::unique_ptr<XKSpriteVertexBuffer>> models;
    for (const auto& layer : layers) {
        models.push_back(std::make_unique<XKSpriteVertexBuffer>());
        models.back()->resize(layer->getCapacity());
    }
    int32_t current = -1;
    const auto draw = [&] {
        const XKSpriteVertexBuffer& model = *models[static_cast<size_t>(current)];
        const RecordingLayerBuffer& layer = *layers[static_cast<size_t>(current)];
        draws.push_back({current, layer.getSrcBlend(), layer.getDstBlend(),
            {model.getVertices(), model.getVertices() + model.getCount()}});
        models[static_cast<size_t>(current)]->clear();
    };
    for (const size_t index : sequence) {
        const int32_t layer = sprites[index].bufferIndex;
        if (layer < 0 || layer >= static_cast<int32_t>(layers.size()))
            continue;
        if (layer != current) {
            if (current >= 0)
                draw();
            current = layer;
        }
        const XKSpriteQuad quad = spriteQuad(sprites[index], index);
        XKSpriteVertexBuffer& model = *models[static_cast<size_t>(current)];
        appendSpriteQuad(model, quad.corners, quad.texRect, quad.depth, quad.color);
        if (model.getFreeVertices() < kVerticesPerSpriteQuad)
            draw();
    }
    if (current >= 0)
        draw();
    return draws;
}

// `count` sprites over `layers` layers with depths from `levels` values a quarter
// apart (few levels: many equal depths), from a fixed seed.
std::vector<QueuedSprite> scatteredSprites(size_t count, int32_t layers, uint32_t levels, uint32_t seed)
{
    std::vector<QueuedSprite> sprites;
    uint32_t state = seed;
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (size_t i = 0; i < count; ++i) {
        const float depth = static_cast<float>(next() % levels) * 0.25f - 10.0f;
        sprites.push_back({depth, static_cast<int32_t>(next() % static_cast<uint32_t>(layers))});
    }
    return sprites;
}

} // namespace

// Every draw of a flush (buffer, blend state and the vertices it holds) is the one a
// stable sort followed by appendSpriteQuad run by run would give, and the draw list
// is left in that sorted order. The cases share one
// batch and one set of layer buffers, so a pass also shows that nothing of the pass
// before it lingers; each pass is flushed three times (flush, flush again, and a
// sortQueue before a flush), which must draw the same.
TEST(SpriteBatch, flushDrawsWhatASortAndAppendSpriteQuadWouldDraw)
{
    constexpr int32_t kLayers = 40;
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<QueuedSprite> sprites;
        int32_t capacity = 6000;     // vertices of each layer buffer
        PassOrder order = PassOrder::Ascending;
        int32_t blendedLayer = -1;   // a layer drawn with additive blending
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"one quad", {{3.0f, 2}}},
        {"equal depths keep the push order across layers", {{1, 0}, {1, 1}, {1, 0}, {1, 1}, {1, 1}, {1, 0}, {1, 3}}},
        {"layers A B A by depth make three draws", {{1, 0}, {3, 0}, {2, 1}}},
        {"ties among scattered depths", scatteredSprites(600, 6, 12, 7)},
        {"many textures", scatteredSprites(3000, kLayers, 4000, 11)},
        {"blend state alternates by depth", {{4, 1}, {1, 0}, {3, 0}, {2, 1}, {6, 1}, {5, 1}, {0, 1}}, 6000,
         PassOrder::Ascending, 1},
        {"a run splits where the buffer fills", scatteredSprites(7, 1, 5, 3), 12},
        {"runs that fill the buffer exactly", scatteredSprites(9, 1, 9, 4), 18},
        {"a capacity between two quads", scatteredSprites(10, 2, 3, 5), 20},
        {"a buffer too small for a quad", {{2, 0}, {1, 1}, {0, 0}}, 5},
        // -1, the first position past the list and a far one name no buffer.
        {"images in no layer", {{5, -1}, {1, 0}, {2, kLayers}, {3, 0}, {4, 1000}, {0, -1}}},
        {"depths that do not simply compare",
         {{kNaN, 0}, {-0.0f, 1}, {0.0f, 0}, {-kInfinity, 1}, {kInfinity, 0}, {1e-40f, 1}, {-1e-40f, 0}, {-0.0f, 0},
          {kNaN, 1}, {-3.5f, 0}, {0.0f, 1}, {1e30f, 0}, {-1e30f, 1}}},
        // More than 65,535 vertices in one draw, and a pass longer than the buffer of
        // the game's large layers (104857 vertices: runs of 17476 quads).
        {"one layer beyond 65,535 vertices", scatteredSprites(12000, 1, 4000, 13), 6 * 12000},
        {"a pass longer than a layer buffer", scatteredSprites(40000, 1, 4000, 17), 104857},
        {"after a long pass, a short one", scatteredSprites(20, 3, 4, 19)},
        {"descending", scatteredSprites(500, 5, 1u << 20, 23), 6000, PassOrder::Descending},
        {"push order", scatteredSprites(300, 4, 50, 29), 6000, PassOrder::Pushed},
    };
    // The descending order leaves equal depths in any order: its case has distinct ones.
    for (const Case& c : cases) {
        if (c.order != PassOrder::Descending)
            continue;
        std::vector<float> depths;
        for (const QueuedSprite& sprite : c.sprites)
            depths.push_back(sprite.depth);
        std::sort(depths.begin(), depths.end());
        ASSERT_EQ(std::adjacent_find(depths.begin(), depths.end()), depths.end()) << c.name;
    }
    size_t largest = 0;
    for (const Case& c : cases)
        largest = std::max(largest, c.sprites.size());

    std::vector<RecordedDraw> draws;
    std::vector<std::unique_ptr<RecordingLayerBuffer>> layers;
    XKSpriteBatch batch;
    batch.init(static_cast<int32_t>(largest)); // the largest pass fills the pool exactly
    for (int32_t i = 0; i < kLayers; ++i) {
        layers.push_back(std::make_unique<RecordingLayerBuffer>(i, draws));
        batch.addVertexBuffer(layers.back().get());
    }
    for (const Case& c : cases) {
        for (int32_t i = 0; i < kLayers; ++i) {
            layers[static_cast<size_t>(i)]->resize(c.capacity);
            layers[static_cast<size_t>(i)]->setBlendFactors(0x0302, i == c.blendedLayer ? 1 : 0x0303);
        }
        batch.m_sortStable = c.order == PassOrder::Ascending;
        batch.m_sortDescending = c.order == PassOrder::Descending;
        batch.clear();
        std::vector<XKSpriteQuad*> pushed;
        for (size_t i = 0; i < c.sprites.size(); ++i) {
            XKSpriteQuad* quad = batch.nextFreeQuad();
            ASSERT_NE(quad, nullptr) << c.name;
            *quad = spriteQuad(c.sprites[i], i);
            batch.push(quad);
            pushed.push_back(quad);
        }
        if (c.sprites.size() == largest) {
            EXPECT_EQ(batch.nextFreeQuad(), nullptr) << c.name;
        }

        const std::vector<RecordedDraw> expected = modelFlush(c.sprites, c.order, layers);
        std::vector<XKSpriteQuad*> expectedList;
        for (const size_t index : modelOrder(c.sprites, c.order))
            expectedList.push_back(pushed[index]);
        for (const char* round : {"flush", "flush again", "sortQueue, then flush"}) {
            draws.clear();
            if (std::strcmp(round, "sortQueue, then flush") == 0)
                batch.sortQueue();
            batch.flush();
            EXPECT_EQ(draws.size(), expected.size()) << c.name << ", " << round;
            EXPECT_TRUE(draws == expected) << c.name << ", " << round << "\n  drawn:    " << describe(draws)
                                           << "\n  expected: " << describe(expected);
            EXPECT_TRUE(batch.getDrawList() == expectedList) << c.name << ", " << round << ": draw list order";
        }
    }
}

// Passes after init (push, sort either way, flush, clear), long or short, allocate
// nothing.
TEST(SpriteBatch, passesAllocateNothing)
{
    XKSpriteBatch batch;
    batch.init(5000);
    XKSpriteVertexBuffer buffers[3];
    for (XKSpriteVertexBuffer& buffer : buffers) {
        buffer.resize(600);
        batch.addVertexBuffer(&buffer);
    }
    const std::vector<QueuedSprite> sprites = scatteredSprites(5000, 3, 300, 31);
    const uint64_t allocated = allocations::countAllocations([&] {
        for (const size_t count : {size_t{5000}, size_t{3}, size_t{1}, size_t{0}, size_t{4000}}) {
            for (const bool descending : {false, true}) {
                batch.m_sortStable = !descending;
                batch.m_sortDescending = descending;
                batch.clear();
                for (size_t i = 0; i < count; ++i) {
                    XKSpriteQuad* quad = batch.nextFreeQuad();
                    *quad = spriteQuad(sprites[i], i);
                    batch.push(quad);
                }
                batch.sortQueue();
                batch.flush();
            }
        }
    });
    EXPECT_EQ(allocated, 0u);
    batch.m_sortStable = true;
    batch.m_sortDescending = false;
}

// [SECTION] With a GL context

namespace {

// Sprites in window pixels (origin bottom-left), coloured by their vertex colour
// times the atlas texel at their texture coordinates.
const char* kVertexShader = R"(#version 330 core
in vec3 a_position;
in vec4 a_color;
in vec2 a_textureUV;
uniform vec2 u_viewSize;
out vec4 v_color;
out vec2 v_uv;
void main()
{
    v_color = a_color;
    v_uv = a_textureUV;
    gl_Position = vec4(a_position.xy / u_viewSize * 2.0 - 1.0, 0.0, 1.0);
}
)";
const char* kFragmentShader = R"(#version 330 core
in vec4 v_color;
in vec2 v_uv;
uniform sampler2D u_texture;
uniform int u_useTexture;
out vec4 fragColor;
void main()
{
    vec4 texel = u_useTexture != 0 ? texelFetch(u_texture, ivec2(floor(v_uv)), 0) : vec4(1.0);
    fragColor = v_color * texel;
}
)";

void fillQuad(XKSpriteBatch& batch, float x0, float y0, float x1, float y1, float depth, int32_t buffer,
              uint32_t color)
{
    XKSpriteQuad* quad = batch.nextFreeQuad();
    ASSERT_NE(quad, nullptr);
    *quad = XKSpriteQuad{depth, buffer, {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}, color, {0, 0, 0, 0}};
    batch.push(quad);
}

} // namespace

TEST(SpriteBatchGL, flushDrawsQuadsInDepthOrderThroughTheirLayers)
{
    if (!ensureGLTestContext())
        GTEST_SKIP() << glTestContextError();
    resetGLTestState();
    TestFramebuffer target(64, 32);
    ASSERT_TRUE(target.isComplete());
    target.bind();

    XKShaderProgram program;
    ASSERT_TRUE(program.compileAndLink(kVertexShader, kFragmentShader));
    program.use();
    XKShaderProgram::setUniform2f(program.getUniformLocation("u_viewSize"), 64.0f, 32.0f);
    XKShaderProgram::setUniform1i(program.getUniformLocation("u_useTexture"), 0);

    XKSpriteVertexBuffer layerA;
    XKSpriteVertexBuffer layerB;
    for (XKSpriteVertexBuffer* buffer : {&layerA, &layerB}) {
        buffer->setProgram(&program);
        buffer->resize(12); // two quads: long passes are emitted in pieces
        buffer->setBlendEnabled(false);
        buffer->prepare();
    }
    XKSpriteBatch batch;
    batch.init(64);
    batch.addVertexBuffer(&layerA);
    batch.addVertexBuffer(&layerB);

    constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;
    // Left half: red (depth 2, pushed first) over blue (depth 1): red drawn last.
    fillQuad(batch, 0, 0, 32, 32, 2.0f, 0, kRed);
    fillQuad(batch, 0, 0, 32, 32, 1.0f, 1, kBlue);
    // Right half: five small quads on layer A (more than one buffer-full) at x 32..
    // 62, and a green quad of layer B in between by depth covering x 56..64.
    for (int i = 0; i < 5; ++i)
        fillQuad(batch, 32.0f + 6.0f * i, 0, 38.0f + 6.0f * i, 16, 3.0f + i, 0, kRed);
    fillQuad(batch, 56, 0, 64, 32, 6.5f, 1, kGreen); // after quads 0..3 (depth 3..6), before quad 4 (7)

    target.clear(0xFF000000u);
    batch.flush();
    EXPECT_EQ(target.readPixel(16, 16), kRed);  // top-left counted from the top: any row of the left half
    EXPECT_EQ(target.readPixel(34, 24), kRed);  // first small quad (bottom half: rows 16..31 from the top)
    EXPECT_EQ(target.readPixel(62, 24), kGreen); // right of the last small quad: green
    EXPECT_EQ(target.readPixel(57, 5), kGreen);  // top half: only green
    EXPECT_EQ(target.readPixel(58, 24), kRed);   // quad 4 (x 56..62, depth 7) drawn after green

    // The shadow pass order: descending, so blue (1) comes last on the left.
    batch.m_sortStable = false;
    batch.m_sortDescending = true;
    target.clear(0xFF000000u);
    batch.flush();
    EXPECT_EQ(target.readPixel(16, 16), kBlue);

    // An empty queue draws nothing.
    batch.clear();
    target.clear(0xFF000000u);
    batch.flush();
    EXPECT_EQ(target.readPixel(16, 16), 0xFF000000u);
}

TEST(SpriteBatchGL, imagesDrawnFromAnUploadedAtlasShowTheirPixelsUpright)
{
    if (!ensureGLTestContext())
        GTEST_SKIP() << glTestContextError();
    resetGLTestState();
    TestFramebuffer target(32, 32);
    ASSERT_TRUE(target.isComplete());
    target.bind();
    XKShaderProgram program;
    ASSERT_TRUE(program.compileAndLink(kVertexShader, kFragmentShader));
    program.use();
    XKShaderProgram::setUniform2f(program.getUniformLocation("u_viewSize"), 32.0f, 32.0f);
    XKShaderProgram::setUniform1i(program.getUniformLocation("u_useTexture"), 1);
    XKShaderProgram::setUniform1i(program.getUniformLocation("u_texture"), 0);

    DrawBatch drawBatch(64);
    XKSpriteBatch& batch = drawBatch.batch;
    XKImageLayer layer("gui", batch);
    XKImageLayerSettings settings;
    settings.program = &program;
    settings.vertexCapacity = 60;
    settings.blendEnabled = false;
    layer.setSettings(settings);
    layer.uploadTextures();

    // An 8 x 8 picture: top half red, bottom half blue; a second one all green.
    XKImage picture(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint32_t color = y < 4 ? 0xFF0000FFu : 0xFFFF0000u;
            std::memcpy(picture.pixelAt(x, y), &color, 4);
        }
    picture.setAnchor(0.0f, 8.0f); // bottom-left corner on the position
    XKImage green(4, 4);
    for (int i = 0; i < 16; ++i) {
        const uint32_t color = 0xFF00FF00u;
        std::memcpy(green.m_pixels + i * 4, &color, 4);
    }
    green.setAnchor(0.0f, 4.0f);
    layer.addImage(&picture);
    layer.addImage(&green);
    ASSERT_TRUE(layer.packImages(true));
    layer.uploadTextures();
    ASSERT_NE(layer.getFrontTexture(), nullptr);

    batch.clear();
    picture.draw(glm::vec2(4, 4), 0.0f, 2.0f, 0.0f, kColorWhite.packed());   // covers x 4..20, y 4..20 (world)
    green.draw(glm::vec2(24, 24), 0.0f, 1.0f, 1.0f, kColorWhite.packed());   // covers x 24..28, y 24..28
    target.clear(0xFF000000u);
    batch.flush();

    // World y points up; readPixel counts rows from the top (row = 31 - y).
    EXPECT_EQ(target.readPixel(10, 31 - 17), 0xFF0000FFu); // upper half of the picture: red
    EXPECT_EQ(target.readPixel(10, 31 - 6), 0xFFFF0000u);  // lower half: blue
    EXPECT_EQ(target.readPixel(25, 31 - 25), 0xFF00FF00u); // the green picture
    EXPECT_EQ(target.readPixel(2, 31 - 2), 0xFF000000u);   // nothing drawn here

    layer.removeImage(&picture);
    layer.removeImage(&green);
}

// The flush writes what appendSpriteQuad writes for each quad of the last run of
// each layer, in depth order, without a GL context (buffers without a program draw
// nothing and keep their vertices).
TEST(SpriteBatch, flushWritesEachQuadsVerticesAsAppendSpriteQuadDoes)
{
    struct Case {
        const char* name;
        int32_t capacity;            // vertices of each layer buffer
        std::vector<int32_t> layers; // layer of the quads pushed, depths descending
        // The quads (by push position) each layer's buffer holds after the flush.
        std::vector<std::vector<int32_t>> kept;
    };
    const Case cases[] = {
        {"one run per layer", 600, {0, 0, 0, 1, 1}, {{2, 1, 0}, {4, 3}}},
        // Layer 0, then 1, then 0 again: layer 0's buffer holds its second run.
        {"interleaved", 600, {0, 0, 1, 0}, {{1, 0}, {2}}},
        // Room for two quads: the last, partly filled run stays.
        {"buffer full", 12, {0, 0, 0, 0, 0}, {{0}, {}}},
        {"too small for a quad", 5, {0, 1}, {{}, {}}},
    };
    for (const Case& c : cases) {
        XKSpriteBatch batch;
        batch.init(64);
        XKSpriteVertexBuffer buffers[2];
        for (XKSpriteVertexBuffer& buffer : buffers) {
            buffer.resize(c.capacity);
            batch.addVertexBuffer(&buffer);
        }
        std::vector<XKSpriteQuad> pushed;
        for (size_t i = 0; i < c.layers.size(); ++i) {
            XKSpriteQuad* quad = batch.nextFreeQuad();
            const float x = static_cast<float>(i) * 10.0f;
            *quad = XKSpriteQuad{100.0f - static_cast<float>(i), c.layers[i],
                {{x, 1.0f}, {x + 4.0f, 2.0f}, {x + 0.5f, 7.0f}, {x + 3.0f, 9.0f}}, 0x11223300u + static_cast<uint32_t>(i),
                {static_cast<int16_t>(i), 2, static_cast<int16_t>(i + 5), 9}};
            pushed.push_back(*quad);
            batch.push(quad);
        }
        batch.flush();
        for (size_t layer = 0; layer < 2; ++layer) {
            XKSpriteVertexBuffer expected;
            expected.resize(c.capacity);
            for (const int32_t index : c.kept[layer]) {
                const XKSpriteQuad& quad = pushed[static_cast<size_t>(index)];
                appendSpriteQuad(expected, quad.corners, quad.texRect, quad.depth, quad.color);
            }
            ASSERT_EQ(buffers[layer].getCount(), expected.getCount()) << c.name << ", layer " << layer;
            EXPECT_EQ(std::memcmp(buffers[layer].getVertices(), expected.getVertices(),
                          static_cast<size_t>(expected.getCount()) * sizeof(XKSpriteVertex)),
                0)
                << c.name << ", layer " << layer;
        }
    }
}

// The sprite batch's flush of a pass of 100,000 quads in six layers, without GL:
// sorting, building the runs and writing every quad's six vertices into the layers'
// vertex buffers (a run's draw only empties its buffer). The baseline is the
// batch's former way: a stable merge sort comparing through the quad pointers, then
// the same run building and vertex writing. "flush" is XKSpriteBatch::flush itself
// (buffers without a program, so no GL call); "push_order" writes the same vertices in push order without sorting, the
// least any flush of the pass pays. Times are per pass (target: 2 ms for flush).
#include "render/sprite_batch.h"
#include "render/vertex_buffer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int32_t kQuadCount = 100000;
constexpr int32_t kLayerCount = 6;
constexpr int32_t kLayerVertexCapacity = 65536 * kVerticesPerSpriteQuad; // the image layers' default

// The layers' vertex buffers with their CPU arrays and no GL objects; a run's draw
// counts and empties the buffer as the GL draw would leave it.
struct VertexWritingSink {
    std::vector<std::unique_ptr<XKSpriteVertexBuffer>> buffers;
    XKSpriteVertexBuffer* current = nullptr;
    int64_t vertices = 0;
    int32_t runs = 0;

    VertexWritingSink()
    {
        for (int32_t i = 0; i < kLayerCount; ++i) {
            buffers.push_back(std::make_unique<XKSpriteVertexBuffer>());
            buffers.back()->resize(kLayerVertexCapacity);
        }
    }
    void beginRun(int32_t bufferIndex)
    {
        current = buffers[static_cast<size_t>(bufferIndex)].get();
        current->clear();
        ++runs;
    }
    void append(const XKSpriteQuad& quad)
    {
        appendSpriteQuad(*current, quad.corners, quad.texRect, quad.depth, quad.color);
    }
    int32_t freeVertices() const { return current->getFreeVertices(); }
    void drawRun()
    {
        vertices += current->getCount();
        benchmark::DoNotOptimize(current->getVertices());
        current->clear();
    }
};

// Depths in a scattered order with many equal values, as sprites standing on the
// ground give them.
void fillPass(XKSpriteBatch& batch)
{
    std::mt19937 random(60);
    std::uniform_int_distribution<int> depth(0, 4000);
    batch.clear();
    for (int32_t i = 0; i < kQuadCount; ++i) {
        XKSpriteQuad* quad = batch.nextFreeQuad();
        const float x = static_cast<float>(i % 320);
        *quad = XKSpriteQuad{static_cast<float>(depth(random)) * 0.25f, i % 6, {{x, 0}, {x + 8, 0}, {x, 8}, {x + 8, 8}},
            0xFFFFFFFFu, {0, 0, 8, 8}};
        batch.push(quad);
    }
}

// The former sort: bottom-up merge sort of the pointers, comparing their depths.
void pointerMergeSort(std::vector<XKSpriteQuad*>& list, std::vector<XKSpriteQuad*>& scratch)
{
    const size_t count = list.size();
    XKSpriteQuad** from = list.data();
    XKSpriteQuad** to = scratch.data();
    for (size_t width = 1; width < count; width *= 2) {
        for (size_t left = 0; left < count; left += 2 * width) {
            const size_t middle = std::min(left + width, count);
            const size_t right = std::min(left + 2 * width, count);
            size_t i = left, j = middle, out = left;
            while (i < middle && j < right)
                to[out++] = from[j]->depth < from[i]->depth ? from[j++] : from[i++];
            while (i < middle)
                to[out++] = from[i++];
            while (j < right)
                to[out++] = from[j++];
        }
        std::swap(from, to);
    }
    if (from != list.data())
        std::copy(from, from + count, list.data());
}

// The pass's draw list is copied out once; every iteration sorts a fresh copy of it
// the former way and builds the runs from that order.
void spritePassBaseline(benchmark::State& state)
{
    XKSpriteBatch batch;
    batch.init(kSpriteQuadCapacity);
    fillPass(batch);
    const std::vector<XKSpriteQuad*> pushed = batch.getDrawList();
    std::vector<XKSpriteQuad*> list(pushed.size());
    std::vector<XKSpriteQuad*> scratch(pushed.size());
    VertexWritingSink sink;
    for (auto _ : state) {
        std::copy(pushed.begin(), pushed.end(), list.begin());
        pointerMergeSort(list, scratch);
        int32_t current = -1;
        for (const XKSpriteQuad* quad : list) {
            if (quad->bufferIndex != current) {
                if (current >= 0)
                    sink.drawRun();
                current = quad->bufferIndex;
                sink.beginRun(current);
            }
            sink.append(*quad);
            if (sink.freeVertices() < kVerticesPerSpriteQuad) {
                sink.drawRun();
                sink.beginRun(current);
            }
        }
        if (current >= 0)
            sink.drawRun();
    }
    benchmark::DoNotOptimize(sink.vertices);
    state.SetItemsProcessed(state.iterations() * kQuadCount);
}

// The same pass through the batch's own flush: its draw list is put back into push
// order, then sorted and written into the layers' buffers.
void spritePassKeySort(benchmark::State& state)
{
    XKSpriteBatch batch;
    batch.init(kSpriteQuadCapacity);
    VertexWritingSink sink;
    for (const auto& buffer : sink.buffers)
        batch.addVertexBuffer(buffer.get());
    fillPass(batch);
    const std::vector<XKSpriteQuad*> pushed = batch.getDrawList();
    for (auto _ : state) {
        batch.clear();
        for (XKSpriteQuad* quad : pushed)
            batch.push(quad);
        batch.flush(); // the buffers have no program: their draws send nothing to GL
        benchmark::DoNotOptimize(sink.buffers[0]->getVertices());
    }
    state.SetItemsProcessed(state.iterations() * kQuadCount);
}

// The same vertices written in push order, nothing sorted.
void spritePassPushOrder(benchmark::State& state)
{
    XKSpriteBatch batch;
    batch.init(kSpriteQuadCapacity);
    VertexWritingSink sink;
    for (const auto& buffer : sink.buffers)
        batch.addVertexBuffer(buffer.get());
    fillPass(batch);
    const std::vector<XKSpriteQuad*> pushed = batch.getDrawList();
    for (auto _ : state) {
        batch.clear();
        for (XKSpriteQuad* quad : pushed)
            batch.push(quad);
        batch.emitRuns(sink);
    }
    benchmark::DoNotOptimize(sink.vertices);
    state.SetItemsProcessed(state.iterations() * kQuadCount);
}

} // namespace

BENCHMARK(spritePassBaseline)->Name("sprite_pass_100k/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(spritePassKeySort)->Name("sprite_pass_100k/flush")->Unit(benchmark::kMillisecond);
BENCHMARK(spritePassPushOrder)->Name("sprite_pass_100k/push_order")->Unit(benchmark::kMillisecond);

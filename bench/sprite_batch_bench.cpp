// The sprite batch's sort and run building for a pass of 100,000 quads in six
// layers: the key sort of XKSpriteBatch against a stable merge sort that compares
// through the quad pointers (the batch's former way), both followed by the same run
// building into a sink that only counts. The figure to watch is the ratio.
#include "render/sprite_batch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int32_t kQuadCount = 100000;

struct CountingSink {
    int64_t quads = 0;
    int32_t runs = 0;
    void beginRun(int32_t) { ++runs; }
    void append(const XKSpriteQuad&) { ++quads; }
    int32_t freeVertices() const { return 1 << 20; }
    void drawRun() {}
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
    for (auto _ : state) {
        std::copy(pushed.begin(), pushed.end(), list.begin());
        pointerMergeSort(list, scratch);
        CountingSink sink;
        int32_t current = -1;
        for (const XKSpriteQuad* quad : list) {
            if (quad->bufferIndex != current) {
                current = quad->bufferIndex;
                sink.beginRun(current);
            }
            sink.append(*quad);
        }
        benchmark::DoNotOptimize(sink.runs);
    }
    state.SetItemsProcessed(state.iterations() * kQuadCount);
}

// The same pass through the batch: its draw list is put back into push order, then
// sorted by key and emitted.
void spritePassKeySort(benchmark::State& state)
{
    XKSpriteBatch batch;
    batch.init(kSpriteQuadCapacity);
    for (int32_t i = 0; i < 6; ++i)
        batch.addVertexBuffer(nullptr); // the counting sink never touches them
    fillPass(batch);
    const std::vector<XKSpriteQuad*> pushed = batch.getDrawList();
    for (auto _ : state) {
        batch.clear();
        for (XKSpriteQuad* quad : pushed)
            batch.push(quad);
        batch.sortQueue();
        CountingSink sink;
        batch.emitRuns(sink);
        benchmark::DoNotOptimize(sink.runs);
    }
    state.SetItemsProcessed(state.iterations() * kQuadCount);
}

} // namespace

BENCHMARK(spritePassBaseline)->Name("sprite_pass_100k/pointer_merge_sort")->Unit(benchmark::kMillisecond);
BENCHMARK(spritePassKeySort)->Name("sprite_pass_100k/key_sort")->Unit(benchmark::kMillisecond);

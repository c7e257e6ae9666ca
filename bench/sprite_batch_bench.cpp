// The sprite batch's flush of a pass of 100,000 quads, without GL: sorting, building
// the runs and writing every quad's six vertices into the layers' vertex buffers (a
// run's draw only empties its buffer). Two passes, each a group of its own whose
// baseline is the memcpy floor of the pass's vertex bytes (hence the groups' names,
// "..._vs_memcpy"): the vertices the flush writes, made once, copied run by run to
// where the flush puts them (each run from the start of its layer's buffer), with
// the run's draw; no sort, no vertex building. The floor reads its vertices from
// memory, not from the cache: it copies from one of several copies of them, taken in
// turn, that together span twice the last-level cache the system reports (at least
// 64 MiB, at most 1 GiB; counter floor_source_bytes), so each copy has left the
// cache by its next turn, as a frame's vertices are new bytes every frame.
// - sprite_flush_vs_memcpy_100k_scattered: layer i % 6 and scattered depths. Sorted,
//   the pass falls into about 83,000 runs of a few quads, so every vertex store
//   lands in the first few hundred bytes of six buffers; in the game each run would
//   be a draw call. Kept as the sort's worst case.
// - sprite_flush_vs_memcpy_100k_room: the pushes of one frame of the data set's
//   busiest room (its layers, depths and push order, taken from the game's own draws
//   at the start of the run), repeated with the depths of each copy lifted past
//   those of the one before, so that the sorted pass is the room's sorted frame again
//   and again with its runs, until 100,000 quads; the layers' buffers have the game's
//   capacities.
// Members: "flush" is the pushes and XKSpriteBatch::flush itself (buffers without a
// program, so no GL call); "push_order" writes the same vertices in push order
// without sorting; "pointer_merge_sort" (scattered pass) is the batch's former way, a
// stable merge sort comparing through the quad pointers, then the same run building
// and vertex writing. Counters: runs per pass and vertex bytes per pass. Times are
// per pass (target: flush at most 1.5 times its floor).
#include "bench/bench_services.h"
#include "render/sprite_batch.h"
#include "render/vertex_buffer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <unistd.h>

namespace {

constexpr int32_t kQuadCount = 100000;
constexpr int32_t kLayerCount = 6;
constexpr int32_t kScatteredLayerCapacity = 65536 * kVerticesPerSpriteQuad; // vertices, each layer
constexpr int32_t kRoomFramesBeforeRecording = 60; // updates of the room before its pushes are taken
constexpr size_t kFloorRotationMinBytes = size_t{64} << 20; // the floor's copies together span at least this
constexpr size_t kFloorRotationMaxBytes = size_t{1} << 30;  // and at most this
constexpr int kFloorRotationCacheMultiple = 2;              // times the reported last-level cache

// The bytes the floor's rotated copies span together: twice the last-level cache
// the system reports, within the bounds above.
size_t floorRotationBytes()
{
    const long reported = sysconf(_SC_LEVEL3_CACHE_SIZE) > 0 ? sysconf(_SC_LEVEL3_CACHE_SIZE)
                                                              : sysconf(_SC_LEVEL2_CACHE_SIZE);
    const size_t cache = reported > 0 ? static_cast<size_t>(reported) : 0;
    return std::clamp(cache * kFloorRotationCacheMultiple, kFloorRotationMinBytes, kFloorRotationMaxBytes);
}

// One run of a pass as the flush writes it: its layer and its vertices, which lie
// in the pass's vertex array from `first` on.
struct RunCopy {
    int32_t bufferIndex;
    size_t first;
    int32_t vertices;
};

// A pass's vertices in the order the flush writes them, run by run.
struct PassVertices {
    std::vector<XKSpriteVertex> vertices;
    std::vector<RunCopy> runs;
};

// The layers' vertex buffers with their CPU arrays and no GL objects; a run's draw
// counts and empties the buffer as the GL draw would leave it. When recording, each
// run's vertices are kept as they are drawn.
struct VertexWritingSink {
    std::vector<std::unique_ptr<XKSpriteVertexBuffer>> buffers;
    XKSpriteVertexBuffer* current = nullptr;
    int32_t currentIndex = -1;
    int64_t vertices = 0;
    int32_t runs = 0;
    PassVertices* recording = nullptr;

    explicit VertexWritingSink(const std::vector<int32_t>& capacities)
    {
        for (const int32_t capacity : capacities) {
            buffers.push_back(std::make_unique<XKSpriteVertexBuffer>());
            buffers.back()->resize(capacity);
        }
    }
    void beginRun(int32_t bufferIndex)
    {
        currentIndex = bufferIndex;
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
        if (recording != nullptr) {
            recording->runs.push_back({currentIndex, recording->vertices.size(), current->getCount()});
            recording->vertices.insert(recording->vertices.end(), current->getVertices(),
                current->getVertices() + current->getCount());
        }
        benchmark::DoNotOptimize(current->getVertices());
        current->clear();
    }
};

// A pass: the quads in push order (they live in the batch's pool) and the vertex
// capacities of the layers they are written into.
struct Pass {
    std::vector<XKSpriteQuad*> pushed;
    std::vector<int32_t> capacities;
};

// Pushes the pass into the batch in its push order.
void pushPass(XKSpriteBatch& batch, const Pass& pass)
{
    batch.clear();
    for (XKSpriteQuad* quad : pass.pushed)
        batch.push(quad);
}

// Layer i % 6, depths in a scattered order with many equal values.
Pass scatteredPass(XKSpriteBatch& batch)
{
    std::mt19937 random(60);
    std::uniform_int_distribution<int> depth(0, 4000);
    batch.clear();
    for (int32_t i = 0; i < kQuadCount; ++i) {
        XKSpriteQuad* quad = batch.nextFreeQuad();
        const float x = static_cast<float>(i % 320);
        *quad = XKSpriteQuad{static_cast<float>(depth(random)) * 0.25f, i % kLayerCount,
            {{x, 0}, {x + 8, 0}, {x, 8}, {x + 8, 8}}, 0xFFFFFFFFu, {0, 0, 8, 8}};
        batch.push(quad);
    }
    return {batch.getDrawList(), std::vector<int32_t>(kLayerCount, kScatteredLayerCapacity)};
}

// The quads one frame of the busiest room pushes, in push order, after the room has
// run for a second; empty when no room builds. Taken once per run.
struct RoomFrame {
    std::vector<XKSpriteQuad> quads;
    int32_t runs = 0; // of the frame's sorted pass
};

const RoomFrame& busiestRoomFrame()
{
    static const RoomFrame frame = [] {
        RoomFrame recorded;
        const benchservices::RoomServices services;
        benchservices::BusiestRoomView room(*services.resources);
        if (room.segment() == nullptr)
            return recorded;
        for (int32_t i = 0; i < kRoomFramesBeforeRecording; ++i)
            room.updateAndFill(1.0f / 60.0f);
        XKSpriteBatch& batch = room.batch();
        for (const XKSpriteQuad* quad : batch.getDrawList())
            recorded.quads.push_back(*quad);
        std::vector<int32_t> capacities;
        for (const benchservices::GameLayer& layer : benchservices::kGameLayers)
            capacities.push_back(layer.vertices);
        VertexWritingSink sink(capacities);
        batch.sortQueue();
        batch.emitRuns(sink);
        recorded.runs = sink.runs;
        batch.clear();
        return recorded;
    }();
    return frame;
}

// The busiest room's frame, copy after copy with each copy's depths lifted past the
// last one's, up to 100,000 quads; no quads when no room builds.
Pass busiestRoomPass(XKSpriteBatch& batch)
{
    Pass pass;
    for (const benchservices::GameLayer& layer : benchservices::kGameLayers)
        pass.capacities.push_back(layer.vertices);
    const std::vector<XKSpriteQuad>& frame = busiestRoomFrame().quads;
    batch.clear();
    if (frame.empty())
        return pass;
    const auto [lowest, highest] = std::minmax_element(frame.begin(), frame.end(),
        [](const XKSpriteQuad& a, const XKSpriteQuad& b) { return a.depth < b.depth; });
    const float lift = std::ceil(highest->depth - lowest->depth) + 1.0f;
    for (int32_t i = 0; i < kQuadCount; ++i) {
        XKSpriteQuad* quad = batch.nextFreeQuad();
        *quad = frame[static_cast<size_t>(i) % frame.size()];
        quad->depth += lift * static_cast<float>(static_cast<size_t>(i) / frame.size());
        batch.push(quad);
    }
    pass.pushed = batch.getDrawList();
    return pass;
}

using PassMaker = Pass (*)(XKSpriteBatch&);

// Items are quads; the pass's runs and vertex bytes, and for the room's pass the
// room's own frame as the game pushed it (quads and runs per frame).
void reportPass(benchmark::State& state, PassMaker makePass, int32_t runs, int64_t vertices)
{
    state.SetItemsProcessed(state.iterations() * kQuadCount);
    state.counters["runs"] = runs;
    state.counters["vertex_bytes"] = static_cast<double>(vertices) * static_cast<double>(sizeof(XKSpriteVertex));
    if (makePass == busiestRoomPass) {
        const RoomFrame& frame = busiestRoomFrame();
        state.counters["room_frame_quads"] = static_cast<double>(frame.quads.size());
        state.counters["room_frame_runs"] = frame.runs;
    }
}

// The floor: the pass's vertices, written once by the flush's run building, copied
// run by run into the layers' buffers from the copy whose turn it is.
void spritePassFloor(benchmark::State& state, PassMaker makePass)
{
    XKSpriteBatch batch;
    batch.init(kSpriteQuadCapacity);
    const Pass pass = makePass(batch);
    if (pass.pushed.empty()) {
        state.SkipWithError("no quads: no room of the data set builds");
        return;
    }
    VertexWritingSink sink(pass.capacities);
    for (const auto& buffer : sink.buffers)
        batch.addVertexBuffer(buffer.get());
    PassVertices recorded;
    sink.recording = &recorded;
    pushPass(batch, pass);
    batch.sortQueue();
    batch.emitRuns(sink);
    const size_t passBytes = recorded.vertices.size() * sizeof(XKSpriteVertex);
    const size_t copies = std::max<size_t>(2, (floorRotationBytes() + passBytes - 1) / std::max<size_t>(passBytes, 1));
    std::vector<std::vector<XKSpriteVertex>> sources(copies, recorded.vertices);
    size_t turn = 0;
    for (auto _ : state) {
        const XKSpriteVertex* source = sources[turn].data();
        turn = (turn + 1) % copies;
        for (const RunCopy& run : recorded.runs) {
            XKSpriteVertexBuffer& buffer = *sink.buffers[static_cast<size_t>(run.bufferIndex)];
            buffer.clear();
            std::memcpy(buffer.appendVertices(run.vertices), source + run.first,
                static_cast<size_t>(run.vertices) * sizeof(XKSpriteVertex));
            buffer.drawTriangles(); // no program: nothing reaches GL
        }
        benchmark::ClobberMemory();
    }
    reportPass(state, makePass, static_cast<int32_t>(recorded.runs.size()), static_cast<int64_t>(recorded.vertices.size()));
    state.counters["floor_source_bytes"] = static_cast<double>(copies * passBytes);
}

// The pass through the batch's own flush: its quads pushed again in push order, then
// sorted and written into the layers' buffers.
void spritePassFlush(benchmark::State& state, PassMaker makePass)
{
    XKSpriteBatch batch;
    batch.init(kSpriteQuadCapacity);
    const Pass pass = makePass(batch);
    if (pass.pushed.empty()) {
        state.SkipWithError("no quads: no room of the data set builds");
        return;
    }
    VertexWritingSink sink(pass.capacities);
    for (const auto& buffer : sink.buffers)
        batch.addVertexBuffer(buffer.get());
    for (auto _ : state) {
        pushPass(batch, pass);
        batch.flush(); // the buffers have no program: their draws send nothing to GL
        benchmark::DoNotOptimize(sink.buffers[0]->getVertices());
    }
    VertexWritingSink counting(pass.capacities);
    batch.emitRuns(counting);
    reportPass(state, makePass, counting.runs, counting.vertices);
}

// The same vertices written in push order, nothing sorted.
void spritePassPushOrder(benchmark::State& state, PassMaker makePass)
{
    XKSpriteBatch batch;
    batch.init(kSpriteQuadCapacity);
    const Pass pass = makePass(batch);
    if (pass.pushed.empty()) {
        state.SkipWithError("no quads: no room of the data set builds");
        return;
    }
    VertexWritingSink sink(pass.capacities);
    for (const auto& buffer : sink.buffers)
        batch.addVertexBuffer(buffer.get());
    for (auto _ : state) {
        pushPass(batch, pass);
        sink.runs = 0;
        sink.vertices = 0;
        batch.emitRuns(sink);
    }
    reportPass(state, makePass, sink.runs, sink.vertices);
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

// Every iteration sorts a fresh copy of the pass's draw list the former way and
// builds the runs from that order.
void spritePassPointerMergeSort(benchmark::State& state, PassMaker makePass)
{
    XKSpriteBatch batch;
    batch.init(kSpriteQuadCapacity);
    const Pass pass = makePass(batch);
    std::vector<XKSpriteQuad*> list(pass.pushed.size());
    std::vector<XKSpriteQuad*> scratch(pass.pushed.size());
    VertexWritingSink sink(pass.capacities);
    for (auto _ : state) {
        std::copy(pass.pushed.begin(), pass.pushed.end(), list.begin());
        pointerMergeSort(list, scratch);
        sink.runs = 0;
        sink.vertices = 0;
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
    reportPass(state, makePass, sink.runs, sink.vertices);
}

} // namespace

BENCHMARK_CAPTURE(spritePassFloor, scattered, scatteredPass)
    ->Name("sprite_flush_vs_memcpy_100k_scattered/baseline")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(spritePassFlush, scattered, scatteredPass)
    ->Name("sprite_flush_vs_memcpy_100k_scattered/flush")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(spritePassPushOrder, scattered, scatteredPass)
    ->Name("sprite_flush_vs_memcpy_100k_scattered/push_order")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(spritePassPointerMergeSort, scattered, scatteredPass)
    ->Name("sprite_flush_vs_memcpy_100k_scattered/pointer_merge_sort")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(spritePassFloor, room, busiestRoomPass)
    ->Name("sprite_flush_vs_memcpy_100k_room/baseline")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(spritePassFlush, room, busiestRoomPass)
    ->Name("sprite_flush_vs_memcpy_100k_room/flush")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(spritePassPushOrder, room, busiestRoomPass)
    ->Name("sprite_flush_vs_memcpy_100k_room/push_order")
    ->Unit(benchmark::kMillisecond);

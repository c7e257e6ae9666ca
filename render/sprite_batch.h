// XKSpriteBatch: the global queue of textured quads that every 2D draw fills. A
// drawing pass clears it, pushes quads, and flushes: the queue is sorted by depth and
// emitted in runs, one run of consecutive quads per image layer, through that layer's
// vertex buffer. The pool and the lists are allocated once, so a pass never allocates.
#pragma once

#include "render/sprite_quad.h"

#include <cstdint>
#include <memory>
#include <vector>

class XKSpriteVertexBuffer;

constexpr int32_t kSpriteQuadCapacity = 262144; // quads, preallocated
constexpr int32_t kVerticesPerSpriteQuad = 6;    // two triangles
constexpr size_t kSpritePrefetchDistance = 32;   // quads read ahead while emitting

class XKSpriteBatch {
public:
    XKSpriteBatch();
    ~XKSpriteBatch();
    XKSpriteBatch(const XKSpriteBatch&) = delete;
    XKSpriteBatch& operator=(const XKSpriteBatch&) = delete;

    // Allocates the pool of `capacity` quads (262144 in the game) and reserves the
    // draw list and the sort's scratch to that size; an earlier pool is freed.
    void init(int32_t capacity = kSpriteQuadCapacity);
    // Starts a pass: no quads used, draw list empty (its reservation kept).
    void clear();
    // The next free record, or null when the pool is used up (the caller then drops
    // its quad). Does not count the record as used; push does.
    XKSpriteQuad* nextFreeQuad();
    // Queues a filled record obtained from nextFreeQuad.
    void push(XKSpriteQuad* quad);
    // Registers an image layer's vertex buffer; returns its position, which the layer
    // and its images keep as their bufferIndex.
    int32_t addVertexBuffer(XKSpriteVertexBuffer* buffer);

    // Sorts and emits the queue through the layer buffers (main thread, GL context).
    // An empty queue issues no GL call. The queue is not cleared.
    void flush();

    // The two halves of flush, apart so that run building can be checked and timed
    // without GL. sortQueue orders the draw list: ascending and stable while
    // m_sortStable is set; else descending when m_sortDescending is set (equal keys
    // in any order); else push order. Depths that are not numbers sort after every
    // number (before them when descending); -0 and +0 are equal.
    void sortQueue();
    // Emits the draw list in its current order. Sink provides:
    //   void beginRun(int32_t bufferIndex)   clear that buffer and make it current
    //   void append(const XKSpriteQuad&)     append six vertices to the current buffer
    //   int32_t freeVertices()               room left in the current buffer
    //   void drawRun()                       draw the current buffer
    // A run ends where the layer changes or the buffer has room for less than a quad
    // (drawn and cleared, then continued), so a layer may be drawn in several runs
    // per pass, interleaved with others exactly as the depth order demands. Quads
    // whose bufferIndex names no registered buffer (images in no layer) are skipped.
    template <class Sink>
    void emitRuns(Sink& sink) const;

    int32_t getUsed() const { return m_used; }
    int32_t getCapacity() const { return m_capacity; }
    const std::vector<XKSpriteQuad*>& getDrawList() const { return m_drawList; }
    const std::vector<XKSpriteVertexBuffer*>& getLayerBuffers() const { return m_layerBuffers; }

    bool m_sortStable = true;      // the shadow pass clears it for its pass and restores it
    bool m_sortDescending = false; // used when m_sortStable is clear

private:
    int32_t m_capacity = 0;
    int32_t m_used = 0;
    std::unique_ptr<XKSpriteQuad[]> m_quads;
    std::vector<XKSpriteQuad*> m_drawList;
    std::vector<XKSpriteQuad*> m_sortScratch; // the draw list in sorted order, sized with the pool
    // Sort keys: the depth as an ordered 32-bit word (high half) and the quad's
    // position in the draw list (low half), and the radix sort's second buffer.
    std::vector<uint64_t> m_sortKeys;
    std::vector<uint64_t> m_sortKeysScratch;
    std::vector<XKSpriteVertexBuffer*> m_layerBuffers; // not owned
};

template <class Sink>
void XKSpriteBatch::emitRuns(Sink& sink) const
{
    const int32_t bufferCount = static_cast<int32_t>(m_layerBuffers.size());
    const size_t count = m_drawList.size();
    XKSpriteQuad* const* list = m_drawList.data();
    int32_t current = -1;
    for (size_t i = 0; i < count; ++i) {
        // After the sort the quads lie scattered over the pool: ask for the ones a few
        // steps ahead (both cache lines a record may span) while this one is written.
        if (i + kSpritePrefetchDistance < count) {
            const char* ahead = reinterpret_cast<const char*>(list[i + kSpritePrefetchDistance]);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + sizeof(XKSpriteQuad) - 1);
        }
        const XKSpriteQuad* quad = list[i];
        if (quad->bufferIndex < 0 || quad->bufferIndex >= bufferCount)
            continue;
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

// XKSpriteBatch: the global queue of textured quads that every 2D draw fills. A
// drawing pass clears it, pushes quads, and flushes: the queue is sorted by depth and
// emitted in runs, one run of consecutive quads per image layer, through that layer's
// vertex buffer. The pool and the lists are allocated once, so a pass never allocates.
#pragma once

#include "render/sprite_quad.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

class XKSpriteVertexBuffer;

constexpr int32_t kSpriteQuadCapacity = 262144; // quads, preallocated
constexpr int32_t kVerticesPerSpriteQuad = 6;    // two triangles
constexpr size_t kSpritePrefetchDistance = 32;   // quads read ahead while emitting


// The depth as a word whose unsigned order is the float's order: -0 becomes +0, a
// negative number has all bits flipped, a positive one its sign bit set, and every
// NaN becomes the largest word.
inline uint32_t orderedSpriteDepth(float depth)
{
    const float normalised = depth + 0.0f; // -0 + 0 = +0
    uint32_t bits = 0;
    std::memcpy(&bits, &normalised, sizeof bits);
    const uint32_t negative = static_cast<uint32_t>(static_cast<int32_t>(bits) >> 31); // all ones or none
    const uint32_t word = bits ^ (negative | 0x80000000u);
    return depth != depth ? 0xFFFFFFFFu : word;
}

// A queued quad's sort key: the ordered depth word in the high half; in the low half
// the quad's record in the pool (the low 18 bits: a pool holds at most
// kSpriteQuadCapacity quads) and its layer buffer (the next 14 bits, kSpriteNoLayer
// for a bufferIndex no buffer can have), so that sorting moves keys alone and
// building the runs reads keys in sequence and nothing else but the records.
constexpr int kSpriteKeyRecordBits = 18;
constexpr uint32_t kSpriteKeyRecordMask = (1u << kSpriteKeyRecordBits) - 1u;
constexpr uint32_t kSpriteNoLayer = (1u << (32 - kSpriteKeyRecordBits)) - 1u;
static_assert(kSpriteQuadCapacity <= (1 << kSpriteKeyRecordBits), "records fit their bits of the sort key");

inline uint64_t spriteSortKey(float depth, int32_t bufferIndex, uint32_t record)
{
    const uint32_t layer = bufferIndex >= 0 && static_cast<uint32_t>(bufferIndex) < kSpriteNoLayer
        ? static_cast<uint32_t>(bufferIndex)
        : kSpriteNoLayer;
    return (static_cast<uint64_t>(orderedSpriteDepth(depth)) << 32) | (layer << kSpriteKeyRecordBits) | record;
}
inline uint32_t spriteKeyRecord(uint64_t key)
{
    return static_cast<uint32_t>(key) & kSpriteKeyRecordMask;
}
inline uint32_t spriteKeyLayer(uint64_t key)
{
    return static_cast<uint32_t>(key) >> kSpriteKeyRecordBits;
}

// Frees the batch's large arrays, which are allocated as whole huge pages (see
// sprite_batch.cpp).
struct XKSpriteArrayFree {
    void operator()(void* memory) const;
};

class XKSpriteBatch {
public:
    XKSpriteBatch();
    ~XKSpriteBatch();
    XKSpriteBatch(const XKSpriteBatch&) = delete;
    XKSpriteBatch& operator=(const XKSpriteBatch&) = delete;

    // Allocates the pool of `capacity` quads (262144 in the game, and at most that)
    // and reserves the draw list and the sort's scratch to that size; an earlier
    // pool is freed.
    void init(int32_t capacity = kSpriteQuadCapacity);
    // Starts a pass: no quads used, draw list empty (its reservation kept).
    void clear();
    // The next free record, or null when the pool is used up (the caller then drops
    // its quad). Does not count the record as used; push does.
    XKSpriteQuad* nextFreeQuad();
    // Queues the filled record that nextFreeQuad handed out last. Its depth and
    // bufferIndex are read here, while the record is fresh in the cache, so that
    // sorting and building the runs never read the pool: the record must be complete
    // when it is pushed. A push beyond the pool's capacity is a programmer error and
    // drops the quad, as is a push of another record.
    void push(XKSpriteQuad* quad)
    {
        assert(m_used < m_capacity && "sprite batch overflow");
        assert(quad == &m_quads[static_cast<size_t>(m_used)] && "push the record nextFreeQuad handed out");
        if (m_used >= m_capacity)
            return;
        const auto record = static_cast<uint32_t>(m_used);
        m_sortKeys[record] = spriteSortKey(quad->depth, quad->bufferIndex, record);
        m_drawList.push_back(quad);
        ++m_used;
    }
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
    // Sorts the keys alone, as sortQueue orders the queue; false when the order stands
    // as it was (no sort asked for, or nothing to move). The draw list is left as it
    // was: the caller puts it in the keys' order.
    bool sortKeys();
    // The run building of emitRuns, which reads each quad through its key (the draw
    // list names the same quads in the same order); when `order` is given, the quads
    // are also put into it in the keys' order as the walk goes, so that flush leaves
    // the draw list sorted without a pass of its own.
    template <class Sink>
    void emitRunsInOrder(Sink& sink, XKSpriteQuad** order) const;

    int32_t m_capacity = 0;
    int32_t m_used = 0; // also the length of the draw list and of the arrays beside it
    std::unique_ptr<XKSpriteQuad[], XKSpriteArrayFree> m_quads;
    // The queue, in draw order: the quads, and beside them, entry for entry, each
    // quad's sort key (spriteSortKey). The run building reads the layers from the
    // keys in sequence; only the vertex writing reaches into the pool. The arrays
    // hold `capacity` entries.
    std::vector<XKSpriteQuad*> m_drawList;
    std::unique_ptr<uint64_t[], XKSpriteArrayFree> m_sortKeys;
    // The sort's second key buffer, sized with the pool; after a sort it may have
    // changed places with the keys above.
    std::unique_ptr<uint64_t[], XKSpriteArrayFree> m_sortKeysScratch;
    std::vector<XKSpriteVertexBuffer*> m_layerBuffers; // not owned
};

template <class Sink>
void XKSpriteBatch::emitRuns(Sink& sink) const
{
    emitRunsInOrder(sink, nullptr);
}

template <class Sink>
void XKSpriteBatch::emitRunsInOrder(Sink& sink, XKSpriteQuad** order) const
{
    const auto bufferCount = static_cast<uint32_t>(m_layerBuffers.size());
    const size_t count = m_drawList.size();
    const uint64_t* keys = m_sortKeys.get();
    XKSpriteQuad* const pool = m_quads.get();
    int32_t current = -1;
    for (size_t i = 0; i < count; ++i) {
        // After the sort the quads lie scattered over the pool: ask for the ones a few
        // steps ahead (a record is one cache line) while this one is written.
        if (i + kSpritePrefetchDistance < count)
            __builtin_prefetch(pool + spriteKeyRecord(keys[i + kSpritePrefetchDistance]));
        const uint64_t key = keys[i];
        XKSpriteQuad* const quad = pool + spriteKeyRecord(key);
        if (order != nullptr)
            order[i] = quad;
        const uint32_t word = spriteKeyLayer(key);
        if (word >= bufferCount)
            continue;
        const auto layer = static_cast<int32_t>(word);
        if (layer != current) {
            if (current >= 0)
                sink.drawRun();
            current = layer;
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

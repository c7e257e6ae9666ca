// The global sprite queue (see sprite_batch.h). Sorting works on compact keys (the
// depth as an ordered word beside the quad's record and layer, taken when the quad
// is pushed) with a stable radix sort, instead of comparing through the quad
// pointers: the same order as a stable comparison sort, without reading the pool,
// free of allocation per pass (the buffers are sized with the pool) and well-defined
// for depths that do not compare (NaN).
#include "render/sprite_batch.h"

#include "render/vertex_buffer.h"

#include <algorithm>
#include <cassert>
#include <new>

namespace {

constexpr int kRadixBits = 11;                   // bits per counting pass
constexpr uint32_t kRadixBuckets = 1u << kRadixBits;
constexpr int kRadixPasses = 3;                  // 3 x 11 bits cover the 32-bit depth word

// Stable least-significant-digit radix sort of `count` keys on their high 32 bits,
// each taken XOR `flip` (all ones sorts descending). The low half (the position in
// the draw list) rides along, so equal depths keep the order they were pushed in.
// The last pass that moves keys also puts the quads (the pool's records the keys
// name) into their sorted places in the draw list; it answers false when no pass
// had to move anything (every key's word is the same: the push order stands), and
// then leaves every buffer as it was. Otherwise the sorted keys are in `keys`.
bool radixSortAndGather(uint64_t*& keys, uint64_t*& scratch, size_t count, uint32_t flip, XKSpriteQuad* pool,
    XKSpriteQuad** sortedList)
{
    const auto wordOf = [flip](uint64_t key) { return static_cast<uint32_t>(key >> 32) ^ flip; };
    uint32_t counts[kRadixPasses][kRadixBuckets] = {};
    for (size_t i = 0; i < count; ++i) {
        const uint32_t word = wordOf(keys[i]);
        for (int pass = 0; pass < kRadixPasses; ++pass)
            ++counts[pass][(word >> (pass * kRadixBits)) & (kRadixBuckets - 1)];
    }
    // A pass whose digit is the same for every key changes nothing.
    bool moves[kRadixPasses] = {};
    int lastMove = -1;
    for (int pass = 0; pass < kRadixPasses; ++pass) {
        moves[pass] = counts[pass][(wordOf(keys[0]) >> (pass * kRadixBits)) & (kRadixBuckets - 1)] != count;
        if (moves[pass])
            lastMove = pass;
    }
    if (lastMove < 0)
        return false;
    for (int pass = 0; pass <= lastMove; ++pass) {
        if (!moves[pass])
            continue;
        uint32_t* bucket = counts[pass];
        const int shift = pass * kRadixBits;
        uint32_t offset = 0;
        for (uint32_t b = 0; b < kRadixBuckets; ++b) {
            const uint32_t n = bucket[b];
            bucket[b] = offset;
            offset += n;
        }
        const uint64_t* from = keys;
        uint64_t* to = scratch;
        if (pass < lastMove) {
            for (size_t i = 0; i < count; ++i) {
                const uint64_t key = from[i];
                to[bucket[(wordOf(key) >> shift) & (kRadixBuckets - 1)]++] = key;
            }
        } else {
            for (size_t i = 0; i < count; ++i) {
                const uint64_t key = from[i];
                const uint32_t place = bucket[(wordOf(key) >> shift) & (kRadixBuckets - 1)]++;
                to[place] = key;
                sortedList[place] = pool + spriteKeyRecord(key);
            }
        }
        std::swap(keys, scratch);
    }
    return true;
}

// Emits runs into the layers' vertex buffers. A run's vertices are written straight
// into the buffer's CPU array past its count and counted in one step before the
// draw, so a quad costs a few stores and no call; what lands in the array is exactly
// what appendSpriteQuad writes. Each vertex is stored field by field and never read
// back: copying a vertex just written would wait for those stores to land.
class VertexBufferSink {
public:
    explicit VertexBufferSink(const std::vector<XKSpriteVertexBuffer*>& buffers) : m_buffers(buffers) {}

    void beginRun(int32_t bufferIndex)
    {
        m_current = m_buffers[static_cast<size_t>(bufferIndex)];
        m_current->clear();
        m_cursor = m_current->getVertices();
        m_free = m_current->getFreeVertices();
        m_written = 0;
    }
    void append(const XKSpriteQuad& quad)
    {
        if (m_free < kVerticesPerSpriteQuad)
            return; // as appendSpriteQuad: nothing when a quad does not fit
        const XKTexRect t = quad.texRect;
        const float depth = quad.depth;
        const uint32_t color = quad.color;
        const glm::vec2 c0 = quad.corners[0], c1 = quad.corners[1], c2 = quad.corners[2], c3 = quad.corners[3];
        XKSpriteVertex* v = m_cursor;
        writeVertex(v[0], c2, depth, color, t.uMin, t.vMin);
        writeVertex(v[1], c0, depth, color, t.uMin, t.vMax);
        writeVertex(v[2], c1, depth, color, t.uMax, t.vMax);
        writeVertex(v[3], c2, depth, color, t.uMin, t.vMin);
        writeVertex(v[4], c1, depth, color, t.uMax, t.vMax);
        writeVertex(v[5], c3, depth, color, t.uMax, t.vMin);
        m_cursor += kVerticesPerSpriteQuad;
        m_free -= kVerticesPerSpriteQuad;
        m_written += kVerticesPerSpriteQuad;
    }
    int32_t freeVertices() const { return m_free; }
    void drawRun()
    {
        if (m_written > 0)
            m_current->appendVertices(m_written); // counts the vertices written in place
        m_written = 0;
        m_current->drawTriangles();
    }

private:
    static void writeVertex(XKSpriteVertex& out, glm::vec2 corner, float depth, uint32_t color, int16_t u, int16_t v)
    {
        out.x = corner.x;
        out.y = corner.y;
        out.z = depth;
        out.color = color;
        out.u = u;
        out.v = v;
    }

    const std::vector<XKSpriteVertexBuffer*>& m_buffers;
    XKSpriteVertexBuffer* m_current = nullptr;
    XKSpriteVertex* m_cursor = nullptr; // the next vertex of the run in the buffer's array
    int32_t m_free = 0;                 // vertices the array has room for past the cursor
    int32_t m_written = 0;              // vertices of the run not yet counted by the buffer
};

} // namespace

XKSpriteBatch::XKSpriteBatch() = default;
XKSpriteBatch::~XKSpriteBatch() = default;

void XKSpriteBatch::init(int32_t capacity)
{
    assert(capacity >= 0 && capacity <= kSpriteQuadCapacity && "sprite batch capacity out of range");
    const size_t size = static_cast<size_t>(std::clamp(capacity, 0, kSpriteQuadCapacity));
    m_quads.reset(new XKSpriteQuad[size]);
    m_capacity = static_cast<int32_t>(size);
    m_used = 0;
    m_drawList.clear();
    m_drawList.reserve(size);
    m_sortKeys.reset(new uint64_t[size]);
    m_drawListScratch.clear();
    m_drawListScratch.reserve(size);
    m_sortKeysScratch.reset(new uint64_t[size]);
}

void XKSpriteBatch::clear()
{
    m_used = 0;
    m_drawList.clear();
}

XKSpriteQuad* XKSpriteBatch::nextFreeQuad()
{
    if (m_used >= m_capacity)
        return nullptr;
    return &m_quads[static_cast<size_t>(m_used)];
}

int32_t XKSpriteBatch::addVertexBuffer(XKSpriteVertexBuffer* buffer)
{
    m_layerBuffers.push_back(buffer);
    return static_cast<int32_t>(m_layerBuffers.size()) - 1;
}

void XKSpriteBatch::sortQueue()
{
    if (!m_sortStable && !m_sortDescending)
        return;
    const size_t count = static_cast<size_t>(m_used);
    if (count < 2)
        return;
    // Descending order sorts the complemented words ascending. The quads are put in
    // sorted order into the scratch list, which then takes the list's place (the
    // vector keeps its reservation); the keys stay sorted beside it and keep naming
    // their records, so that a later sort starts from this order.
    const uint32_t flip = m_sortStable ? 0u : 0xFFFFFFFFu;
    m_drawListScratch.resize(count);
    uint64_t* keys = m_sortKeys.get();
    uint64_t* scratch = m_sortKeysScratch.get();
    if (!radixSortAndGather(keys, scratch, count, flip, m_quads.get(), m_drawListScratch.data()))
        return;
    if (keys != m_sortKeys.get())
        m_sortKeys.swap(m_sortKeysScratch);
    m_drawList.swap(m_drawListScratch);
}

void XKSpriteBatch::flush()
{
    if (m_drawList.empty())
        return;
    sortQueue();
    VertexBufferSink sink(m_layerBuffers);
    emitRuns(sink);
}

// The global sprite queue (see sprite_batch.h). Sorting works on compact keys (the
// depth as an ordered word beside the quad's position in the queue) with a stable
// radix sort, instead of comparing through the quad pointers: the same order as a
// stable comparison sort, without chasing a pointer per comparison, free of
// allocation per pass (the buffers are sized with the pool) and well-defined for
// depths that do not compare (NaN).
#include "render/sprite_batch.h"

#include "render/vertex_buffer.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

namespace {

constexpr int kRadixBits = 11;                   // bits per counting pass
constexpr uint32_t kRadixBuckets = 1u << kRadixBits;
constexpr int kRadixPasses = 3;                  // 3 x 11 bits cover the 32-bit depth word

// The depth as a word whose unsigned order is the float's order: -0 becomes +0, a
// negative number has all bits flipped, a positive one its sign bit set, and every
// NaN becomes the largest word.
uint32_t orderedDepth(float depth)
{
    if (depth != depth)
        return 0xFFFFFFFFu;
    const float normalised = depth + 0.0f; // -0 + 0 = +0
    uint32_t bits = 0;
    std::memcpy(&bits, &normalised, sizeof bits);
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

// Stable least-significant-digit radix sort on the high 32 bits of the keys. The low
// half (the position in the draw list) rides along, so equal depths keep the order
// they were pushed in.
void radixSortByHighWord(std::vector<uint64_t>& keys, std::vector<uint64_t>& scratch)
{
    const size_t count = keys.size();
    if (scratch.size() < count)
        scratch.resize(count); // only when quads were pushed beyond the reservation
    uint32_t counts[kRadixPasses][kRadixBuckets] = {};
    for (size_t i = 0; i < count; ++i) {
        const uint32_t word = static_cast<uint32_t>(keys[i] >> 32);
        for (int pass = 0; pass < kRadixPasses; ++pass)
            ++counts[pass][(word >> (pass * kRadixBits)) & (kRadixBuckets - 1)];
    }
    uint64_t* from = keys.data();
    uint64_t* to = scratch.data();
    for (int pass = 0; pass < kRadixPasses; ++pass) {
        uint32_t* bucket = counts[pass];
        // A pass whose digit is the same for every key changes nothing.
        const uint32_t first = (static_cast<uint32_t>(from[0] >> 32) >> (pass * kRadixBits)) & (kRadixBuckets - 1);
        if (bucket[first] == count)
            continue;
        uint32_t offset = 0;
        for (uint32_t b = 0; b < kRadixBuckets; ++b) {
            const uint32_t n = bucket[b];
            bucket[b] = offset;
            offset += n;
        }
        for (size_t i = 0; i < count; ++i) {
            const uint32_t digit = (static_cast<uint32_t>(from[i] >> 32) >> (pass * kRadixBits)) & (kRadixBuckets - 1);
            to[bucket[digit]++] = from[i];
        }
        std::swap(from, to);
    }
    if (from != keys.data())
        std::copy(from, from + count, keys.data());
}

// Emits runs into the layers' vertex buffers. A run's vertices are written straight
// into the buffer's CPU array past its count and counted in one step before the
// draw, so a quad costs six stores and no call; what lands in the array is exactly
// what appendSpriteQuad writes.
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
        const XKTexRect& t = quad.texRect;
        const auto vertex = [&](int corner, int16_t u, int16_t v) {
            return XKSpriteVertex{quad.corners[corner].x, quad.corners[corner].y, quad.depth, quad.color, u, v};
        };
        XKSpriteVertex* v = m_cursor;
        v[0] = vertex(2, t.uMin, t.vMin);
        v[1] = vertex(0, t.uMin, t.vMax);
        v[2] = vertex(1, t.uMax, t.vMax);
        v[3] = v[0];
        v[4] = v[2];
        v[5] = vertex(3, t.uMax, t.vMin);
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
    assert(capacity >= 0 && "sprite batch capacity must not be negative");
    m_quads.reset(new XKSpriteQuad[static_cast<size_t>(capacity)]);
    m_capacity = capacity;
    m_used = 0;
    m_drawList.clear();
    m_drawList.reserve(static_cast<size_t>(capacity));
    m_sortScratch.assign(static_cast<size_t>(capacity), nullptr);
    m_sortKeys.clear();
    m_sortKeys.reserve(static_cast<size_t>(capacity));
    m_sortKeysScratch.assign(static_cast<size_t>(capacity), 0);
}

void XKSpriteBatch::clear()
{
    m_used = 0;
    m_drawList.clear();
    if (m_drawList.capacity() < static_cast<size_t>(m_capacity))
        m_drawList.reserve(static_cast<size_t>(m_capacity));
}

XKSpriteQuad* XKSpriteBatch::nextFreeQuad()
{
    if (m_used >= m_capacity)
        return nullptr;
    return &m_quads[static_cast<size_t>(m_used)];
}

void XKSpriteBatch::push(XKSpriteQuad* quad)
{
    assert(m_used < m_capacity && "sprite batch overflow");
    m_drawList.push_back(quad);
    ++m_used;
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
    const size_t count = m_drawList.size();
    if (count < 2)
        return;
    // Descending order sorts the complemented words ascending.
    const uint32_t flip = m_sortStable ? 0u : 0xFFFFFFFFu;
    m_sortKeys.clear();
    for (size_t i = 0; i < count; ++i) {
        const uint32_t word = orderedDepth(m_drawList[i]->depth) ^ flip;
        m_sortKeys.push_back((static_cast<uint64_t>(word) << 32) | static_cast<uint64_t>(i));
    }
    radixSortByHighWord(m_sortKeys, m_sortKeysScratch);
    // The sorted list is gathered into the scratch list, which then takes the draw
    // list's place (both keep their reservations).
    m_sortScratch.resize(count);
    for (size_t i = 0; i < count; ++i)
        m_sortScratch[i] = m_drawList[static_cast<size_t>(m_sortKeys[i] & 0xFFFFFFFFu)];
    m_drawList.swap(m_sortScratch);
}

void XKSpriteBatch::flush()
{
    if (m_drawList.empty())
        return;
    sortQueue();
    VertexBufferSink sink(m_layerBuffers);
    emitRuns(sink);
}

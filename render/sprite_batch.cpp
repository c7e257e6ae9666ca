// The global sprite queue (see sprite_batch.h). Sorting works on compact keys (the
// depth as an ordered word beside the quad's record and layer, taken when the quad
// is pushed) with a stable radix sort, instead of comparing through the quad
// pointers: the same order as a stable comparison sort, without reading the pool,
// free of allocation per pass (the buffers are sized with the pool) and well-defined
// for depths that do not compare (NaN).
#include "render/sprite_batch.h"

#include "render/vertex_buffer.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr int kRadixBits = 11;                   // bits per counting pass
constexpr uint32_t kRadixBuckets = 1u << kRadixBits;
constexpr int kRadixPasses = 3;                  // 3 x 11 bits cover the 32-bit depth word

// Stable least-significant-digit radix sort of `count` keys on their high 32 bits,
// each taken XOR `flip` (all ones sorts descending). The low half (the quad's record
// and layer) rides along, so equal depths keep the order they were pushed in. Answers
// false when no pass had to move anything (every key's word is the same: the order
// stands), and then leaves both buffers as they were; otherwise the sorted keys are
// in `keys` (which may have changed places with `scratch`).
bool radixSortKeys(uint64_t*& keys, uint64_t*& scratch, size_t count, uint32_t flip)
{
    const auto wordOf = [flip](uint64_t key) { return static_cast<uint32_t>(key >> 32) ^ flip; };
    uint32_t counts[kRadixPasses][kRadixBuckets] = {};
    for (size_t i = 0; i < count; ++i) {
        const uint32_t word = wordOf(keys[i]);
        for (int pass = 0; pass < kRadixPasses; ++pass)
            ++counts[pass][(word >> (pass * kRadixBits)) & (kRadixBuckets - 1)];
    }
    bool moved = false;
    for (int pass = 0; pass < kRadixPasses; ++pass) {
        uint32_t* bucket = counts[pass];
        const int shift = pass * kRadixBits;
        // A pass whose digit is the same for every key changes nothing.
        if (bucket[(wordOf(keys[0]) >> shift) & (kRadixBuckets - 1)] == count)
            continue;
        uint32_t offset = 0;
        for (uint32_t b = 0; b < kRadixBuckets; ++b) {
            const uint32_t n = bucket[b];
            bucket[b] = offset;
            offset += n;
        }
        const uint64_t* from = keys;
        uint64_t* to = scratch;
        for (size_t i = 0; i < count; ++i) {
            const uint64_t key = from[i];
            to[bucket[(wordOf(key) >> shift) & (kRadixBuckets - 1)]++] = key;
        }
        std::swap(keys, scratch);
        moved = true;
    }
    return moved;
}

constexpr size_t kSpriteArrayPage = size_t{2} << 20; // bytes: one huge page

// Room for `count` values of T, in whole huge pages, asked to be backed by huge pages
// where the system offers them (Linux, transparent huge pages on request). The flush
// reads the pool's records in depth order, scattered over megabytes: with small
// pages nearly every record would also miss the address translation cache. Null for
// no values; the memory is not initialised.
template <class T>
T* allocateSpriteArray(size_t count)
{
    if (count == 0)
        return nullptr;
    const size_t bytes = (count * sizeof(T) + kSpriteArrayPage - 1) / kSpriteArrayPage * kSpriteArrayPage;
    void* memory = std::aligned_alloc(kSpriteArrayPage, bytes);
    if (memory == nullptr)
        throw std::bad_alloc();
#if defined(__linux__)
    madvise(memory, bytes, MADV_HUGEPAGE); // a hint: small pages work as well, only slower
#endif
    return static_cast<T*>(memory);
}

// Emits runs into the layers' vertex buffers. A run's vertices are written straight
// into the buffer's CPU array past its count and counted in one step before the
// draw, so a quad costs a few stores and no call; what lands in the array is exactly
// what appendSpriteQuad writes, byte for byte. A vertex takes three stores (a
// corner's x and y as one 8-byte word, depth and colour as another, the texel as a
// 4-byte word), about half the stores of writing it field by field, and needs no
// shifting of words across vertex boundaries.
class VertexBufferSink {
public:
    explicit VertexBufferSink(const std::vector<XKSpriteVertexBuffer*>& buffers) : m_buffers(buffers) {}

    void beginRun(int32_t bufferIndex)
    {
        m_current = m_buffers[static_cast<size_t>(bufferIndex)];
        m_current->clear();
        m_start = reinterpret_cast<unsigned char*>(m_current->getVertices());
        m_cursor = m_start;
        m_end = m_start + static_cast<size_t>(m_current->getFreeVertices()) * sizeof(XKSpriteVertex);
    }
    // Vertices the buffer has room for past the run's last.
    int32_t freeVertices() const
    {
        return static_cast<int32_t>((m_end - m_cursor) / static_cast<ptrdiff_t>(sizeof(XKSpriteVertex)));
    }
    void append(const XKSpriteQuad& quad)
    {
        if (m_end - m_cursor < kQuadBytes)
            return; // as appendSpriteQuad: nothing when a quad does not fit
        uint64_t corner[4];
        std::memcpy(corner, quad.corners, sizeof corner);
        uint32_t depth = 0;
        std::memcpy(&depth, &quad.depth, sizeof depth);
        const uint64_t depthColor = depth | (static_cast<uint64_t>(quad.color) << 32);
        const XKTexRect t = quad.texRect;
        const uint32_t minMin = texel(t.uMin, t.vMin);
        const uint32_t maxMax = texel(t.uMax, t.vMax);
        unsigned char* out = m_cursor;
        writeVertex(out, corner[2], depthColor, minMin);
        writeVertex(out + 20, corner[0], depthColor, texel(t.uMin, t.vMax));
        writeVertex(out + 40, corner[1], depthColor, maxMax);
        writeVertex(out + 60, corner[2], depthColor, minMin);
        writeVertex(out + 80, corner[1], depthColor, maxMax);
        writeVertex(out + 100, corner[3], depthColor, texel(t.uMax, t.vMin));
        m_cursor += kQuadBytes;
    }
    void drawRun()
    {
        // Counts the vertices written in place.
        const ptrdiff_t bytes = m_cursor - m_start;
        const auto written = static_cast<int32_t>(bytes / static_cast<ptrdiff_t>(sizeof(XKSpriteVertex)));
        if (written > 0)
            m_current->appendVertices(written);
        m_current->drawTriangles();
    }

private:
    static constexpr ptrdiff_t kQuadBytes = kVerticesPerSpriteQuad * static_cast<ptrdiff_t>(sizeof(XKSpriteVertex));
    static_assert(std::endian::native == std::endian::little, "a vertex's words are put together little-endian");
    static_assert(sizeof(XKSpriteVertex) == 20 && offsetof(XKSpriteVertex, z) == 8 &&
                      offsetof(XKSpriteVertex, color) == 12 && offsetof(XKSpriteVertex, u) == 16 &&
                      offsetof(XKSpriteVertex, v) == 18,
        "the stores below follow the sprite vertex layout");

    // A vertex's texture coordinates as the 4 bytes they take in the vertex.
    static uint32_t texel(int16_t u, int16_t v)
    {
        return static_cast<uint32_t>(static_cast<uint16_t>(u)) |
               (static_cast<uint32_t>(static_cast<uint16_t>(v)) << 16);
    }
    // One vertex: a corner's x and y as one word, then z and colour as one, then
    // the texel.
    static void writeVertex(unsigned char* out, uint64_t corner, uint64_t depthColor, uint32_t texelWord)
    {
        std::memcpy(out, &corner, sizeof corner);
        std::memcpy(out + 8, &depthColor, sizeof depthColor);
        std::memcpy(out + 16, &texelWord, sizeof texelWord);
    }

    const std::vector<XKSpriteVertexBuffer*>& m_buffers;
    XKSpriteVertexBuffer* m_current = nullptr;
    unsigned char* m_start = nullptr;  // the run's first vertex in the buffer's array
    unsigned char* m_cursor = nullptr; // the next vertex of the run
    unsigned char* m_end = nullptr;    // the end of the array's room
};

} // namespace

void XKSpriteArrayFree::operator()(void* memory) const
{
    std::free(memory);
}

XKSpriteBatch::XKSpriteBatch() = default;
XKSpriteBatch::~XKSpriteBatch() = default;

void XKSpriteBatch::init(int32_t capacity)
{
    assert(capacity >= 0 && capacity <= kSpriteQuadCapacity && "sprite batch capacity out of range");
    const size_t size = static_cast<size_t>(std::clamp(capacity, 0, kSpriteQuadCapacity));
    m_quads.reset(allocateSpriteArray<XKSpriteQuad>(size));
    m_capacity = static_cast<int32_t>(size);
    m_used = 0;
    m_drawList.clear();
    m_drawList.reserve(size);
    m_sortKeys.reset(allocateSpriteArray<uint64_t>(size));
    m_sortKeysScratch.reset(allocateSpriteArray<uint64_t>(size));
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

bool XKSpriteBatch::sortKeys()
{
    if (!m_sortStable && !m_sortDescending)
        return false;
    const size_t count = static_cast<size_t>(m_used);
    if (count < 2)
        return false;
    // Descending order sorts the complemented words ascending.
    const uint32_t flip = m_sortStable ? 0u : 0xFFFFFFFFu;
    uint64_t* keys = m_sortKeys.get();
    uint64_t* scratch = m_sortKeysScratch.get();
    if (!radixSortKeys(keys, scratch, count, flip))
        return false;
    if (keys != m_sortKeys.get())
        m_sortKeys.swap(m_sortKeysScratch);
    return true;
}

void XKSpriteBatch::sortQueue()
{
    // The keys stay sorted and keep naming their records, so that a later sort starts
    // from this order; the draw list follows them.
    if (!sortKeys())
        return;
    const uint64_t* keys = m_sortKeys.get();
    XKSpriteQuad* const pool = m_quads.get();
    XKSpriteQuad** list = m_drawList.data();
    const size_t count = m_drawList.size();
    for (size_t i = 0; i < count; ++i)
        list[i] = pool + spriteKeyRecord(keys[i]);
}

void XKSpriteBatch::flush()
{
    if (m_drawList.empty())
        return;
    // Sorting moves the keys alone; the run building then puts the draw list in the
    // same order as it walks them, in sequence rather than scattered by a sort pass.
    const bool sorted = sortKeys();
    VertexBufferSink sink(m_layerBuffers);
    emitRunsInOrder(sink, sorted ? m_drawList.data() : nullptr);
}

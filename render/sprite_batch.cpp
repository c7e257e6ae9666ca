// The global sprite queue (see sprite_batch.h). Sorting is a bottom-up merge sort
// over a scratch list allocated with the pool: stable, free of allocation per pass,
// and well-defined even for depth keys that do not compare (NaN).
#include "render/sprite_batch.h"

#include "render/vertex_buffer.h"

#include <algorithm>
#include <cassert>
#include <new>

namespace {

// Merges runs of `width` of `from` into `to`, ordered by `before`.
template <class Before>
void mergePass(XKSpriteQuad* const* from, XKSpriteQuad** to, size_t count, size_t width, Before before)
{
    for (size_t left = 0; left < count; left += 2 * width) {
        const size_t middle = std::min(left + width, count);
        const size_t right = std::min(left + 2 * width, count);
        size_t i = left;
        size_t j = middle;
        size_t out = left;
        while (i < middle && j < right) {
            // Take from the right run only when it is strictly before: equal keys keep
            // their order.
            if (before(*from[j], *from[i]))
                to[out++] = from[j++];
            else
                to[out++] = from[i++];
        }
        while (i < middle)
            to[out++] = from[i++];
        while (j < right)
            to[out++] = from[j++];
    }
}

template <class Before>
void mergeSort(std::vector<XKSpriteQuad*>& list, std::vector<XKSpriteQuad*>& scratch, Before before)
{
    const size_t count = list.size();
    if (count < 2)
        return;
    if (scratch.size() < count)
        scratch.resize(count); // only when quads were pushed beyond the reservation
    XKSpriteQuad** from = list.data();
    XKSpriteQuad** to = scratch.data();
    for (size_t width = 1; width < count; width *= 2) {
        mergePass(from, to, count, width, before);
        std::swap(from, to);
    }
    if (from != list.data())
        std::copy(from, from + count, list.data());
}

// Emits runs into the layers' vertex buffers.
class VertexBufferSink {
public:
    explicit VertexBufferSink(const std::vector<XKSpriteVertexBuffer*>& buffers) : m_buffers(buffers) {}

    void beginRun(int32_t bufferIndex)
    {
        m_current = m_buffers[static_cast<size_t>(bufferIndex)];
        m_current->clear();
    }
    void append(const XKSpriteQuad& quad)
    {
        appendSpriteQuad(*m_current, quad.corners, quad.texRect, quad.depth, quad.color);
    }
    int32_t freeVertices() const { return m_current->getFreeVertices(); }
    void drawRun() { m_current->drawTriangles(); }

private:
    const std::vector<XKSpriteVertexBuffer*>& m_buffers;
    XKSpriteVertexBuffer* m_current = nullptr;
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
    if (m_sortStable)
        mergeSort(m_drawList, m_sortScratch,
                  [](const XKSpriteQuad& a, const XKSpriteQuad& b) { return a.depth < b.depth; });
    else if (m_sortDescending)
        mergeSort(m_drawList, m_sortScratch,
                  [](const XKSpriteQuad& a, const XKSpriteQuad& b) { return a.depth > b.depth; });
}

void XKSpriteBatch::flush()
{
    if (m_drawList.empty())
        return;
    sortQueue();
    VertexBufferSink sink(m_layerBuffers);
    emitRuns(sink);
}

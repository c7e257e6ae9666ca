// Quad-tree node lists and their store (see quad_tree_node.h).
#include "objects/quad_tree_node.h"

#include "core/log.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace {

// The size class of the smallest block that holds `count` (> 0) pointers.
uint32_t sizeClassFor(uint32_t count)
{
    // Count 1 gives class 0 (one pointer); count 5 gives bit_width(4) = 3, a block of 8.
    return static_cast<uint32_t>(std::bit_width(count - 1u));
}

// A returned block is linked to the next one through its first pointer.
AQuadTreeItem** nextReturned(AQuadTreeItem** block)
{
    // Returned blocks form a free list stored inside the blocks themselves.
    return reinterpret_cast<AQuadTreeItem**>(block[0]);
}

} // namespace

// [SECTION] Store

void AQuadTreeListStore::reset(size_t firstChunkPointers)
{
    // Freeing the chunks invalidates every block, so nodes must forget theirs before this.
    for (uint32_t i = 0; i < m_chunkCount; ++i)
        m_chunks[i].reset();
    m_chunkCount = 0;
    m_reserved = 0;
    m_firstChunk = std::max(firstChunkPointers, kQuadTreeFirstChunkMin);
    m_next = nullptr;
    m_left = 0;
    // The returned lists pointed into the freed chunks, so they are cleared.
    std::fill(std::begin(m_returned), std::end(m_returned), nullptr);
}

AQuadTreeItem** AQuadTreeListStore::take(uint32_t sizeClass)
{
    if (sizeClass >= kQuadTreeBlockClasses)
        return nullptr;
    // A returned block of the right size is reused before anything is carved.
    if (AQuadTreeItem** block = m_returned[sizeClass]) {
        m_returned[sizeClass] = nextReturned(block);
        return block;
    }
    const size_t need = size_t{1} << sizeClass;
    if (m_left < need) {
        if (m_chunkCount == kQuadTreeMaxChunks) {
            logError("Failed to allocate memory for AQuadTreeNodes, bad.\n");
            return nullptr;
        }
        // The first chunk has m_firstChunk pointers, each later one the total reserved so far:
        // 1024, 1024, 2048, 4096, so the store at least doubles.
        const size_t size = std::max(need, m_chunkCount == 0 ? m_firstChunk : m_reserved);
        std::unique_ptr<AQuadTreeItem*[]> chunk(new (std::nothrow) AQuadTreeItem*[size]);
        if (!chunk) {
            logError("Failed to allocate memory for AQuadTreeNodes, bad.\n");
            return nullptr;
        }
        // The old chunk's uncarved tail is kept as returned blocks before m_next moves to the new
        // chunk.
        spillRemainder();
        m_next = chunk.get();
        m_left = size;
        m_reserved += size;
        m_chunks[m_chunkCount++] = std::move(chunk);
    }
    AQuadTreeItem** block = m_next;
    m_next += need;
    m_left -= need;
    return block;
}

void AQuadTreeListStore::give(AQuadTreeItem** block, uint32_t sizeClass)
{
    block[0] = reinterpret_cast<AQuadTreeItem*>(m_returned[sizeClass]);
    m_returned[sizeClass] = block;
}

void AQuadTreeListStore::spillRemainder()
{
    while (m_left > 0) {
        // The largest power of two that fits: 13 left pointers become blocks of 8, 4 and 1.
        const uint32_t sizeClass = static_cast<uint32_t>(std::bit_width(m_left)) - 1u;
        give(m_next, sizeClass);
        m_next += size_t{1} << sizeClass;
        m_left -= size_t{1} << sizeClass;
    }
    m_next = nullptr;
}

// [SECTION] Node

bool AQuadTreeNode::append(AQuadTreeItem* item)
{
    if (m_items == nullptr) {
        m_items = m_store->take(0);
        if (m_items == nullptr)
            return false;
        m_sizeClass = 0;
    } else if (m_count == (1u << m_sizeClass)) {
        AQuadTreeItem** larger = m_store->take(m_sizeClass + 1);
        if (larger == nullptr)
            return false;
        std::memcpy(larger, m_items, m_count * sizeof(AQuadTreeItem*));
        m_store->give(m_items, m_sizeClass);
        m_items = larger;
        ++m_sizeClass;
    }
    m_items[m_count++] = item;
    return true;
}

bool AQuadTreeNode::remove(AQuadTreeItem* item)
{
    uint32_t i = 0;
    while (i < m_count && m_items[i] != item)
        ++i;
    if (i == m_count)
        return false;
    // The last item fills the gap, so the order is not kept.
    m_items[i] = m_items[--m_count];
    if (m_count == 0) {
        m_store->give(m_items, m_sizeClass);
        m_items = nullptr;
        m_sizeClass = 0;
    } else if (m_sizeClass > 0 && m_count <= (1u << (m_sizeClass - 1))) {
        const uint32_t sizeClass = sizeClassFor(m_count);
        // Without a smaller block the items simply stay where they are.
        if (AQuadTreeItem** smaller = m_store->take(sizeClass)) {
            std::memcpy(smaller, m_items, m_count * sizeof(AQuadTreeItem*));
            m_store->give(m_items, m_sizeClass);
            m_items = smaller;
            m_sizeClass = sizeClass;
        }
    }
    return true;
}

void AQuadTreeNode::forget()
{
    // The block is dropped without being given back, since the store's reset frees it.
    m_items = nullptr;
    m_count = 0;
    m_sizeClass = 0;
}

// The item lists of a quad tree's nodes. A node keeps its items in one block of
// 2^k pointers, the smallest that holds them, taken from its tree's list store; the
// store carves blocks from a few large chunks and keeps returned blocks by size for
// reuse. The blocks in use thus follow from what the tree holds at the moment, not
// from where its items have been: once a room has held its busiest arrangement,
// filing and moving items allocate nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class AQuadTreeItem;

constexpr uint32_t kQuadTreeBlockClasses = 32;         // block sizes 2^0 .. 2^31 pointers
constexpr size_t kQuadTreeFirstChunkMin = 1024;        // pointers in the smallest first chunk
constexpr uint32_t kQuadTreeMaxChunks = 48;            // chunks at least double the store each time

// The blocks of one tree's node lists. Not thread-safe; lives as long as its tree
// (the nodes point at it) and cannot be copied or moved.
class AQuadTreeListStore {
public:
    AQuadTreeListStore() = default;
    AQuadTreeListStore(const AQuadTreeListStore&) = delete;
    AQuadTreeListStore& operator=(const AQuadTreeListStore&) = delete;

    // Frees every chunk (the blocks handed out become invalid) and sets the size of
    // the next first chunk, in pointers (at least kQuadTreeFirstChunkMin). Nothing is
    // allocated before the first block is asked for.
    void reset(size_t firstChunkPointers);
    // A block of 2^sizeClass pointers: a returned one of that size when there is one,
    // else carved from the newest chunk, else from a new chunk at least as large as
    // all earlier ones together. Null, with an error-log line, when memory runs out.
    AQuadTreeItem** take(uint32_t sizeClass);
    // Returns a block taken with the same size class.
    void give(AQuadTreeItem** block, uint32_t sizeClass);

    uint32_t getChunkCount() const { return m_chunkCount; }
    size_t getReservedPointers() const { return m_reserved; } // in all chunks

private:
    void spillRemainder(); // the newest chunk's uncarved tail becomes returned blocks

    std::unique_ptr<AQuadTreeItem*[]> m_chunks[kQuadTreeMaxChunks];
    uint32_t m_chunkCount = 0;
    size_t m_reserved = 0;
    size_t m_firstChunk = kQuadTreeFirstChunkMin;
    AQuadTreeItem** m_next = nullptr; // the newest chunk's first uncarved pointer
    size_t m_left = 0;                // uncarved pointers after m_next
    // Returned blocks by size class, each linked through its first pointer.
    AQuadTreeItem** m_returned[kQuadTreeBlockClasses] = {};
};

// One node of a quad tree: the items filed there, in no stable order. New items are
// appended; a removed item's place is taken by the last one.
struct AQuadTreeNode {
    AQuadTreeItem* const* begin() const { return m_items; }
    AQuadTreeItem* const* end() const { return m_items + m_count; }
    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    AQuadTreeItem* operator[](size_t i) const { return m_items[i]; }
    AQuadTreeItem* back() const { return m_items[m_count - 1]; }

    // Appends the item; false when no block could be had (the item is then not in
    // the node).
    bool append(AQuadTreeItem* item);
    // Takes the item out (the last entry moves into its place) and moves the rest
    // into the smallest block that holds them; false when it was not there.
    bool remove(AQuadTreeItem* item);
    // Empties the node without returning its block: for a store about to be reset.
    void forget();

    AQuadTreeListStore* m_store = nullptr; // set by the tree before anything is filed
    AQuadTreeItem** m_items = nullptr;     // block of 2^m_sizeClass pointers, or null when empty
    uint32_t m_count = 0;
    uint32_t m_sizeClass = 0;
};

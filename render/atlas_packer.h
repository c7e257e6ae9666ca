// Packing the images of one image layer into one atlas picture: a binary tree of
// free rectangles, filled largest image first, with one pixel of padding right of and
// below every image; the atlas starts near the square that holds the total area and
// grows by doubling one side at a time, alternating. CPU only; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class XKImage;

constexpr int32_t kAtlasMinSide = 32;      // pixels; the smallest atlas side
constexpr int32_t kAtlasPadding = 1;       // pixels right of and below every image
constexpr int32_t kAtlasRectLimit = 16384; // pixels; largest power-of-two side that 16-bit rectangles hold

// A node of the packing tree: a leaf is free or taken; a split node has two children.
struct XKAtlasNode {
    int32_t first = -1;  // index of the first child in the tree's node list, -1 for a leaf
    int32_t second = -1;
    int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0; // right and bottom exclusive
    int32_t used = -1;   // -1 free, 1 taken
};

// One image to place, and where it went.
struct XKAtlasPlacement {
    XKImage* image = nullptr;
    uint32_t area = 0; // width x height of the image, pixels
    int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0; // the image's rectangle (padding excluded)
    bool placed = false;
    bool refused = false; // larger than any atlas allowed: never placed
};

// The packing tree over one atlas rectangle. Nodes live in one list, so resetting the
// tree frees nothing per node and a repack allocates only when it outgrows the last.
class XKAtlasTree {
public:
    // One free root covering (0, 0, width, height).
    void reset(int32_t width, int32_t height);
    // Finds room for w x h pixels (padding included) depth-first, first child first;
    // splits a larger leaf along its longer leftover side (on a tie: a top band).
    // Returns the taken node's index, or -1.
    int32_t insert(int32_t w, int32_t h);
    const XKAtlasNode& node(int32_t index) const { return m_nodes[static_cast<size_t>(index)]; }
    size_t nodeCount() const { return m_nodes.size(); }

private:
    std::vector<XKAtlasNode> m_nodes;
    std::vector<int32_t> m_stack; // depth-first work list, kept between inserts
};

// Packs the placements (sorted by area, largest first, once) into an atlas whose
// sides never exceed maxSide (a power of two, at most kAtlasRectLimit). An image that
// no atlas of that size could hold is refused at once; when the images together
// outgrow the largest atlas, growth stops there and those that do not fit are
// refused. Each refusal is one error line naming the image and `layerName`; refused
// images keep placed = false. Returns the atlas size.
struct XKAtlasSize {
    int32_t width = 0;
    int32_t height = 0;
};
XKAtlasSize packAtlas(std::vector<XKAtlasPlacement>& placements, XKAtlasTree& tree, int32_t maxSide,
                      const std::string& layerName);

// The starting side for a total image area: the smallest power of two at least
// floor(sqrt(area)) (1 for areas 1 to 3, 0 for none).
int32_t atlasStartSide(uint64_t totalArea);

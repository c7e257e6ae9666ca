// Atlas packing (see atlas_packer.h).
#include "render/atlas_packer.h"

#include "core/log.h"
#include "render/image.h"

#include <algorithm>
#include <cmath>

void XKAtlasTree::reset(int32_t width, int32_t height)
{
    // Indices returned by earlier insert calls mean nothing after a reset.
    m_nodes.clear();
    XKAtlasNode root;
    root.x1 = static_cast<int16_t>(width);
    root.y1 = static_cast<int16_t>(height);
    m_nodes.push_back(root);
}

int32_t XKAtlasTree::insert(int32_t w, int32_t h)
{
    // Depth-first search with an explicit stack; a node's first child is searched before its
    // second.
    m_stack.clear();
    m_stack.push_back(0);
    while (!m_stack.empty()) {
        const int32_t index = m_stack.back();
        m_stack.pop_back();
        // The node is copied because push_back further down can reallocate m_nodes and invalidate
        // a reference.
        XKAtlasNode node = m_nodes[static_cast<size_t>(index)];
        // A node that has been split keeps none of its space itself; only its children can take a
        // request.
        if (node.first >= 0) {
            m_stack.push_back(node.second); // tried when the first child fails
            m_stack.push_back(node.first);
            continue;
        }
        const int32_t width = node.x1 - node.x0;
        const int32_t height = node.y1 - node.y0;
        if (node.used == 1 || width < w || height < h)
            continue;
        // An exact fit marks the leaf used, and its index is the result.
        if (width == w && height == h) {
            m_nodes[static_cast<size_t>(index)].used = 1;
            return index;
        }
        // Split along the longer leftover side, then continue with the first child.
        XKAtlasNode first;
        XKAtlasNode second;
        // Example: a 64x64 leaf and a 16x8 request give dw 48 and dh 56, so it splits into 64x8
        // and 64x56; the 64x8 child then splits into 16x8 (exact fit) and 48x8.
        const int32_t dw = width - w;
        const int32_t dh = height - h;
        if (dw > dh) {
            first.x0 = node.x0; first.y0 = node.y0; first.x1 = static_cast<int16_t>(node.x0 + w); first.y1 = node.y1;
            second.x0 = static_cast<int16_t>(node.x0 + w); second.y0 = node.y0; second.x1 = node.x1; second.y1 = node.y1;
        } else {
            first.x0 = node.x0; first.y0 = node.y0; first.x1 = node.x1; first.y1 = static_cast<int16_t>(node.y0 + h);
            second.x0 = node.x0; second.y0 = static_cast<int16_t>(node.y0 + h); second.x1 = node.x1; second.y1 = node.y1;
        }
        const int32_t firstIndex = static_cast<int32_t>(m_nodes.size());
        m_nodes.push_back(first);
        m_nodes.push_back(second);
        m_nodes[static_cast<size_t>(index)].first = firstIndex;
        m_nodes[static_cast<size_t>(index)].second = firstIndex + 1;
        // The first child always spans at least w by h (one side exact, the other unchanged), so
        // the search cannot fail from here and pending siblings can be dropped.
        m_stack.clear(); // the rest of the search lies beyond this leaf: start over at its first child
        m_stack.push_back(firstIndex);
    }
    // -1 when no free leaf is large enough.
    return -1;
}

int32_t atlasStartSide(uint64_t totalArea)
{
    // Zero area gives 0, which packAtlas raises to kAtlasMinSide.
    if (totalArea == 0)
        return 0;
    // The smallest power of two not below floor(sqrt(area)): area 5000 gives root 70, and the
    // doubling 1, 2, …, 64, 128 stops at 128.
    const uint64_t root = static_cast<uint64_t>(std::sqrt(static_cast<double>(totalArea)));
    uint64_t side = 1;
    while (side < root)
        side *= 2;
    // Capping at 2^30 keeps the side in an int32_t.
    return static_cast<int32_t>(std::min<uint64_t>(side, uint64_t(1) << 30));
}

namespace {

// Takes room for the placement's padded image in the tree and marks it placed there;
// false, with the placement left as it was, when there is no room.
bool placeInTree(XKAtlasPlacement& placement, XKAtlasTree& tree)
{
    // Each image reserves kAtlasPadding extra pixels to its right and below.
    const int32_t node =
        tree.insert(placement.image->m_width + kAtlasPadding, placement.image->m_height + kAtlasPadding);
    if (node < 0)
        return false;
    const XKAtlasNode& taken = tree.node(node);
    placement.x0 = taken.x0;
    placement.y0 = taken.y0;
    // The stored rectangle leaves the padding out.
    placement.x1 = static_cast<int16_t>(taken.x1 - kAtlasPadding);
    placement.y1 = static_cast<int16_t>(taken.y1 - kAtlasPadding);
    placement.placed = true;
    return true;
}

// Tries every placement at this size; false at the first that does not fit.
bool tryPack(std::vector<XKAtlasPlacement>& placements, XKAtlasTree& tree, int32_t width, int32_t height)
{
    // Each attempt rebuilds the tree from an empty root and clears every placed flag.
    tree.reset(width, height);
    for (XKAtlasPlacement& placement : placements) {
        placement.placed = false;
        if (placement.image == nullptr || placement.refused)
            continue;
        if (!placeInTree(placement, tree))
            return false;
    }
    return true;
}

} // namespace

XKAtlasSize packAtlas(std::vector<XKAtlasPlacement>& placements, XKAtlasTree& tree, int32_t maxSide,
                      const std::string& layerName)
{
    // Refusals are worked out again on every call.
    maxSide = std::clamp(maxSide, kAtlasMinSide, kAtlasRectLimit);
    uint64_t sum = 0;
    for (XKAtlasPlacement& placement : placements) {
        placement.refused = false;
        const XKImage* image = placement.image;
        if (image != nullptr &&
            (image->m_width + kAtlasPadding > maxSide || image->m_height + kAtlasPadding > maxSide)) {
            placement.refused = true;
            logError("Image %s (%d x %d) is larger than the largest atlas (%d x %d) of layer %s; not drawn.\n",
                     image->m_name.c_str(), image->m_width, image->m_height, maxSide, maxSide, layerName.c_str());
            continue;
        }
        // Uses the caller's placement.area as given; it is not recomputed from the image.
        sum += placement.area;
    }
    const int32_t side = atlasStartSide(sum);
    int32_t width = side;
    // The height halves when half a square still covers the area: sum 5000 with side 128 has
    // 64*128 = 8192 > 5000, so the start is 128x64.
    int32_t height = static_cast<uint64_t>(side / 2) * static_cast<uint64_t>(side) > sum ? side / 2 : side;
    width = std::clamp(width, kAtlasMinSide, maxSide);
    height = std::clamp(height, kAtlasMinSide, maxSide);

    // Largest area first; stable, so equal areas keep the caller's order.
    std::stable_sort(placements.begin(), placements.end(),
                     [](const XKAtlasPlacement& a, const XKAtlasPlacement& b) { return a.area > b.area; });

    // A wide start grows height first: 128x64 becomes 128x128, then 256x128.
    bool growWidth = height >= width;
    while (!tryPack(placements, tree, width, height)) {
        // Double the side whose turn it is; when it is at the limit, the other one.
        const bool canWidth = width * 2 <= maxSide;
        const bool canHeight = height * 2 <= maxSide;
        // With both sides at maxSide the loop stops, keeping the last failing size.
        if (!canWidth && !canHeight)
            break;
        if ((growWidth && canWidth) || !canHeight)
            width *= 2;
        else
            height *= 2;
        growWidth = !growWidth;
    }

    // At the largest size: place what fits, refuse the rest one by one.
    bool refusedAny = false;
    // True only when the last attempt stopped partway, leaving a placeable image unplaced.
    for (const XKAtlasPlacement& placement : placements)
        refusedAny = refusedAny || (placement.image != nullptr && !placement.refused && !placement.placed);
    if (refusedAny) {
        // This pass goes on past a failure, so smaller images that follow can still take the
        // remaining space.
        tree.reset(width, height);
        for (XKAtlasPlacement& placement : placements) {
            placement.placed = false;
            if (placement.image == nullptr || placement.refused)
                continue;
            if (!placeInTree(placement, tree)) {
                // The refusal stays on the placement and is logged once per image.
                placement.refused = true;
                logError("Image %s (%d x %d) does not fit into the %d x %d atlas of layer %s; not drawn.\n",
                         placement.image->m_name.c_str(), placement.image->m_width, placement.image->m_height,
                         width, height, layerName.c_str());
            }
        }
    }
    // The size of the last attempt, even when some images were refused.
    return XKAtlasSize{width, height};
}

// An image set: a folder of still images loaded into one image layer together, for
// things that pick one image among several (ground brushes, menu pictures, map
// symbols). The resource manager caches sets by folder name; this class builds a set
// from the decoded folder and its ".amf" keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/animation_metadata.h"
#include "render/image_list.h"

class XKImageSet : public XKImageList {
public:
    XKImageSet() = default;
    ~XKImageSet() override = default;

    // Builds a set from a decoded folder: its pairs, then its images in name order.
    // Count 0, no name, not in any layer (the caller adds getLayerIndex()'s layer,
    // names and caches it). Never null; a folder without images is an empty set.
    static XKImageSet* createFromImages(std::vector<XKImage*> images, const XKKeyValuePairList& pairs,
                                        const XKLayerLookup& findLayer);

    // "image_layer", "anchor_pos_x", "anchor_pos_y", "anchor_center"; later pairs win.
    void parseKeys(const XKKeyValuePairList& pairs, const XKLayerLookup& findLayer);
    // For each image in order: its anchor (the centre of its source size with
    // anchor_center, else the set's anchor) and an entry for it (retained).
    void addImages(const std::vector<XKImage*>& images);

    int32_t getLayerIndex() const { return m_layerIndex; }

private:
    int32_t m_layerIndex = 0; // 0: no layer, also when the metadata names none
};

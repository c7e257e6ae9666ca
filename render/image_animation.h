// An image animation: the PNG frames of one folder, in file-name order, with the
// settings of the folder's ".amf" file (image layer, anchor, depth, scale). The
// resource manager decodes the folder and caches the result; this class builds the
// animation from the decoded images and applies the settings to its frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/animation_base.h"

class XKImage;

class XKImageAnimation : public XKFramedAnimation {
public:
    XKImageAnimation() = default;
    // Releases every frame image (the entries do); the images themselves are
    // deleted by whoever removes the animation from the caches.
    ~XKImageAnimation() override;

    // Builds an animation from a decoded folder: applies `defaults` (when given) and
    // then the folder's own pairs, so the folder's keys win; warns when no image
    // layer is set; sorts the images by name and makes them the frames. The images
    // are retained by the frames; the result has count 0 and is not in any layer
    // (the caller adds getLayerIndex()'s layer). Never null.
    static XKImageAnimation* createFromImages(std::vector<XKImage*> images,
                                              const XKKeyValuePairList* defaults,
                                              const XKKeyValuePairList& pairs,
                                              const XKLayerLookup& findLayer);

    // All image-animation keys: the timing keys, "image_layer", "anchor_pos_x",
    // "anchor_pos_y", "anchor_pos_y2", "offset_z", "scale2d", "allow_bend", "z_list".
    void parseKeys(const XKKeyValuePairList& pairs, const XKLayerLookup& findLayer) override;
    // Gives every frame image the anchor (and the offsets that follow from it), and
    // every frame the scale and depth offset; a depth list of the wrong length is
    // reported and no longer used.
    void check() override;

    // The entries become the frames, in order; then check() runs.
    void setFrames(std::vector<XKImageEntry> frames);
    // Appends every frame's image, in frame order (not retained).
    void collectImages(std::vector<XKImage*>& out) const;

    int32_t getLayerIndex() const { return m_layerIndex; }
    int32_t getAnimationId() const { return m_animationId; }
    void setAnimationId(int32_t id) { m_animationId = id; }
    float getAnchorX() const { return m_anchorX; }
    float getAnchorY() const { return m_anchorY; }
    float getAnchorY2() const { return m_anchorY2; }
    float getDepthOffset() const { return m_depthOffset; }
    float getFrameScale() const { return m_frameScale; }
    bool getAllowBend() const { return m_allowBend; }
    bool hasDepthList() const { return m_hasDepthList; }
    const std::vector<float>& getDepthList() const { return m_depthList; }

private:
    int32_t m_layerIndex = 0;   // 0: no layer
    int32_t m_animationId = -1; // given by the manager when it caches the animation
    float m_anchorX = 0.0f;     // pivot in source-picture pixels
    float m_anchorY = 0.0f;
    float m_depthOffset = 0.0f; // "offset_z"
    float m_frameScale = 1.0f;  // "scale2d"
    float m_anchorY2 = 0.0f;    // second pivot row, read by bent body drawing
    bool m_allowBend = true;
    bool m_hasDepthList = false;
    std::vector<float> m_depthList; // "z_list": one depth offset per frame
};

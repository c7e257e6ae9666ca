// A static group: the look of a still piece of scenery (plant, fern, rock), a few
// images drawn one over the other at one position, each with its own depth offset,
// angle and scale. The resource manager loads a folder once into a template; every
// request gets a fresh instance copied from it, which its owner varies with the
// random generator it passes in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ref_counted.h"
#include "render/animation_metadata.h"
#include "render/image_entry.h"

#include <glm/vec2.hpp>

class XKImage;
class XKRandom;

class XKStaticGroup : public XKRefCounted {
public:
    XKStaticGroup() = default;
    // Releases every entry's image (the entries do). An instance's hold on its
    // template is given back by releaseInstance, not here.
    ~XKStaticGroup() override;

    XKStaticGroup(const XKStaticGroup&) = delete;
    XKStaticGroup& operator=(const XKStaticGroup&) = delete;

    // Builds a template from a decoded folder: its ".amf" pairs (a folder without
    // any logs "No .amf file found for static group: <name>." and gives null) and
    // its images in name order. Count 0, group id unset, not in any layer (the
    // caller adds getLayerIndex()'s layer and caches it). The images are retained
    // by the entries; on null nothing has retained them.
    static XKStaticGroup* createTemplate(const std::string& name, std::vector<XKImage*> images,
                                         const XKKeyValuePairList& pairs, const XKLayerLookup& findLayer);
    // A new instance of a template: same images (retained) and depth offsets, angle
    // 0 and scale 1 whatever the template's entries hold; retains the template; the
    // instance is returned retained (count 1) for the caller.
    static XKStaticGroup* createInstance(XKStaticGroup* templateGroup);
    // Gives an instance back: its template loses one count (it stays cached, also at
    // 0, until the purge) and the instance is deleted when no holder is left. A
    // template passed in by mistake is reported and only its count is given back.
    // Null is ignored.
    static void releaseInstance(XKStaticGroup* group);

    // "image_layer", "anchor_pos_x", "anchor_pos_y", "heights"; others are ignored.
    void parseKeys(const XKKeyValuePairList& pairs, const XKLayerLookup& findLayer);
    // For each image in order: anchor from the group, offsets from the anchor, an
    // entry with the depth offset heights[i] (0 past the heights list).
    void addImages(const std::vector<XKImage*>& images);
    // Appends an entry (image retained) whose depth offset is the heights value at
    // its position, angle 0, scale 1.
    void addImage(XKImage* image);
    // Appends every entry's image in order (not retained).
    void collectImages(std::vector<XKImage*>& out) const;
    // Removes the last entry (releasing its image); nothing when empty.
    void removeLastEntry();

    // The first entry's scale; an empty group logs and answers 1.
    float getScaleUniform() const;
    // The first entry's angle and scale; outputs unchanged for an empty group.
    void getAngleAndScale(float& angle, float& scale) const;
    // Every entry gets the angle and scale; depth offsets are multiplied by depthFactor.
    void setAngleAndScale(float angle, float scale, float depthFactor);
    // One draw per entry: its depth offset grows by a value in [-0.2, maximum).
    void randomizeOffsets(float maximum, XKRandom& random);
    // Two draws in all: one angle in [-pi/2, pi/2), then one scale in
    // [minScale, maxScale); every entry gets both.
    void randomizeAngleAndScale(float minScale, float maxScale, XKRandom& random);
    // Two draws per entry, in entry order: its angle, then its scale.
    void randomizeRanges(float minAngle, float maxAngle, float minScale, float maxScale, XKRandom& random);

    // Queues every entry with XKImage::draw at the position: the entry's angle, scale
    // times the entry's scale, depth plus scale times its depth offset, colour
    // colors[i] (white when colors is null).
    void draw(glm::vec2 position, float depth, float scale, const uint32_t* colors) const;
    // The same in white, for the shadow pass.
    void drawShadow(glm::vec2 position, float depth, float scale) const;

    const std::vector<XKImageEntry>& getEntries() const { return m_entries; }
    std::vector<XKImageEntry>& getEntries() { return m_entries; }
    float getAnchorX() const { return m_anchorX; }
    float getAnchorY() const { return m_anchorY; }
    const std::vector<float>& getHeights() const { return m_heights; }
    // The template an instance was copied from; null for a template.
    XKStaticGroup* getTemplate() const { return m_template; }
    int32_t getLayerIndex() const { return m_layerIndex; }
    int32_t getGroupId() const { return m_groupId; }
    void setGroupId(int32_t id) { m_groupId = id; }

private:
    std::vector<XKImageEntry> m_entries; // one per image, in image-name order
    float m_anchorX = 0.0f;              // pivot in source-picture pixels; 0 when unset
    float m_anchorY = 0.0f;
    std::vector<float> m_heights;        // depth offsets per entry from the metadata
    XKStaticGroup* m_template = nullptr; // retained by an instance
    int32_t m_layerIndex = 0;            // 0: no layer
    int32_t m_groupId = 0;               // given to the template by the manager
};

// An animation group: a folder of image-animation folders drawn together as the
// layers of one figure (an animal's body parts), sharing the group folder's ".amf"
// metadata as their defaults. The resource manager caches groups by folder name;
// this class reads a group folder and owns the animations in it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/animation_base.h"

#include <glm/vec2.hpp>

class XKImageAnimation;

// A group of animations that are drawn together; also the base of the shadow
// animation groups. The group owns its animations: they are not cached, have no
// animation id and are deleted with the group.
class XKAnimationGroupBase : public XKAnimationBase {
public:
    XKAnimationGroupBase() = default;
    ~XKAnimationGroupBase() override;

    // Deletes every animation of the group and empties the list.
    void deleteAnimations();

    const std::string& getName() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    int32_t getAnimationCount() const { return static_cast<int32_t>(m_animations.size()); }
    XKAnimationBase* getAnimation(int32_t index) const;
    // Appends an animation and takes ownership of it.
    void addAnimation(std::unique_ptr<XKAnimationBase> animation);

private:
    std::string m_name; // the folder name the group was asked for
    std::vector<std::unique_ptr<XKAnimationBase>> m_animations; // in sub-folder name order
};

class XKAnimationGroup : public XKAnimationGroupBase {
public:
    // Loads one sub-animation folder with the group's pairs as defaults; the
    // resource manager passes its (uncached) image-animation loader.
    using AnimationLoader =
        std::function<XKImageAnimation*(const std::string& folder, const XKKeyValuePairList* defaults)>;

    XKAnimationGroup() = default;
    ~XKAnimationGroup() override = default;

    // Reads the group folder `name` (data-relative): the first ".amf" in name order
    // gives the group's pairs, every sub-folder (a name without ".") in name order is
    // loaded as an animation; sub-folders that fail to load are skipped. Returns a
    // group with count 0 and its name set, or null when the folder cannot be listed.
    static XKAnimationGroup* loadFromFolder(const std::string& name, const AnimationLoader& loadAnimation,
                                            const XKLayerLookup& findLayer);

    // The timing keys, then "anchor_pos_x", "anchor_pos_y" and "anchor_pos_y2".
    void parseKeys(const XKKeyValuePairList& pairs, const XKLayerLookup& findLayer) override;

    // The animation at `index` as an image animation, or null.
    XKImageAnimation* getImageAnimation(int32_t index) const;

    // Queue frame `frame` of every animation, one quad each, in group order: angle
    // plus the entry's angle, scale times the entry's scale, depth plus scale times
    // the entry's depth offset, colour colors[i] (white when colors is null). An
    // animation with fewer frames than `frame` is skipped.
    void drawFrame(int32_t frame, glm::vec2 position, float angle, float scale, float depth,
                   const uint32_t* colors) const;
    // The same, mirrored left to right around each picture's anchor.
    void drawFrameMirrored(int32_t frame, glm::vec2 position, float angle, float scale, float depth,
                           const uint32_t* colors) const;
    // Bent body drawing: animations that allow bending lay their rows along the
    // lead-in, curve and tail of XKImage::drawBent; others are drawn upright at
    // `start` with `angle`. Animations without that frame are skipped; colour
    // colors[i], or white when colors is null.
    void drawFrameBent(int32_t frame, glm::vec2 start, glm::vec2 startDir, glm::vec2 end, glm::vec2 endDir,
                       glm::vec2 control, float bendStartRow, float bendEndRow, int32_t segmentCount,
                       float scale, float depth, float angle, const uint32_t* colors) const;

    float getAnchorX() const { return m_anchorX; }
    float getAnchorY() const { return m_anchorY; }
    float getAnchorY2() const { return m_anchorY2; }

private:
    // 0 until the metadata sets them, so a group without anchors reads a defined value.
    float m_anchorX = 0.0f;
    float m_anchorY = 0.0f;
    float m_anchorY2 = 0.0f;
};

// Reading animation-group folders and drawing a frame of every animation of a group
// (see animation_group.h).
#include "render/animation_group.h"

#include "core/file_system.h"
#include "core/paths.h"
#include "render/image.h"
#include "render/image_animation.h"

#include <algorithm>

namespace {

// An entry name without any "." is taken for a sub-folder.
bool isSubFolderName(const std::string& name)
{
    // Any name containing "." is treated as a file, so "body" counts as a sub-folder while
    // "group.amf" and ".hidden" do not.
    return name.find('.') == std::string::npos;
}

} // namespace

XKAnimationGroupBase::~XKAnimationGroupBase()
{
    deleteAnimations();
}

void XKAnimationGroupBase::deleteAnimations()
{
    // Each element is a unique_ptr, so clearing deletes every animation; pointers handed out by
    // getAnimation or getImageAnimation are dangling afterwards.
    m_animations.clear();
}

XKAnimationBase* XKAnimationGroupBase::getAnimation(int32_t index) const
{
    // Negative and past-the-end indices give null; the size_t cast happens only after negatives
    // are excluded.
    if (index < 0 || static_cast<size_t>(index) >= m_animations.size())
        return nullptr;
    // A non-owning pointer, valid until deleteAnimations runs or the group is destroyed.
    return m_animations[static_cast<size_t>(index)].get();
}

void XKAnimationGroupBase::addAnimation(std::unique_ptr<XKAnimationBase> animation)
{
    m_animations.push_back(std::move(animation));
}

XKAnimationGroup* XKAnimationGroup::loadFromFolder(const std::string& name, const AnimationLoader& loadAnimation,
                                                   const XKLayerLookup& findLayer)
{
    const std::string folder = makeDataPath(name);
    std::vector<std::string> entries;
    // Returning before the group is allocated means a folder that cannot be listed allocates
    // nothing.
    if (!listDirectory(folder, entries))
        return nullptr;
    // Sorting makes both the chosen ".amf" file and the animation order independent of the order
    // the directory listing returns.
    std::sort(entries.begin(), entries.end());

    // The caller owns the returned group.
    auto* group = new XKAnimationGroup();
    XKKeyValuePairList pairs;
    // Any entry whose name contains ".amf" matches; only the first in sorted order is read, and
    // other ".amf" entries are ignored.
    const auto metadata = std::find_if(entries.begin(), entries.end(), [](const std::string& entry) {
        return entry.find(".amf") != std::string::npos;
    });
    if (metadata != entries.end())
        amf::readFile(folder + "/" + *metadata, pairs);

    for (const std::string& entry : entries) {
        // Without a loader every sub-folder is skipped, and an empty group with its name is still
        // returned.
        if (!isSubFolderName(entry) || !loadAnimation)
            continue;
        // The loader gets the data-relative path (name/entry), not the full folder path, plus the
        // group's pairs as defaults.
        XKImageAnimation* animation = loadAnimation(name + "/" + entry, &pairs);
        if (animation == nullptr)
            continue;
        // The group plays as long as the first of its animations that has frames.
        if (group->getFrameCount() == 0 && animation->getFrameCount() != 0)
            group->setFrameCount(animation->getFrameCount());
        group->addAnimation(std::unique_ptr<XKAnimationBase>(animation));
    }
    // Runs after the loop, so the group's own keys are read once all animations are added.
    group->parseKeys(pairs, findLayer);
    group->setName(name);
    return group;
}

void XKAnimationGroup::parseKeys(const XKKeyValuePairList& pairs, const XKLayerLookup& /*findLayer*/)
{
    // Anchor keys are read in file order, so a later duplicate overwrites an earlier one; a
    // malformed value keeps the previous one.
    parseTimingKeys(pairs);
    for (const XKKeyValuePair& pair : pairs) {
        const std::string& key = pair.key();
        if (key == amf::kAnchorX)
            amf::readFloat(pair, m_anchorX);
        else if (key == amf::kAnchorY)
            amf::readFloat(pair, m_anchorY);
        else if (key == amf::kAnchorY2)
            amf::readFloat(pair, m_anchorY2);
    }
}

XKImageAnimation* XKAnimationGroup::getImageAnimation(int32_t index) const
{
    // Null both for an index out of range (getAnimation gives null) and for an animation that is
    // not an image animation.
    return dynamic_cast<XKImageAnimation*>(getAnimation(index));
}

void XKAnimationGroup::drawFrame(int32_t frame, glm::vec2 position, float angle, float scale, float depth,
                                 const uint32_t* colors) const
{
    // When colors is not null it needs at least getAnimationCount entries, indexed by each
    // animation's position in the group.
    for (int32_t i = 0; i < getAnimationCount(); ++i) {
        const XKImageAnimation* animation = getImageAnimation(i);
        const XKImageEntry* entry = animation != nullptr ? animation->getFrame(frame) : nullptr;
        // Skips animations without this frame and entries whose image is not loaded, so the other
        // layers still draw.
        if (entry == nullptr || entry->getImage() == nullptr)
            continue;
        // The entry's depth offset is scaled too: with scale 2 and depthOffset 0.1 the quad sits
        // at depth + 0.2.
        entry->getImage()->draw(position, angle + entry->angle, scale * entry->scale,
                                depth + scale * entry->depthOffset, colors != nullptr ? colors[i] : kColorWhite.packed());
    }
}

void XKAnimationGroup::drawFrameMirrored(int32_t frame, glm::vec2 position, float angle, float scale,
                                         float depth, const uint32_t* colors) const
{
    for (int32_t i = 0; i < getAnimationCount(); ++i) {
        const XKImageAnimation* animation = getImageAnimation(i);
        const XKImageEntry* entry = animation != nullptr ? animation->getFrame(frame) : nullptr;
        if (entry == nullptr || entry->getImage() == nullptr)
            continue;
        entry->getImage()->drawMirrored(position, angle + entry->angle, scale * entry->scale,
                                        depth + scale * entry->depthOffset,
                                        colors != nullptr ? colors[i] : kColorWhite.packed());
    }
}

void XKAnimationGroup::drawFrameBent(int32_t frame, glm::vec2 start, glm::vec2 startDir, glm::vec2 end,
                                     glm::vec2 endDir, glm::vec2 control, float bendStartRow, float bendEndRow,
                                     int32_t segmentCount, float scale, float depth, float angle,
                                     const uint32_t* colors) const
{
    for (int32_t i = 0; i < getAnimationCount(); ++i) {
        const XKImageAnimation* animation = getImageAnimation(i);
        const XKImageEntry* entry = animation != nullptr ? animation->getFrame(frame) : nullptr;
        if (entry == nullptr || entry->getImage() == nullptr)
            continue;
        const uint32_t color = colors != nullptr ? colors[i] : kColorWhite.packed();
        const float entryScale = scale * entry->scale;
        const float entryDepth = depth + scale * entry->depthOffset;
        // Only the bending path uses the control point, rows and segment count; the other path
        // uses just start, angle, scale and depth.
        if (animation->getAllowBend())
            entry->getImage()->drawBent(start, startDir, end, endDir, control, bendStartRow, bendEndRow,
                                        segmentCount, entryScale, entryDepth, color);
        else
            entry->getImage()->draw(start, angle + entry->angle, entryScale, entryDepth, color);
    }
}

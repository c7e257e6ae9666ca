// ShadowedAnimation: an animation group and the shadow group made for it (the folder
// name followed by "shadow"), loaded and given back together. The avatar and the
// animals draw their figures from such pairs; the frames of the two match by index.
#pragma once

#include <string>

class XKAnimationGroup;
class XKShadowAnimationGroup;

// Each group is retained from its cache; either may be null when its folder is
// missing (or, for the shadow, when it was not asked for).
struct ShadowedAnimation {
    XKAnimationGroup* group = nullptr;
    XKShadowAnimationGroup* shadow = nullptr;

    // Gets the group of the folder and, with withShadow, the shadow group of the
    // folder name followed by "shadow". Nothing without the resource manager (or
    // the shadow manager).
    void load(const std::string& folder, bool withShadow = true);
    // Gives both back to their caches and clears both pointers.
    void release();
    // The folder the group was loaded from; empty without a group.
    const std::string& getName() const;
};

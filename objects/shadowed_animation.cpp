// Animation groups with their shadow groups (see shadowed_animation.h).
#include "objects/shadowed_animation.h"

#include "render/animation_group.h"
#include "render/mesh_animation.h"
#include "render/resource_mgr.h"
#include "render/shadow_mgr.h"

// Without a resource manager the group keeps its previous value, which is null for a fresh pair.
void ShadowedAnimation::load(const std::string& folder, bool withShadow)
{
    if (XKResourceMgr* resources = XKResourceMgr::instance())
        group = resources->getAnimationGroup(folder);
    if (withShadow) {
        // The shadow folder is the folder name with "shadow" appended, so "deer" gives
        // "deershadow".
        if (XKShadowMgr* shadows = XKShadowMgr::instance())
            shadow = shadows->getShadowAnimationGroup(folder + "shadow");
    }
}

void ShadowedAnimation::release()
{
    if (group != nullptr)
        group->release();
    if (shadow != nullptr) {
        if (XKShadowMgr* shadows = XKShadowMgr::instance())
            shadows->release(shadow);
    }
    // Both pointers are cleared even when there is no shadow manager to give the shadow back to.
    group = nullptr;
    shadow = nullptr;
}

const std::string& ShadowedAnimation::getName() const
{
    // A function-local static, so the returned reference stays valid when there is no group.
    static const std::string kNoName;
    return group != nullptr ? group->getName() : kNoName;
}

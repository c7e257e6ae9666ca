// The game's services over the data set for tests that build the data set's rooms
// with their turtles as the loader does, and the helpers they share: finding the
// room's turtle and leaving the program's one turtle attack free between cases.
#pragma once

#include "core/service.h"
#include "creatures/turtle.h"
#include "objects/action_cmd_registry.h"
#include "objects/object_desc_manager.h"
#include "objects/quiet_scene_effects.h"
#include "objects/scene_effects_host.h"
#include "patterns/pattern_mgr.h"
#include "platform/input_state.h"
#include "render/resource_mgr.h"
#include "render/shadow_mgr.h"
#include "segment/object_pool_cache.h"
#include "segment/world_segment.h"
#include "support/image_folder_fixtures.h"

#include <memory>

namespace turtletest {

struct Services {
    Services()
    {
        fixtures::defineEngineLayers(*resources);
        patterns->loadAll();
        ASceneEffectsHost::install(std::make_unique<QuietSceneEffects>());
    }
    ~Services() { ASceneEffectsHost::destroy(); }
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    XKServiceScope<XKInputState> input;
    XKServiceScope<XKResourceMgr> resources;
    XKServiceScope<XKShadowMgr> shadows;
    XKServiceScope<AObjectDescManager> descriptors;
    XKServiceScope<AObjectPoolCache> pools;
    XKServiceScope<APatternMgr> patterns;
    XKServiceScope<AActionCmdRegistry> actions;
};

inline ATurtle* findTurtle(const AWorldSegment& segment)
{
    for (const AGameObjectList* list : {&segment.getStaticObjects(), &segment.getDynamicObjects()}) {
        for (AGameObject* object : list->objects()) {
            if (auto* turtle = dynamic_cast<ATurtle*>(object))
                return turtle;
        }
    }
    return nullptr;
}

// Every case leaves the program's one turtle attack free for the next.
struct FreeAttack {
    FreeAttack() { TurtleAttack::release(); }
    ~FreeAttack() { TurtleAttack::release(); }
};

} // namespace turtletest

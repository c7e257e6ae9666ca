// The services a benchmark that builds or runs rooms sets up as the game does: the
// resource manager with the engine's six image layers (defined before anything loads
// an image: an image set whose layer is not defined is refused with an error line),
// the object descriptors, the object-pool cache (without it no cell is filled and the
// rooms stay bare) and the pattern sets (without them no figure finds its layout).
#pragma once

#include "core/service.h"
#include "objects/object_desc_manager.h"
#include "patterns/pattern_mgr.h"
#include "render/resource_mgr.h"
#include "segment/object_pool_cache.h"

#include <cstdint>

namespace benchservices {

// The engine's image layers, numbered as it defines them, with its vertex capacities
// (2 MiB and 1 MiB of 20-byte vertices for the large layers).
struct GameLayer {
    const char* name;
    int32_t index;
    int32_t vertices;
};
constexpr GameLayer kGameLayers[] = {{"main_char", kLayerMainChar, 104857}, {"static", kLayerStatic, 104857},
    {"ground", kLayerGround, 104857}, {"water", kLayerWater, 52428}, {"map", kLayerMap, 8192},
    {"gui", kLayerGui, 1024}};

// A resource manager with the game's image layers defined as it is made.
class LayeredResources {
public:
    LayeredResources()
    {
        for (const GameLayer& layer : kGameLayers) {
            if (m_scope->findLayerIndex(layer.name) != layer.index)
                m_scope->defineLayer(layer.name, layer.index);
        }
    }
    XKResourceMgr* operator->() const { return &*m_scope; }
    XKResourceMgr& operator*() const { return *m_scope; }

private:
    XKServiceScope<XKResourceMgr> m_scope;
};

// Everything a room of the data set is built with.
struct RoomServices {
    RoomServices() { patterns->loadAll(); }

    LayeredResources resources;
    XKServiceScope<AObjectDescManager> descriptors;
    XKServiceScope<AObjectPoolCache> pools;
    XKServiceScope<APatternMgr> patterns;
};

} // namespace benchservices

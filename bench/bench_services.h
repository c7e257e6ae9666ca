// The services a benchmark that builds or runs rooms sets up as the game does: the
// noise tables, the resource manager with the engine's six image layers (defined
// before anything loads an image: an image set whose layer is not defined is refused
// with an error line), the object descriptors, the object-pool cache (without it no
// cell is filled and the rooms stay bare) and the pattern sets (without them no
// figure finds its layout).
// Also the busiest room of the data set under the game's camera, whose frame the
// room-frame and sprite-pass benchmarks draw.
#pragma once

#include "core/noise.h"
#include "core/service.h"
#include "objects/object_desc_manager.h"
#include "patterns/pattern_mgr.h"
#include "render/camera.h"
#include "render/image_layer.h"
#include "render/resource_mgr.h"
#include "render/sprite_batch.h"
#include "render/vertex_buffer.h"
#include "segment/object_pool_cache.h"
#include "segment/world_segment.h"
#include "tests/support/data_set_files.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// Everything a room of the data set is built with. The noise tables are filled as
// the engine's start-up fills them: until then every noise sample is 0, and the
// ground bands and the placement that follows them are not the game's.
struct RoomServices {
    RoomServices()
    {
        initNoiseTables();
        patterns->loadAll();
    }

    LayeredResources resources;
    XKServiceScope<AObjectDescManager> descriptors;
    XKServiceScope<AObjectPoolCache> pools;
    XKServiceScope<APatternMgr> patterns;
};

} // namespace benchservices

namespace benchservices {

constexpr int32_t kBusiestRoomSeed = 20261214;

// The level file of the room with the most static and dynamic objects when every
// room of the data set is built with kBusiestRoomSeed (the first of equals in path
// order); empty when none builds. Found once per run, with the caller's services.
inline const std::string& busiestRoomFile()
{
    static const std::string file = [] {
        std::string best;
        size_t bestCount = 0;
        for (const std::string& candidate : fixtures::dataSetLevelFiles()) {
            const std::unique_ptr<AWorldSegment> segment(
                createWorldSegment("bench", candidate, kBusiestRoomSeed, 0, false, 0, nullptr));
            if (segment == nullptr)
                continue;
            const size_t count = segment->getStaticObjects().size() + segment->getDynamicObjects().size();
            if (best.empty() || count > bestCount) {
                best = candidate;
                bestCount = count;
            }
        }
        return best;
    }();
    return file;
}

// The busiest room, built while it lives, seen through the game's camera: 2600
// units above the room's centre, 30 degrees of view at 16:10, about 1700 x 1050
// units of ground. The image layers' vertex buffers get the game's capacities (CPU
// arrays, no program: their draws send nothing to GL). Needs the RoomServices.
class BusiestRoomView {
public:
    explicit BusiestRoomView(XKResourceMgr& resources) : m_resources(resources)
    {
        XKSpriteBatch& batch = resources.getSpriteBatch();
        if (batch.getCapacity() == 0)
            batch.init();
        for (const GameLayer& layer : kGameLayers) {
            if (XKImageLayer* defined = resources.getLayer(layer.index))
                defined->getVertexBuffer()->resize(layer.vertices);
        }
        if (busiestRoomFile().empty())
            return;
        m_segment.reset(createWorldSegment("bench", busiestRoomFile(), kBusiestRoomSeed, 0, false, 0, nullptr));
        if (m_segment != nullptr) {
            m_segment->getGroundGridsInRect(
                ABox{m_view.x - 150.0f, m_view.y - 150.0f, m_view.z + 150.0f, m_view.w + 150.0f}, m_grids);
        }
    }

    AWorldSegment* segment() const { return m_segment.get(); }
    XKSpriteBatch& batch() const { return m_resources.getSpriteBatch(); }

    // One frame's CPU side up to the flush: the room's update, the visible objects,
    // and the sprite batch cleared and filled with the ground decals and their draws.
    void updateAndFill(float step)
    {
        m_segment->update(step);
        m_segment->prepareRender(m_view, m_view, m_eye, nullptr);
        XKSpriteBatch& sprites = batch();
        sprites.clear();
        for (const AGroundGrid* grid : m_grids)
            grid->drawDecals(m_segment->m_viewFootprint, {0.0f, 0.0f});
        for (AQuadTreeItem* item : m_segment->m_renderList)
            item->draw();
    }

private:
    const XKCameraEyeTerms m_eye{{0.0f, -200.0f, 2600.0f}, 0.2679f * 1.6f, 0.2679f};
    const glm::vec4 m_view{-850.0f, -525.0f, 850.0f, 525.0f};

    XKResourceMgr& m_resources;
    std::unique_ptr<AWorldSegment> m_segment;
    std::vector<AGroundGrid*> m_grids;
};

} // namespace benchservices

// Rooms of the data set for the pattern tests: the game's services over the data
// set, a room built from its level file, the scene's objects of a class, the round
// trip of a scene through its cache, and a flat scene with a figure of its own.
#pragma once

#include "core/key_value_map.h"
#include "core/service.h"
#include "objects/action_cmd_registry.h"
#include "objects/object_desc_manager.h"
#include "patterns/pattern_mgr.h"
#include "render/resource_mgr.h"
#include "segment/object_pool_cache.h"
#include "segment/support/segment_ground.h"
#include "segment/world_segment.h"
#include "streaming/scene_cache.h"
#include "support/image_folder_fixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace patternrooms {

constexpr float kStep = 1.0f / 60.0f;

// The game's services over the data set, with the pattern folders and pool read.
struct GameServices {
    GameServices()
    {
        fixtures::defineEngineLayers(*resources);
        patterns->loadAll();
    }
    XKServiceScope<XKResourceMgr> resources;
    XKServiceScope<AObjectDescManager> descriptors;
    XKServiceScope<AObjectPoolCache> pools;
    XKServiceScope<APatternMgr> patterns;
    XKServiceScope<AActionCmdRegistry> actions;
};

inline std::unique_ptr<AWorldSegment> buildRoom(const std::string& file, int32_t seed)
{
    return std::unique_ptr<AWorldSegment>(createWorldSegment("test", file, seed, 0, false, 0, nullptr));
}

// The objects of class T in the scene's lists, in list order (static first).
template <class T>
std::vector<T*> objectsOf(const AWorldSegment& segment)
{
    std::vector<T*> found;
    for (const AGameObjectList* list : {&segment.getStaticObjects(), &segment.getDynamicObjects()}) {
        for (AGameObject* object : list->objects()) {
            if (auto* typed = dynamic_cast<T*>(object); typed != nullptr && (object->m_flags & kObjectFlagRemoved) == 0)
                found.push_back(typed);
        }
    }
    return found;
}

template <class T>
T* firstOf(const AWorldSegment& segment)
{
    const std::vector<T*> found = objectsOf<T>(segment);
    return found.empty() ? nullptr : found.front();
}

// The scene is written to its cache and read back as the loader does it.
inline void roundTrip(std::unique_ptr<AWorldSegment>& segment, const std::string& file)
{
    segment->prepareForSave();
    std::string bytes;
    ASSERT_TRUE(serializeWSToBytes(*segment, bytes));
    segment.reset(deserializeWSFromBytes(bytes, "z", "test", file, "test.srz"));
    ASSERT_NE(segment, nullptr);
    segment->runPostLoadUpdate();
}

inline XKKeyValueMap argsOf(const std::map<std::string, std::string>& pairs)
{
    XKKeyValueMap map;
    for (const auto& [key, value] : pairs)
        map.setValue(key, value);
    return map;
}

// A flat scene of 4096 x 4096 units about the origin whose layout "rules" holds the
// nodes (position, kind) and paths (node indices) given.
inline void addFigure(AWorldSegment& segment, const std::vector<std::pair<glm::vec2, int32_t>>& nodes,
    const std::vector<std::pair<int, int>>& paths)
{
    segment.setRect({-2048.0f, -2048.0f, 2048.0f, 2048.0f});
    segmenttest::fillFlatGround(segment, 8, 8, 512.0f, 64, 25.0f);
    for (size_t i = 0; i < nodes.size(); ++i)
        segment.addPatternLocation("rules", "n" + std::to_string(i), nodes[i].first, nodes[i].second);
    for (const auto& [from, to] : paths)
        segment.addPatternPath("rules", "n" + std::to_string(from), "n" + std::to_string(to));
}

} // namespace patternrooms

// Rooms with placement markers through their scene cache (a collectable cluster, a
// grass patch): the cache keeps what the marker scattered (pods with their states)
// and not the marker itself, writes it without a complaint, and the room read back
// neither scatters again nor loses an object; a second write of the read-back room
// gives the same bytes.
#include "streaming/scene_cache.h"

#include "core/service.h"
#include "objects/game_object.h"
#include "objects/object_desc_manager.h"
#include "render/resource_mgr.h"
#include "scenery/coll_cluster.h"
#include "scenery/collectable.h"
#include "scenery/patch.h"
#include "segment/world_segment.h"
#include "streaming/serializer_registry.h"
#include "support/data_set_files.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

// An object as the cache must keep it: class, place, and for a pod its state and
// colour rows.
using ObjectKey = std::tuple<int32_t, float, float, int32_t, int32_t, int32_t>;

std::vector<ObjectKey> scatteredOf(const AWorldSegment& segment, int32_t classId)
{
    std::vector<ObjectKey> found;
    for (const AGameObjectList* list : {&segment.m_staticObjects, &segment.m_dynamicObjects}) {
        for (const AGameObject* object : list->objects()) {
            if (object->m_classId != classId)
                continue;
            const auto* pod = dynamic_cast<const ACollectable*>(object);
            found.emplace_back(object->m_classId, object->m_position.x, object->m_position.y,
                pod != nullptr ? pod->m_state : -1, pod != nullptr ? pod->m_bodyRow : -1,
                pod != nullptr ? pod->m_fruitRow : -1);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

size_t countOf(const AWorldSegment& segment, int32_t classId)
{
    size_t count = 0;
    for (const AGameObjectList* list : {&segment.m_staticObjects, &segment.m_dynamicObjects}) {
        for (const AGameObject* object : list->objects())
            count += object->m_classId == classId ? 1 : 0;
    }
    return count;
}

// A room of the data set (the first by name).
std::string aRoomFile()
{
    const std::vector<std::string> files = fixtures::dataSetLevelFiles();
    return files.empty() ? std::string() : files.front();
}

class SceneCacheCluster : public ::testing::Test {
protected:
    XKServiceScope<XKResourceMgr> m_resources;
    XKServiceScope<AObjectDescManager> m_descriptors;
    XKServiceScope<ASerializerRegistry> m_registry;
};

} // namespace

TEST_F(SceneCacheCluster, theCacheKeepsWhatAMarkerScatteredAndNotTheMarker)
{
    struct Case {
        const char* marker;
        int32_t markerClass;
        int32_t scatteredClass;
    };
    const Case kCases[] = {
        {"collcluster1", ACollCluster::kClassId, ACollectable::kClassId},
        {"patch_grass", APatch::kClassId, kClassIdAGrass},
    };
    const std::string file = aRoomFile();
    ASSERT_FALSE(file.empty()) << "the data set's level files are missing";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.marker);
        std::unique_ptr<AWorldSegment> room(createWorldSegment(".1.2", file, 77, 0, false, 0, nullptr));
        ASSERT_NE(room, nullptr) << file;
        room->m_zoneName = "zone";
        const size_t before = scatteredOf(*room, c.scatteredClass).size();
        const size_t markers = countOf(*room, c.markerClass); // the room's own

        // Placed as a level's objects block places it: made, then added to its list.
        AGameObject* marker = m_descriptors->createGameObjectByName(c.marker, {0.0f, 0.0f}, room.get(), "");
        ASSERT_NE(marker, nullptr);
        ASSERT_TRUE(room->addObject(marker, true));
        ASSERT_GT(scatteredOf(*room, c.scatteredClass).size(), before) << "nothing scattered in " << file;

        // A gathered pod must come back done, a waiting one waiting.
        for (AGameObject* object : room->getDynamicObjects().objects()) {
            if (auto* pod = dynamic_cast<ACollectable*>(object)) {
                pod->m_state = CollectableState::kDone;
                break;
            }
        }
        const std::vector<ObjectKey> placed = scatteredOf(*room, c.scatteredClass);

        fixtures::clearErrorLog();
        std::string bytes;
        ASSERT_TRUE(serializeWSToBytes(*room, bytes));
        EXPECT_EQ(fixtures::errorLog(), "") << "writing a room with a marker";

        std::unique_ptr<AWorldSegment> back(deserializeWSFromBytes(bytes, "zone", ".1.2", file, "test"));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(countOf(*room, c.markerClass), markers + 1);
        EXPECT_EQ(countOf(*back, c.markerClass), 0u) << "the marker is not kept";
        EXPECT_EQ(scatteredOf(*back, c.scatteredClass), placed) << "all of them, as they were, scattered once";

        // Read back, written again: the same bytes, and still the same objects.
        std::string again;
        ASSERT_TRUE(serializeWSToBytes(*back, again));
        EXPECT_TRUE(again == bytes) << "the read-back room writes other bytes";
        std::unique_ptr<AWorldSegment> third(deserializeWSFromBytes(again, "zone", ".1.2", file, "test"));
        ASSERT_NE(third, nullptr);
        EXPECT_EQ(scatteredOf(*third, c.scatteredClass), placed);
    }
}

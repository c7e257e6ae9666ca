// Where the data set puts the scenery: built with the game's services, the rooms
// together hold every scenery class that a level file or pool places (the pattern
// variants come only with their patterns, flowers from their lilies, gates and
// pyramids from the world at play); and a bucky sphere stands near enough in height
// to the sphere it is to wake, whatever the room's seed, turn and mirror.
#include "core/service.h"
#include "objects/game_object.h"
#include "objects/object_classes.h"
#include "objects/object_desc_manager.h"
#include "render/resource_mgr.h"
#include "scenery/sphere3d.h"
#include "scenery/sphere_bucky3d.h"
#include "segment/object_pool_cache.h"
#include "segment/world_segment.h"
#include "support/data_set_files.h"
#include "support/image_folder_fixtures.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

class SceneryPlacement : public ::testing::Test {
protected:
    SceneryPlacement()
    {
        fixtures::defineEngineLayers(*m_resources);
    }

    std::unique_ptr<AWorldSegment> build(const std::string& file, int32_t seed, int32_t rotation, bool mirror)
    {
        return std::unique_ptr<AWorldSegment>(createWorldSegment(".1.2", file, seed, rotation, mirror, 0, nullptr));
    }

    XKServiceScope<XKResourceMgr> m_resources;
    XKServiceScope<AObjectDescManager> m_descriptors;
    XKServiceScope<AObjectPoolCache> m_pools;
};

std::vector<const AGameObject*> objectsOf(const AWorldSegment& segment)
{
    std::vector<const AGameObject*> all;
    for (const AGameObjectList* list : {&segment.m_staticObjects, &segment.m_dynamicObjects}) {
        for (const AGameObject* object : list->objects())
            all.push_back(object);
    }
    return all;
}

} // namespace

TEST_F(SceneryPlacement, theRoomsHoldEveryPlaceableSceneryClass)
{
    // The scenery classes that only the play of the world makes: the pattern variants
    // (by their patterns), lily flowers (by their lilies), gates and pyramids (by the
    // segment's exits and rewards).
    const std::set<int32_t> madeInPlay = {kClassIdAStonePattern, kClassIdAOrmbunkePattern, kClassIdAWaterLilyFlower,
        kClassIdAGate, kClassIdAPyramid3d};
    std::map<int32_t, std::string> foundIn;
    // Which classes a room holds follows from the names its level file places and
    // the pools it draws from: the sample, which holds every one of those, places
    // whatever the whole data set places.
    const std::vector<std::string> files = fixtures::dataSetLevelSample();
    ASSERT_GE(files.size(), 10u) << "the data set's level files are missing";
    for (const std::string& file : files) {
        std::unique_ptr<AWorldSegment> room = build(file, 77, 1, true);
        ASSERT_NE(room, nullptr) << file;
        for (const AGameObject* object : objectsOf(*room))
            foundIn.emplace(object->m_classId, file);
    }
    std::vector<std::string> missing;
    for (const AObjectClassEntry& entry : kObjectClasses) {
        const bool scenery = std::string(entry.header).rfind("scenery/", 0) == 0;
        if (scenery && madeInPlay.count(entry.classId) == 0 && foundIn.count(entry.classId) == 0)
            missing.push_back(entry.name);
    }
    EXPECT_TRUE(missing.empty()) << "placed in no room: " << testing::PrintToString(missing);
}

TEST_F(SceneryPlacement, aBuckySphereStandsWithinReachOfItsRoomsSphere)
{
    // The rooms whose level file places a bucky sphere by name (no pool draws one);
    // no other is built.
    const auto placesABuckySphere = [this](const std::string& file) {
        for (const std::string& word : fixtures::levelFileWords(file)) {
            const std::string name = word.rfind("objects=", 0) == 0 ? word.substr(8) : std::string();
            const AGameObjectDesc* desc = name.empty() ? nullptr : m_descriptors->getObjectDesc(name);
            if (desc != nullptr && desc->m_classId == ASphereBucky3d::kClassId)
                return true;
        }
        return false;
    };
    size_t rooms = 0;
    for (const std::string& file : fixtures::dataSetLevelFiles()) {
        if (!placesABuckySphere(file))
            continue;
        for (const int32_t turn : {0, 1, 2, 3}) {
            std::unique_ptr<AWorldSegment> room = build(file, 1000 + turn, turn, turn % 2 == 1);
            ASSERT_NE(room, nullptr) << file;
            const ASphereBucky3d* ball = nullptr;
            const ASphere3d* sphere = nullptr;
            for (const AGameObject* object : objectsOf(*room)) {
                if (ball == nullptr)
                    ball = dynamic_cast<const ASphereBucky3d*>(object);
                if (sphere == nullptr)
                    sphere = dynamic_cast<const ASphere3d*>(object);
            }
            if (ball == nullptr)
                break;
            rooms += turn == 0 ? 1 : 0;
            ASSERT_NE(sphere, nullptr) << file << ": a bucky sphere with no sphere to wake";
            // The sphere ignores a touch from more than 150 units above or below it.
            EXPECT_LE(std::fabs(ball->m_position.z - sphere->m_position.z), 150.0f) << file << " turn " << turn;
        }
    }
    EXPECT_GT(rooms, 0u) << "no room of the data set has a bucky sphere";
}

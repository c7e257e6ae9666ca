// The world manager: the per-frame update of the current scene and its map, and the
// loader thread's load-during-intro command.
#include "streaming/world_manager.h"

#include "segment/world_segment.h"
#include "worldgen/world_map.h"
#include "worldgen/world_zone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

bool waitUntil(const std::function<bool()>& condition)
{
    for (int tries = 0; tries < 500; ++tries) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

} // namespace

TEST(WorldManager, updatesTheMapOnlyWithZoneMapAndScene)
{
    struct Case {
        const char* label;
        bool zone, map, segment;
        bool mapUpdated;
    };
    const Case kCases[] = {
        {"everything", true, true, true, true},
        {"no scene", true, true, false, false},
        {"zone without a map", true, false, true, false},
        {"no zone", false, false, true, false},
    };
    for (const Case& c : kCases) {
        AWorldManager manager;
        AWorldSegment segment(3);
        AWorldMap map;
        AWorldZone zone;
        zone.m_worldMap = c.map ? &map : nullptr;
        manager.setCurrentZone(c.zone ? &zone : nullptr);
        manager.setCurrentSegment(c.segment ? &segment : nullptr);
        map.m_shownTime = 2.0f; // without a game flow the map counts as closed: its update resets this
        manager.update(0.5f);
        EXPECT_EQ(map.m_shownTime, c.mapUpdated ? 0.0f : 2.0f) << c.label;
    }
}

TEST(WorldManager, loaderRunsLoadDuringIntroOncePerCommand)
{
    AWorldManager manager;
    EXPECT_EQ(AWorldManager::instance(), &manager);
    EXPECT_TRUE(manager.isLoaderIdle());
    manager.postLoadDuringIntro();
    ASSERT_TRUE(waitUntil([&] { return manager.getLoadDuringIntroRuns() == 1 && manager.isLoaderIdle(); }));
    manager.postLoadDuringIntro();
    manager.postLoadDuringIntro();
    ASSERT_TRUE(waitUntil([&] { return manager.getLoadDuringIntroRuns() == 3 && manager.isLoaderIdle(); }));
}

TEST(WorldManager, destroyingStopsTheLoaderEvenWithCommandsQueued)
{
    for (int round = 0; round < 20; ++round) {
        AWorldManager manager;
        manager.postLoadDuringIntro();
        manager.postLoadDuringIntro();
    }
    EXPECT_EQ(AWorldManager::instance(), nullptr);
}

// The world manager: the per-frame update of the current scene and its map, the
// loader thread's load-during-intro command, and the scene names it gives the
// reference counts' error lines.
#include "streaming/world_manager.h"

#include "core/log.h"
#include "core/ref_counted.h"
#include "segment/world_segment.h"
#include "support/test_files.h"
#include "worldgen/world_map.h"
#include "worldgen/world_zone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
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
        for (const bool mapShown : {false, true}) {
            const XKServiceScope<AWorldManager> manager;
            AWorldSegment segment(3);
            AWorldMap map;
            AWorldZone zone;
            zone.m_worldMap = c.map ? &map : nullptr;
            manager->setCurrentZone(c.zone ? &zone : nullptr);
            manager->setCurrentSegment(c.segment ? &segment : nullptr);
            map.m_openTime = 2.0f; // a closed map's update resets this, an open one's adds dt
            manager->update(0.5f, mapShown);
            const float expected = !c.mapUpdated ? 2.0f : mapShown ? 2.5f : 0.0f;
            EXPECT_EQ(map.m_openTime, expected) << c.label << " shown " << mapShown;
        }
    }
}

TEST(WorldManager, loaderRunsLoadDuringIntroOncePerCommand)
{
    const XKServiceScope<AWorldManager> scope;
    AWorldManager& manager = *scope;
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
        const XKServiceScope<AWorldManager> manager;
        manager->postLoadDuringIntro();
        manager->postLoadDuringIntro();
    }
    EXPECT_EQ(AWorldManager::instance(), nullptr);
}

TEST(WorldManager, namesTheCurrentSceneInReleaseErrors)
{
    struct Case { bool haveSegment; const char* level; const char* zone; const char* expected; };
    const Case kCases[] = {
        {true, "data/world/levels/forest_03.lvl", "forest",
         "Release on an object that has retainCount==0 already. data/world/levels/forest_03.lvl forest\n"},
        {true, "", "", "Release on an object that has retainCount==0 already.  \n"},
        {false, "x", "y", "Release on an object that has retainCount==0 already.  \n"},
    };
    const auto releaseAtZero = [] {
        std::remove(kErrorLogFileName);
        testing::internal::CaptureStdout();
        XKRefCounted object;
        EXPECT_TRUE(object.release());
        testing::internal::GetCapturedStdout();
        const std::string text = fixtures::errorLog();
        const size_t at = text.find("] Error: ");
        return at == std::string::npos ? std::string() : text.substr(at + 9);
    };
    for (const Case& c : kCases) {
        {
            const XKServiceScope<AWorldManager> manager;
            AWorldSegment segment(7);
            segment.setLevelDefinitionName(c.level);
            segment.setWorldZoneName(c.zone);
            if (c.haveSegment)
                manager->setCurrentSegment(&segment);
            EXPECT_EQ(releaseAtZero(), c.expected) << c.level;
        }
        // Without a world manager the line names nothing.
        EXPECT_EQ(releaseAtZero(), "Release on an object that has retainCount==0 already.  \n");
    }
}

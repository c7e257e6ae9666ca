// The world's zones in data/world: every zone the game flow names and every world of
// the world select reads its set-up and catalogue, every room's level file agrees
// with its catalogue entry (exit count, exit directions, sub-rooms behind its cave
// entrances), every world's start room greets a new player with a storyteller and a
// figure of stones, and every zone generates a valid layout for 80 consecutive seeds.
#include "core/key_value_block_list.h"
#include "core/paths.h"
#include "gameflow/world_select.h"
#include "segment/level_file.h"
#include "support/test_files.h"
#include "worldgen/layout_check.h"
#include "worldgen/world_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

namespace {

// The fixed zones the game flow names, and the worlds of the world select.
const std::vector<std::string> kFixedZones = {"world_mainmenu", "world_select", "world_vision_outro"};

std::vector<std::string> selectWorlds()
{
    XKKeyValueBlockList list;
    EXPECT_TRUE(list.loadFile(makeDataPath("data/world/worlds.clt")));
    std::vector<std::string> zones;
    for (const XKKeyValueMap& block : list.blocks())
        zones.push_back(block.getString("n"));
    return zones;
}

std::vector<std::string> allZones()
{
    std::vector<std::string> zones = kFixedZones;
    for (const std::string& world : selectWorlds())
        zones.push_back(world);
    return zones;
}

std::vector<const ARoomDef*> catalogue(const AWorldGenerator& g)
{
    std::vector<const ARoomDef*> defs;
    for (const auto* list : {&g.m_startRooms, &g.m_minorRooms, &g.m_majorRooms, &g.m_secretRooms})
        for (const ARoomDef& def : *list)
            defs.push_back(&def);
    for (const auto& list : g.m_normalRooms)
        for (const ARoomDef& def : list)
            defs.push_back(&def);
    for (const auto& list : g.m_bufferRooms)
        for (const ARoomDef& def : list)
            defs.push_back(&def);
    return defs;
}

} // namespace

TEST(WorldData, theWorldSelectListsTheWorldsInGroups)
{
    const std::vector<std::string> worlds = selectWorlds();
    ASSERT_GE(worlds.size(), 2u);
    EXPECT_EQ(worlds.front(), "world1_1_deer");
    for (const std::string& world : worlds)
        EXPECT_TRUE(isPlainWorldName(world)) << world;
}

TEST(WorldData, everyRoomAgreesWithItsCatalogueEntry)
{
    for (const std::string& zone : allZones()) {
        AWorldGenerator g;
        fixtures::clearErrorLog();
        g.configure(zone);
        ASSERT_TRUE(g.m_configured) << zone;
        EXPECT_EQ(fixtures::errorLog(), "") << zone;
        ASSERT_FALSE(g.m_startRooms.empty()) << zone;
        EXPECT_FALSE(g.m_worldColors.empty()) << zone;
        EXPECT_FALSE(g.m_caveColors.empty()) << zone;
        EXPECT_FALSE(g.m_customColors.empty()) << zone;
        const bool simple = g.m_setupType == "simple";
        if (!simple) {
            EXPECT_GE(g.m_majorRooms.size(), static_cast<size_t>(std::max(g.m_majorCount, 1))) << zone;
            EXPECT_GE(g.m_minorRooms.size(), static_cast<size_t>(g.m_minorCount)) << zone;
            EXPECT_GE(g.m_worldColors.size(), static_cast<size_t>(g.m_minorCount)) << zone;
            EXPECT_FALSE(g.m_secretRooms.empty()) << zone;
            EXPECT_FALSE(g.m_subRooms.empty()) << zone;
            EXPECT_NE(g.m_sphereZones.front(), "") << zone;
            for (size_t n = 0; n < 4; ++n) {
                EXPECT_FALSE(g.m_normalRooms[n].empty()) << zone << " " << n + 1 << " exits";
                for (const ARoomDef& def : g.m_normalRooms[n]) {
                    EXPECT_EQ(def.m_exitCount, static_cast<int32_t>(n + 1)) << def.m_levelFile;
                    EXPECT_EQ(std::popcount(static_cast<uint32_t>(def.m_exitMask)), static_cast<int>(n + 1))
                        << def.m_levelFile;
                }
            }
            // Both shapes of two-exit rooms, so that growth never runs short of one.
            bool straight = false;
            bool corner = false;
            for (const ARoomDef& def : g.m_normalRooms[1]) {
                straight |= def.m_exitMask == 5 || def.m_exitMask == 10;
                corner |= def.m_exitMask != 5 && def.m_exitMask != 10;
            }
            EXPECT_TRUE(straight && corner) << zone;
        }
        for (const ARoomDef* def : catalogue(g)) {
            EXPECT_LE(std::popcount(static_cast<uint32_t>(def->m_majorMask)), 1) << def->m_levelFile;
            EXPECT_EQ(def->m_majorMask & ~def->m_exitMask, 0) << def->m_levelFile;
            // The room's own exits point the way their names say, and its cave
            // entrances find their sub-rooms.
            AWorldSegmentData level;
            ASSERT_TRUE(level.load(def->m_levelFile)) << def->m_levelFile;
            ASSERT_NE(level.getScene(), nullptr) << def->m_levelFile;
            fixtures::clearErrorLog();
            ARoomInfo info;
            level.fillRoomInfo(info, 12345, 0, false);
            EXPECT_EQ(fixtures::errorLog(), "") << def->m_levelFile;
            int32_t mask = 0;
            for (const ARoomInfoExit& exit : info.m_exits)
                mask |= 1 << exitDirectionIndex(exit.name);
            EXPECT_EQ(mask, def->m_exitMask) << def->m_levelFile;
            for (const auto& entry : level.m_poolEntries) {
                if (entry->m_objects.size() != 1 || entry->m_objects.front().rfind("subentrance", 0) != 0)
                    continue;
                const std::string kind = entry->m_entry->keys->getString("se_dest");
                if (kind.rfind("sub", 0) != 0)
                    continue;
                const std::string subFile = removeExtension(def->m_levelFile) + "_" + kind + ".lvl";
                const bool found = std::any_of(g.m_subRooms.begin(), g.m_subRooms.end(),
                    [&subFile](const ARoomDef& sub) { return sub.m_levelFile == subFile; });
                EXPECT_TRUE(found) << subFile;
            }
        }
        for (const ARoomDef& sub : g.m_subRooms) {
            AWorldSegmentData level;
            EXPECT_TRUE(level.load(sub.m_levelFile)) << sub.m_levelFile;
        }
    }
}

// A new player's first room in every world: a storyteller beside the arrival and a
// first figure of stones to kick clear.
TEST(WorldData, everyWorldsStartRoomHasAStorytellerAndAFigureOfStones)
{
    for (const std::string& zone : selectWorlds()) {
        if (isSpecialWorld(zone))
            continue;
        AWorldGenerator g;
        g.configure(zone);
        ASSERT_FALSE(g.m_startRooms.empty()) << zone;
        for (const ARoomDef& def : g.m_startRooms) {
            AWorldSegmentData level;
            ASSERT_TRUE(level.load(def.m_levelFile)) << def.m_levelFile;
            bool teller = false;
            bool stones = false;
            for (const auto& entry : level.m_poolEntries) {
                for (const std::string& object : entry->m_objects) {
                    teller |= object == "rhetor";
                    stones |= object == "patternstones1";
                }
            }
            EXPECT_TRUE(teller) << zone << ": " << def.m_levelFile;
            EXPECT_TRUE(stones) << zone << ": " << def.m_levelFile;
        }
    }
}

TEST(WorldData, everyZoneGeneratesAValidLayoutFor80Seeds)
{
    constexpr uint32_t kFirstSeed = 20260;
    constexpr uint32_t kSeeds = 80;
    for (const std::string& zone : allZones()) {
        AWorldGenerator g;
        g.configure(zone);
        ASSERT_TRUE(g.m_configured) << zone;
        int64_t attempts = 0;
        for (uint32_t seed = kFirstSeed; seed < kFirstSeed + kSeeds; ++seed) {
            fixtures::clearErrorLog();
            ASSERT_TRUE(g.generate(seed)) << zone << " seed " << seed << ": " << fixtures::errorLog();
            attempts += g.getLastAttemptCount();
            EXPECT_EQ(fixtures::errorLog(), "") << zone << " seed " << seed;
            if (g.m_setupType == "simple") {
                const AWorldGridNode* start = g.getStartNode();
                ASSERT_NE(start, nullptr) << zone;
                EXPECT_NE(start->m_roomInfo, nullptr) << zone;
                continue;
            }
            ASSERT_EQ(layoutcheck::brokenRule(g), "") << zone << " seed " << seed;
        }
        // A layout is found within a few attempts on average, far below the cap.
        EXPECT_LT(attempts, static_cast<int64_t>(kSeeds) * 200) << zone;
    }
}

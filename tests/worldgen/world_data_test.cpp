// The world's zones in data/world: every zone the game flow names and every world of
// the world select reads its set-up and catalogue, every room's level file agrees
// with its catalogue entry (exit count, exit directions, sub-rooms behind its cave
// entrances), every world's start room greets a new player with a storyteller and a
// figure of stones, and every zone generates a valid layout for 80 consecutive seeds.
// The worlds of one group of the world select are one country: the deeper worlds of
// a country are built mostly from that country's rooms, each with rooms and a sphere
// room of its own and something its country's first world does not have; every
// country meets a boss on its way, and no two worlds share their colours.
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
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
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

// A world of the world select: its group (the country) and its place in the group.
struct SelectWorld {
    int32_t country = 0;
    int32_t index = 0;
    std::string zone;
};

// The worlds of the three countries (the groups of plain worlds), in table order.
std::vector<SelectWorld> countryWorlds()
{
    XKKeyValueBlockList list;
    EXPECT_TRUE(list.loadFile(makeDataPath("data/world/worlds.clt")));
    std::vector<SelectWorld> worlds;
    for (const XKKeyValueMap& block : list.blocks()) {
        SelectWorld world{block.getInt("c"), block.getInt("w"), block.getString("n")};
        if (!isSpecialWorld(world.zone))
            worlds.push_back(world);
    }
    return worlds;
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

// The descriptor names a level file places, each with the keys of its block.
std::vector<std::pair<std::string, const XKKeyValueMap*>> placedObjects(const AWorldSegmentData& level)
{
    std::vector<std::pair<std::string, const XKKeyValueMap*>> objects;
    for (const auto& entry : level.m_poolEntries) {
        for (const std::string& object : entry->m_objects)
            objects.emplace_back(object, entry->m_entry->keys);
    }
    return objects;
}

// What a player meets in a world beyond its ways: the kinds of puzzle of its puzzle
// rooms ("patternstones1", a drawn "patterncomplex1" ...) and the bosses of its
// sphere rooms with the mode they play ("rabbitboss 1").
std::set<std::string> encounters(const AWorldGenerator& g)
{
    std::set<std::string> kinds;
    for (const ARoomDef& def : g.m_minorRooms) {
        AWorldSegmentData level;
        EXPECT_TRUE(level.load(def.m_levelFile)) << def.m_levelFile;
        for (const auto& [object, keys] : placedObjects(level)) {
            const bool drawn = object == "patterncomplex1" && keys->getInt("s") == 0;
            if (object == "patternstones1" || object == "patterndestroy1" || object == "patternwater1"
                || object == "patternbirds1" || drawn)
                kinds.insert(object);
        }
    }
    for (const ARoomDef& def : g.m_majorRooms) {
        AWorldSegmentData level;
        EXPECT_TRUE(level.load(def.m_levelFile)) << def.m_levelFile;
        for (const auto& [object, keys] : placedObjects(level)) {
            if (object == "wolfboss" || object == "rabbitboss")
                kinds.insert(object + " " + std::to_string(keys->getInt("cv_state")));
        }
    }
    return kinds;
}

std::string baseName(const std::string& path)
{
    return path.substr(path.find_last_of('/') + 1);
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

// Seeds far apart: a seed whose layout fails moves on to the next one, so that
// neighbouring seeds settle on the same few layouts (80 seeds in a row gave the
// crags one room count).
TEST(WorldData, everyZoneGeneratesAValidLayoutFor40SeedsFarApart)
{
    constexpr uint32_t kFirstSeed = 20260;
    constexpr uint32_t kSeedStride = 7919;
    constexpr uint32_t kSeeds = 40;
    for (const std::string& zone : allZones()) {
        AWorldGenerator g;
        g.configure(zone);
        ASSERT_TRUE(g.m_configured) << zone;
        int64_t attempts = 0;
        for (uint32_t i = 0; i < kSeeds; ++i) {
            const uint32_t seed = kFirstSeed + i * kSeedStride;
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

// A country's deeper worlds are its own: at least half of the rooms each lists, and
// of the rooms each lays out over a sample of seeds, are rooms that no world of
// another country lists; each lists four rooms or more that no other world lists,
// among them its sphere rooms; and each has a kind of puzzle or a boss that the
// country's first world does not have.
TEST(WorldData, aCountrysDeeperWorldsAreMadeOfItsOwnRooms)
{
    constexpr size_t kOwnRooms = 4;
    constexpr uint32_t kSeeds[] = {20260, 20293, 20331, 20377, 20419, 20458, 20503, 20547};
    const std::vector<SelectWorld> worlds = countryWorlds();
    ASSERT_GE(worlds.size(), 2u);
    std::map<std::string, std::set<std::string>> listedBy; // room file -> the worlds that list it
    std::map<std::string, int32_t> countryOf;
    std::map<std::string, std::unique_ptr<AWorldGenerator>> generators;
    for (const SelectWorld& world : worlds) {
        auto g = std::make_unique<AWorldGenerator>();
        g->configure(world.zone);
        ASSERT_TRUE(g->m_configured) << world.zone;
        for (const ARoomDef* def : catalogue(*g))
            listedBy[baseName(def->m_levelFile)].insert(world.zone);
        countryOf[world.zone] = world.country;
        generators[world.zone] = std::move(g);
    }
    const auto ofCountry = [&](const std::string& file, int32_t country) {
        const std::set<std::string>& zones = listedBy[file];
        return std::all_of(zones.begin(), zones.end(), [&](const std::string& z) { return countryOf[z] == country; });
    };
    std::map<int32_t, std::set<std::string>> firstWorldEncounters;
    for (const SelectWorld& world : worlds) {
        if (world.index == 1)
            firstWorldEncounters[world.country] = encounters(*generators[world.zone]);
    }
    for (const SelectWorld& world : worlds) {
        if (world.index == 1)
            continue;
        SCOPED_TRACE(world.zone);
        AWorldGenerator& g = *generators[world.zone];
        const std::vector<const ARoomDef*> listed = catalogue(g);
        size_t ownCountry = 0;
        std::set<std::string> own;
        for (const ARoomDef* def : listed) {
            const std::string file = baseName(def->m_levelFile);
            ownCountry += ofCountry(file, world.country) ? 1 : 0;
            if (listedBy[file].size() == 1)
                own.insert(file);
        }
        EXPECT_GE(2 * ownCountry, listed.size()) << ownCountry << " of " << listed.size() << " listed rooms";
        EXPECT_GE(own.size(), kOwnRooms);
        ASSERT_FALSE(g.m_majorRooms.empty());
        for (const ARoomDef& major : g.m_majorRooms) {
            EXPECT_EQ(own.count(baseName(major.m_levelFile)), 1u) << major.m_levelFile << " is another world's too";
            AWorldSegmentData level;
            ASSERT_TRUE(level.load(major.m_levelFile)) << major.m_levelFile;
            const auto objects = placedObjects(level);
            EXPECT_TRUE(std::any_of(objects.begin(), objects.end(), [](const auto& o) { return o.first == "sphere1"; }))
                << major.m_levelFile << " has no sphere";
        }
        size_t laidOut = 0;
        size_t laidOutOwnCountry = 0;
        for (const uint32_t seed : kSeeds) {
            ASSERT_TRUE(g.generate(seed)) << "seed " << seed;
            for (const AWorldGridNode& node : g.m_nodes) {
                if (!isRoomType(node.m_type) || node.m_type == kNodeSpecial)
                    continue;
                ++laidOut;
                laidOutOwnCountry += ofCountry(baseName(node.m_roomDef.m_levelFile), world.country) ? 1 : 0;
            }
        }
        EXPECT_GE(2 * laidOutOwnCountry, laidOut) << laidOutOwnCountry << " of " << laidOut << " rooms laid out";
        const std::set<std::string> kinds = encounters(g);
        const std::set<std::string>& first = firstWorldEncounters[world.country];
        EXPECT_FALSE(std::includes(first.begin(), first.end(), kinds.begin(), kinds.end()))
            << "no puzzle or boss that the country's first world lacks";
    }
}

// Each country meets a boss in a sphere room of one of its worlds.
TEST(WorldData, everyCountryMeetsABoss)
{
    std::map<int32_t, bool> boss;
    for (const SelectWorld& world : countryWorlds()) {
        AWorldGenerator g;
        g.configure(world.zone);
        const std::set<std::string> kinds = encounters(g);
        const bool hasBoss = std::any_of(kinds.begin(), kinds.end(),
            [](const std::string& kind) { return kind.find("boss") != std::string::npos; });
        boss[world.country] = boss[world.country] || hasBoss;
    }
    ASSERT_GE(boss.size(), 3u);
    for (const auto& [country, met] : boss)
        EXPECT_TRUE(met) << "country " << country;
}

// Every world has colours of its own: no two worlds' lists hold the same schemes the
// same number of times.
TEST(WorldData, noTwoWorldsShareTheirColours)
{
    std::map<std::vector<std::string>, std::string> owner;
    for (const std::string& zone : selectWorlds()) {
        AWorldGenerator g;
        g.configure(zone);
        std::vector<std::string> colours = g.m_worldColors;
        std::sort(colours.begin(), colours.end());
        const auto [at, added] = owner.emplace(colours, zone);
        EXPECT_TRUE(added) << zone << " has the colours of " << at->second;
    }
}

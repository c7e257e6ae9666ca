// The rooms of the data set are dangerous, not deadly: built as the game builds them
// (object pools, pattern sets, the loader's post-load steps), no room holds more
// creatures of a kind than its bound: a pack of wolves or two, a few bee swarms and
// snakes, one boss of each kind, herds and shoals of a dozen or so. The hunters still
// live where the pools put them: the sample as a whole holds wolves and bee swarms.
// A failure names the room, its seed and the counts of every kind found there.
#include "segment/world_segment.h"

#include "objects/game_object.h"
#include "objects/object_classes.h"
#include "patterns/support/pattern_rooms.h"
#include "support/data_set_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The most creatures of one kind a room may hold, and whether the rooms' object
// pools bring them (then the sample as a whole must hold some).
struct KindBound {
    int32_t classId;
    const char* name;
    int32_t most;
    bool fromPools;
};

// The hunters by kind; a wolf pack is drawn object by object from the den's pool,
// so its size varies (two to four on average over many seeds, a dozen at most).
const KindBound kHunterBounds[] = {
    {kClassIdAWolf, "wolves", 12, true},
    {kClassIdABeeSwarm, "bee swarms", 6, true},
    {kClassIdASnake, "snakes", 4, false},
    {kClassIdAWolfBoss, "wolf bosses", 1, false},
    {kClassIdARabbitBoss, "rabbit bosses", 1, false},
};
constexpr int32_t kOtherKindMost = 16; // rabbits of a warren, sheep, deer, fish, birds

int32_t boundOf(int32_t classId)
{
    for (const KindBound& bound : kHunterBounds) {
        if (bound.classId == classId)
            return bound.most;
    }
    return kOtherKindMost;
}

// The loader's steps after it has built a scene.
void settle(AWorldSegment& segment)
{
    segment.update(0.0f);
    segment.updatePostLoadObjects(1.0f / 60.0f);
    segment.runPostLoadUpdate();
    segment.update(0.0f);
}

// The scene's creatures (the objects flagged as such) by class id.
std::map<int32_t, int32_t> creatureCounts(const AWorldSegment& segment)
{
    std::map<int32_t, int32_t> counts;
    for (const AGameObjectList* list : {&segment.getStaticObjects(), &segment.getDynamicObjects()}) {
        for (const AGameObject* object : list->objects()) {
            if ((object->m_flags & kObjectFlagCreature) != 0 && (object->m_flags & kObjectFlagRemoved) == 0)
                ++counts[object->m_classId];
        }
    }
    return counts;
}

std::string className(int32_t classId)
{
    const AObjectClassEntry* entry = findObjectClass(classId);
    return entry != nullptr ? entry->name : "class " + std::to_string(classId);
}

std::string countText(const std::map<int32_t, int32_t>& counts)
{
    std::string text;
    for (const auto& [classId, count] : counts)
        text += " " + className(classId) + " " + std::to_string(count) + ";";
    return text;
}

} // namespace

// Each room once, with a seed and orientation that vary from room to room.
TEST(RoomCreatures, everyRoomOfTheDataSetHoldsAFewHuntersOfEachKind)
{
    patternrooms::GameServices services;
    const std::vector<std::string> files = fixtures::dataSetLevelFiles();
    ASSERT_GE(files.size(), 10u) << "the data set's level files are missing";
    const int32_t seeds[] = {48271, 9301, 65539, 2718, 31415};
    std::map<int32_t, int32_t> total;
    for (size_t f = 0; f < files.size(); ++f) {
        const int32_t seed = seeds[f % std::size(seeds)];
        const auto rotation = static_cast<int32_t>(f % 4);
        std::unique_ptr<AWorldSegment> segment(
            createWorldSegment("test", files[f], seed, rotation, f % 2 == 1, 0, nullptr));
        ASSERT_NE(segment, nullptr) << files[f];
        settle(*segment);
        const std::map<int32_t, int32_t> counts = creatureCounts(*segment);
        for (const auto& [classId, count] : counts) {
            total[classId] += count;
            EXPECT_LE(count, boundOf(classId)) << files[f] << " seed " << seed << ": too many of " << className(classId)
                                               << "; the room holds" << countText(counts);
        }
    }
    for (const KindBound& hunter : kHunterBounds) {
        if (hunter.fromPools) {
            EXPECT_GT(total[hunter.classId], 0) << "no " << hunter.name << " in any room of the sample";
        }
    }
}

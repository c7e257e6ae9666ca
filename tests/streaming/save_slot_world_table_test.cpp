// A slot saved while the game shipped an earlier, shorter world list, read by the
// game that ships the list of today: the table holds today's worlds at today's
// places, each with the progress the save stored under its name; a world no longer
// shipped leaves nothing behind; the world entered last stays the current one.
#include "streaming/save_slot.h"

#include "gameflow/world_select.h"
#include "tests/streaming/save_slot_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace savefixtures;

// Every entry as "name finished/explored", in table order, and the current place.
std::string progressOf(const AWorldSelect& table)
{
    std::string text;
    for (const AWorldSelectGroup& group : table.m_groups) {
        for (const AWorldSelectState& state : group.m_states) {
            text += std::to_string(state.m_group) + "," + std::to_string(state.m_index) + " " + state.m_name + " "
                + std::to_string(state.m_finished) + "/" + std::to_string(state.m_explored) + "; ";
        }
    }
    return text + "current " + std::to_string(table.m_currentGroup) + "," + std::to_string(table.m_currentIndex);
}

} // namespace

TEST(SaveSlotWorldTable, anOlderSlotMeetsTheShippedWorldsWithTheProgressOfTheirNames)
{
    struct Case {
        const char* enteredLast;
        int32_t group, index; // current afterwards
    };
    const Case kCases[] = {
        {"world1_2_thicket", 1, 2}, // followed to its place in today's list
        {"world_glade", 3, 1},      // no longer shipped: the stored place stays
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.enteredLast);
        TempFolder folder;
        ASaveSlotEnvironment earlier = makeEnvironment(folder);
        // The earlier list: three worlds, one of them moved since, one gone.
        std::ofstream(earlier.m_worldListFile, std::ios::trunc)
            << "{\nc=1\nw=1\nn=world1_1_deer\n}\n{\nc=2\nw=1\nn=world1_2_thicket\n}\n{\nc=3\nw=1\nn=world_glade\n}\n";
        FakeWorld world;
        {
            std::unique_ptr<ASaveSlot> slot = createSaveSlot(1, earlier);
            AWorldSelect& table = slot->m_worldSelect;
            table.reportWorldProgressCounts("world1_1_deer", 4, 4, true);    // finished and explored
            table.reportWorldProgressCounts("world1_2_thicket", 4, 3, true); // finished
            table.reportWorldProgressCounts("world_glade", 2, 2, true);
            table.onWorldEntered(c.enteredLast);
            ASSERT_EQ(table.m_groups.size(), 3u);
            ASSERT_TRUE(slot->saveToDisk(false, world));
        }

        ASaveSlotEnvironment today = earlier;
        today.m_worldListFile.clear(); // the game's own list
        AWorldSelect expected;
        expected.load();
        ASSERT_EQ(expected.m_groups.size(), 4u) << "the shipped list";
        expected.findWorldSelectState("world1_1_deer")->m_finished = 1;
        expected.findWorldSelectState("world1_1_deer")->m_explored = 1;
        expected.findWorldSelectState("world1_2_thicket")->m_finished = 1;
        expected.m_currentGroup = c.group;
        expected.m_currentIndex = c.index;
        // The start-up pass over the headers, and the load of the game with its world.
        for (ASaveWorldHooks* with : {static_cast<ASaveWorldHooks*>(nullptr), static_cast<ASaveWorldHooks*>(&world)}) {
            SCOPED_TRACE(with != nullptr ? "loaded with the world" : "headers only");
            std::unique_ptr<ASaveSlot> slot = createSaveSlot(1, today);
            ASSERT_TRUE(slot->loadFromDisk(with));
            EXPECT_EQ(progressOf(slot->m_worldSelect), progressOf(expected));
            EXPECT_EQ(slot->m_worldSelect.findWorldSelectState("world_glade"), nullptr);
            EXPECT_EQ(slot->m_worldSelect.getEntryName(2, 1), "world2_1_fen");
            EXPECT_FALSE(slot->m_worldSelect.isEntryComplete(2, 1)) << "progress goes by name, not by place";
        }
    }
}

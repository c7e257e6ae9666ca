// The must-have objects: one set of the common kinds is created once, in a scratch
// segment, in the fixed order and numbers; missing descriptors leave nulls; a second
// call does nothing; afterwards the descriptors are served from the cache even when
// their files are gone; the set publishes itself until it is destroyed.
#include "objects/must_have_objects.h"

#include "objects/game_object.h"
#include "objects/object_desc_manager.h"
#include "segment/world_segment.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* kDescFolder = "must_have_desc/";

// Every kind of the set but "bird" has a descriptor (a plain static body).
void writeDescriptors()
{
    std::filesystem::create_directories(kDescFolder);
    for (const char* name : {"rabbit", "sheep", "deerfemale", "deermale", "wolf", "gate", "pyramid1", "bushround_pink",
             "bushscatter_blue", "ormbunke1", "rocklarge", "rockmedium", "collectable", "treecone"}) {
        fixtures::writeText(std::string(kDescFolder) + name + ".ohh",
            "class=ASlopeBlocker\ntype=static\ncoll_type=kStatic\ncoll_radius=10\naabb_radius=10\n");
    }
}

} // namespace

TEST(MustHaveObjects, createsTheSetOnceAndKeepsTheDescriptorsCached)
{
    writeDescriptors();
    XKServiceScope<AObjectDescManager> descriptors{kDescFolder};
    {
        AMustHaveObjects set;
        EXPECT_FALSE(set.isLoaded());
        EXPECT_EQ(AMustHaveObjects::getLoaded(), nullptr);
        set.initOnLoad();
        ASSERT_TRUE(set.isLoaded());
        EXPECT_EQ(AMustHaveObjects::getLoaded(), &set);
        ASSERT_NE(set.m_scratchSegment, nullptr);
        EXPECT_EQ(set.m_scratchSegment->getId(), kMustHaveSegmentId);

        struct Case {
            const std::vector<AGameObject*>* list;
            size_t count;
        };
        const Case kCases[] = {{&set.m_bushRoundPink, 12}, {&set.m_bushScatterBlue, 12}, {&set.m_ormbunke, 24},
            {&set.m_rockLarge, 6}, {&set.m_rockMedium, 6}, {&set.m_collectables, 12}, {&set.m_treeCone, 12}};
        for (const Case& c : kCases) {
            ASSERT_EQ(c.list->size(), c.count);
            for (AGameObject* object : *c.list) {
                ASSERT_NE(object, nullptr);
                EXPECT_EQ(object->m_segment, set.m_scratchSegment);
                EXPECT_FALSE(object->hasName());
                EXPECT_EQ(glm::vec2(object->m_position), glm::vec2(0.0f));
            }
        }
        for (AGameObject* one : {set.m_rabbit, set.m_sheep, set.m_deerFemale, set.m_deerMale, set.m_wolf, set.m_gate,
                 set.m_pyramid})
            EXPECT_NE(one, nullptr);
        EXPECT_EQ(set.m_bird, nullptr) << "a descriptor that cannot be loaded leaves a null";
        EXPECT_TRUE(set.m_scratchSegment->getStaticObjects().empty()) << "in no list";

        // A second call creates nothing; the descriptors stay served without files.
        AGameObject* firstTree = set.m_treeCone.front();
        set.initOnLoad();
        EXPECT_EQ(set.m_treeCone.size(), 12u);
        EXPECT_EQ(set.m_treeCone.front(), firstTree);
        std::filesystem::remove_all(kDescFolder);
        EXPECT_NE(descriptors->getObjectDesc("treecone"), nullptr);
    }
    EXPECT_EQ(AMustHaveObjects::getLoaded(), nullptr) << "no longer published";
}

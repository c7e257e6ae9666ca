// The birds pattern: its rooms in both worlds build a pattern with a bush and a bird
// per node; the node messages and the count as a table (one bird landing again before
// the next takes off activates nothing); a headless solve by startling every bird at
// once that runs the action once; the pattern surviving the scene cache unsolved,
// partly solved and solved (and still solvable after it); and the object harness for
// both classes with their records.
#include "objects/support/object_harness.h"

#include "core/file_system.h"
#include "core/key_value_map.h"
#include "core/service.h"
#include "creatures/bird.h"
#include "objects/action_cmd_registry.h"
#include "objects/action_parser.h"
#include "objects/moving_object.h"
#include "objects/object_desc_manager.h"
#include "patterns/pattern_birds.h"
#include "patterns/pattern_birds_node.h"
#include "patterns/pattern_mgr.h"
#include "render/resource_mgr.h"
#include "scenery/static_object.h"
#include "segment/object_pool_cache.h"
#include "segment/world_segment.h"
#include "streaming/save_slot_fixtures.h"
#include "streaming/save_slot_manager.h"
#include "streaming/scene_cache.h"
#include "streaming/scene_string_table.h"
#include "support/image_folder_fixtures.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace PatternBirdsRules;

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr const char* kDeerRoom = "data/world/world1_1_deer/02_minor/deer_minor_birds.lvl";
constexpr const char* kMasterRoom = "data/world/master/m_minor_birds.lvl";

// The game's services over the data set.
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

// A slot to record solved scenes in, and the services.
struct BirdsWorld {
    BirdsWorld() : environment(savefixtures::makeEnvironment(folder)), slots(environment)
    {
        slots->loadAllSlots();
        slots->selectSlot(1);
    }
    savefixtures::TempFolder folder;
    ASaveSlotEnvironment environment;
    XKServiceScope<ASaveSlotManager> slots;
    GameServices services;
};

std::unique_ptr<AWorldSegment> buildRoom(const std::string& file, int32_t seed)
{
    std::unique_ptr<AWorldSegment> segment(createWorldSegment("test", file, seed, 0, false, 0, nullptr));
    if (segment != nullptr) {
        segment->runPostLoadUpdate();
        segment->update(kStep); // the nodes make their bushes and birds
        segment->update(kStep);
    }
    return segment;
}

template <typename T>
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

APatternBirds* findPattern(const AWorldSegment& segment)
{
    const std::vector<APatternBirds*> patterns = objectsOf<APatternBirds>(segment);
    return patterns.empty() ? nullptr : patterns.front();
}

size_t countOfType(const AWorldSegment& segment, uint16_t typeId)
{
    size_t count = 0;
    for (const AGameObjectList* list : {&segment.getStaticObjects(), &segment.getDynamicObjects()}) {
        for (AGameObject* object : list->objects())
            count += object->m_typeId == typeId && (object->m_flags & kObjectFlagRemoved) == 0 ? 1 : 0;
    }
    return count;
}

std::string stateOf(const AGameObject* object)
{
    const auto* bird = dynamic_cast<const ABird*>(object);
    return bird != nullptr && bird->m_states.hasCurrentState() ? bird->m_states.getCurrentStateName() : std::string();
}

// A wolf-like body that startles the birds near it; the segment owns it.
class Scarer : public AMovingObject {
public:
    Scarer()
    {
        m_typeId = kTypeIdWolf;
        m_agot = kAgotDynamic;
        m_body.radius = 20.0f;
        m_body.height = 50.0f;
        m_aabbRadius = 20.0f;
        m_flags |= kObjectFlagNotSaved;
    }
};

// Puts a scarer beside the bird of each listed node, runs until they are all up (or
// the frames run out), then takes the scarers away.
void startle(AWorldSegment& segment, const std::vector<APatternBirdsNode*>& nodes)
{
    std::vector<Scarer*> scarers;
    for (APatternBirdsNode* node : nodes) {
        auto* scarer = new Scarer();
        scarer->setPosition(node->m_position + glm::vec3(30.0f, 0.0f, 0.0f));
        segment.addDynamicObject(scarer, true);
        scarers.push_back(scarer);
    }
    for (int32_t frame = 0; frame < 60; ++frame) {
        segment.update(kStep);
        if (std::all_of(nodes.begin(), nodes.end(), [](const APatternBirdsNode* n) { return n->m_lastMessage != 0 &&
                n->m_lastMessage != kLanded; }))
            break;
    }
    for (Scarer* scarer : scarers)
        segment.removeDynamicObject(scarer);
    segment.update(kStep);
}

// Until every node's bird sits again.
void untilAllLanded(AWorldSegment& segment, const std::vector<APatternBirdsNode*>& nodes)
{
    for (int32_t frame = 0; frame < 60 * 30; ++frame) {
        if (std::all_of(nodes.begin(), nodes.end(), [](const APatternBirdsNode* n) {
                return n->m_bird == nullptr || stateOf(n->m_bird) == "rest";
            }))
            return;
        segment.update(kStep);
    }
}

std::unique_ptr<AWorldSegment> throughTheCache(std::unique_ptr<AWorldSegment> segment, const std::string& room)
{
    segment->prepareForSave();
    std::string bytes;
    if (!serializeWSToBytes(*segment, bytes))
        return nullptr;
    std::unique_ptr<AWorldSegment> restored(deserializeWSFromBytes(bytes, "z", "test", room, "test.srz"));
    if (restored != nullptr) {
        restored->runPostLoadUpdate();
        restored->update(kStep);
    }
    return restored;
}

// A save and a load: the scene written to its cache file and read back from it.
std::unique_ptr<AWorldSegment> throughTheCacheFile(std::unique_ptr<AWorldSegment> segment, const std::string& room)
{
    segment->m_zoneName = "birdstest";
    segment->prepareForSave();
    if (!serializeWS(*segment))
        return nullptr;
    const std::string scene = segment->m_sceneName;
    segment.reset();
    std::unique_ptr<AWorldSegment> restored(deserializeWS("birdstest", scene, room));
    removeFile(sceneCachePath("birdstest", scene));
    if (restored != nullptr) {
        restored->runPostLoadUpdate();
        restored->update(kStep);
    }
    return restored;
}

} // namespace

// [SECTION] Rooms of the data set

TEST(PatternBirds, theRoomsOfBothWorldsBuildAPatternWithABushAndABirdPerNode)
{
    BirdsWorld world;
    const struct {
        const char* room;
        size_t nodes;
    } cases[] = {{kDeerRoom, 3}, {kMasterRoom, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        auto segment = buildRoom(c.room, 77);
        ASSERT_NE(segment, nullptr);
        APatternBirds* pattern = findPattern(*segment);
        ASSERT_NE(pattern, nullptr);
        EXPECT_FALSE(pattern->m_action.empty());
        const std::vector<APatternBirdsNode*> nodes = objectsOf<APatternBirdsNode>(*segment);
        ASSERT_EQ(nodes.size(), c.nodes);
        EXPECT_EQ(pattern->m_nodes.size(), c.nodes) << "every node registered, whatever the order of the level";
        for (APatternBirdsNode* node : nodes) {
            EXPECT_EQ(node->m_pattern, pattern);
            ASSERT_NE(node->m_sitObject, nullptr);
            ASSERT_NE(node->m_bird, nullptr);
            EXPECT_EQ(node->m_sitObject->m_segment, segment.get());
            EXPECT_NE(node->m_sitObject->m_flags & kObjectFlagKeepWhenFaded, 0u);
            EXPECT_TRUE(node->m_blend.isBound()) << "colors2 names the tint";
            const auto* bird = dynamic_cast<const ABird*>(node->m_bird);
            ASSERT_NE(bird, nullptr);
            EXPECT_EQ(bird->mode(), ABirdMode::kPattern);
            EXPECT_EQ(bird->m_homeNode, node);
            EXPECT_EQ(stateOf(bird), "rest");
            EXPECT_LT(glm::length(glm::vec2(bird->m_position - node->m_position)), 6.0f);
            EXPECT_GT(bird->m_position.z, node->m_sitObject->m_position.z) << "perched on the bush";
        }
        EXPECT_TRUE(segment->isUnsolvedPatternNear(glm::vec2(pattern->m_position)));
    }
}

TEST(PatternBirds, aNodeMakesItsBushAndBirdInThePostLoadUpdateEvenBeforeItsPatternIsRead)
{
    XKServiceScope<XKResourceMgr> resources;
    fixtures::defineEngineLayers(*resources);
    XKServiceScope<AObjectDescManager> registry;
    objectharness::HarnessSegment scene;
    AWorldSegment& segment = scene.segment;
    // The loader reads the node first: its set-up touches nothing else yet.
    AGameObject* made = registry->createGameObjectByName("patternbirdsnode1", {100.0f, 100.0f}, &segment, "node_a");
    auto* node = dynamic_cast<APatternBirdsNode*>(made);
    ASSERT_NE(node, nullptr);
    XKKeyValueMap args;
    args.setValue("cv_pattern", "birds_later");
    node->parseExtraArg(args);
    segment.addObject(node, false);
    AGameObject* pattern = registry->createGameObjectByName("patternbirds1", {400.0f, 100.0f}, &segment, "birds_later");
    ASSERT_NE(pattern, nullptr);
    segment.addObject(pattern, false);
    EXPECT_EQ(node->m_sitObject, nullptr);
    EXPECT_EQ(node->m_bird, nullptr);
    EXPECT_TRUE(static_cast<APatternBirds*>(pattern)->m_nodes.empty());

    // The first frame on the main thread: the node finds its pattern, bush and bird.
    segment.update(kStep);
    segment.update(kStep);
    EXPECT_EQ(node->m_pattern, pattern);
    ASSERT_EQ(static_cast<APatternBirds*>(pattern)->m_nodes.size(), 1u);
    ASSERT_NE(node->m_sitObject, nullptr);
    ASSERT_NE(node->m_bird, nullptr);
    EXPECT_EQ(segment.findObject("node_a_bird"), node->m_bird);
    EXPECT_EQ(segment.findObject("node_a_bush"), node->m_sitObject);
    EXPECT_EQ(dynamic_cast<ABird*>(node->m_bird)->m_homeNode, node);
}

// [SECTION] Messages and the count

TEST(PatternBirds, nodeMessagesTintSwirlAndCountAsATable)
{
    BirdsWorld world;
    auto segment = buildRoom(kDeerRoom, 5);
    ASSERT_NE(segment, nullptr);
    APatternBirds* pattern = findPattern(*segment);
    ASSERT_NE(pattern, nullptr);
    std::vector<APatternBirdsNode*> nodes = objectsOf<APatternBirdsNode>(*segment);
    ASSERT_EQ(nodes.size(), 3u);
    APatternBirdsNode& a = *nodes[0];
    APatternBirdsNode& b = *nodes[1];
    struct Step {
        APatternBirdsNode* node;
        int32_t code;
        int32_t flying;      // the pattern's count afterwards
        ASwirlMode mode;     // the node's swirl afterwards
    };
    // One bird lands again before the next takes off: the count falls back.
    const Step steps[] = {
        {&a, kTookOff, 1, ASwirlMode::kFollow},
        {&a, kLanded, 0, ASwirlMode::kReturn},
        {&b, kTookOff, 1, ASwirlMode::kFollow},
        {&b, kTookOff, 2, ASwirlMode::kFollow},
        {&b, kLanded, 1, ASwirlMode::kReturn},
        {&a, kLanded, 0, ASwirlMode::kReturn},
        {&a, kLanded, 0, ASwirlMode::kReturn}, // never below 0
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "code " << s.code);
        s.node->onMessage(s.code);
        EXPECT_EQ(pattern->m_birdsFlying, s.flying);
        EXPECT_EQ(s.node->m_mode, s.mode);
        EXPECT_EQ(s.node->m_lastMessage, s.code);
        EXPECT_FALSE(pattern->m_activated);
    }
    // The tint: full about a third of a second after a take-off, gone as long after a landing.
    a.onMessage(kTookOff);
    for (int i = 0; i < 21; ++i)
        segment->update(kStep);
    EXPECT_FLOAT_EQ(a.m_blendFactor, 1.0f);
    a.onMessage(kLanded);
    for (int i = 0; i < 21; ++i)
        segment->update(kStep);
    EXPECT_FLOAT_EQ(a.m_blendFactor, 0.0f);
    // A returning swirl stops at its bush and its time stops growing at 1.5 s.
    for (int i = 0; i < 180; ++i)
        segment->update(kStep);
    EXPECT_EQ(a.m_mode, ASwirlMode::kRest);
    EXPECT_LE(a.m_swirlTime, 1.5f + kStep);
}

// [SECTION] Solving

TEST(PatternBirds, startlingEveryBirdAtOnceSolvesItAndTheActionRunsOnce)
{
    BirdsWorld world;
    auto segment = buildRoom(kDeerRoom, 11);
    ASSERT_NE(segment, nullptr);
    APatternBirds* pattern = findPattern(*segment);
    ASSERT_NE(pattern, nullptr);
    std::vector<APatternBirdsNode*> nodes = objectsOf<APatternBirdsNode>(*segment);
    ASSERT_EQ(nodes.size(), 3u);
    const uint16_t collectable = objectClassTypeId(kClassIdACollectable);
    const size_t before = countOfType(*segment, collectable);

    // Two birds up and down again, then the third alone: never all at once.
    startle(*segment, {nodes[0], nodes[1]});
    EXPECT_EQ(pattern->m_birdsFlying, 2);
    untilAllLanded(*segment, nodes);
    EXPECT_EQ(pattern->m_birdsFlying, 0);
    startle(*segment, {nodes[2]});
    untilAllLanded(*segment, nodes);
    EXPECT_FALSE(pattern->m_activated);

    // All three at once.
    AGameObject* freed = nodes[0]->m_bird;
    freed->retain();
    startle(*segment, nodes);
    ASSERT_TRUE(pattern->m_activated);
    for (APatternBirdsNode* node : nodes) {
        EXPECT_EQ(node->m_lastMessage, kActivated);
        EXPECT_EQ(node->m_bird, nullptr) << "let go";
    }
    EXPECT_EQ(dynamic_cast<ABird*>(freed)->mode(), ABirdMode::kFree);
    EXPECT_FALSE(segment->isUnsolvedPatternNear(glm::vec2(pattern->m_position)));
    // A landing after the activation changes nothing.
    nodes[1]->onMessage(kLanded);
    EXPECT_EQ(nodes[1]->m_lastMessage, kActivated);

    // The gathering takes 5.25 s without an avatar to wait for; the action runs once.
    for (int i = 0; i < 60 * 5; ++i)
        segment->update(kStep);
    EXPECT_FALSE(pattern->m_actionStarted);
    for (int i = 0; i < 60; ++i)
        segment->update(kStep);
    EXPECT_TRUE(pattern->m_actionStarted);
    for (int i = 0; i < 60 * 3; ++i)
        segment->update(kStep);
    EXPECT_EQ(countOfType(*segment, collectable), before + 4);
    for (int i = 0; i < 60 * 10; ++i)
        segment->update(kStep);
    EXPECT_EQ(countOfType(*segment, collectable), before + 4) << "once";
    for (APatternBirdsNode* node : nodes)
        EXPECT_FLOAT_EQ(node->m_blendFactor, 1.0f) << "the bushes stay tinted";
    if (freed->release())
        delete freed;
}

// [SECTION] The scene cache

// The birds an activated pattern set free fly off as free birds; a save and load
// while they are still about brings them back free, not as pattern birds that
// circle their bushes again.
TEST(PatternBirds, birdsSetFreeStayFreeThroughTheSceneCache)
{
    BirdsWorld world;
    seedRandom(5);
    auto segment = buildRoom(kDeerRoom, 5);
    ASSERT_NE(segment, nullptr);
    std::vector<APatternBirdsNode*> nodes = objectsOf<APatternBirdsNode>(*segment);
    ASSERT_FALSE(nodes.empty());
    startle(*segment, nodes);
    ASSERT_TRUE(findPattern(*segment)->m_activated);
    const size_t freed = objectsOf<ABird>(*segment).size();
    ASSERT_EQ(freed, nodes.size());

    segment = throughTheCache(std::move(segment), kDeerRoom);
    ASSERT_NE(segment, nullptr);
    for (int i = 0; i < 30; ++i)
        segment->update(kStep);
    const std::vector<ABird*> birds = objectsOf<ABird>(*segment);
    EXPECT_EQ(birds.size(), freed);
    for (const ABird* bird : birds) {
        EXPECT_EQ(bird->mode(), ABirdMode::kFree);
        EXPECT_EQ(bird->m_homeNode, nullptr);
        EXPECT_TRUE(bird->m_homeNodeName.empty());
    }
}

TEST(PatternBirds, survivesTheSceneCacheAndASaveUnsolvedPartlySolvedAndSolvedAndCanStillBeSolved)
{
    BirdsWorld world;
    const uint16_t collectable = objectClassTypeId(kClassIdACollectable);
    enum class Stage { kUnsolved, kPartly, kSolved };
    for (Stage stage : {Stage::kUnsolved, Stage::kPartly, Stage::kSolved}) {
        SCOPED_TRACE(static_cast<int>(stage));
        // The birds' flights draw from the generator: the same draws in any test order.
        seedRandom(21);
        auto segment = buildRoom(kMasterRoom, 21);
        ASSERT_NE(segment, nullptr);
        APatternBirds* pattern = findPattern(*segment);
        ASSERT_NE(pattern, nullptr);
        std::vector<APatternBirdsNode*> nodes = objectsOf<APatternBirdsNode>(*segment);
        ASSERT_EQ(nodes.size(), 4u);
        const size_t before = countOfType(*segment, collectable);
        const std::string action = pattern->m_action;
        if (stage == Stage::kPartly) {
            startle(*segment, {nodes[0]});
            untilAllLanded(*segment, nodes);
            startle(*segment, {nodes[1], nodes[2]});
        } else if (stage == Stage::kSolved) {
            startle(*segment, nodes);
            ASSERT_TRUE(pattern->m_activated);
            // The gathering, then the action: a way cleared to the exit, the reward.
            for (int i = 0; i < 60 * 20; ++i)
                segment->update(kStep);
            ASSERT_TRUE(pattern->m_actionStarted);
            ASSERT_EQ(countOfType(*segment, collectable), before + 5);
        }
        std::vector<int32_t> messages;
        for (APatternBirdsNode* node : nodes)
            messages.push_back(node->m_lastMessage);
        const size_t rewarded = countOfType(*segment, collectable);

        // Through the scene cache, then a save and a load.
        segment = throughTheCache(std::move(segment), kMasterRoom);
        ASSERT_NE(segment, nullptr);
        segment = throughTheCacheFile(std::move(segment), kMasterRoom);
        ASSERT_NE(segment, nullptr);
        pattern = findPattern(*segment);
        ASSERT_NE(pattern, nullptr);
        EXPECT_EQ(pattern->m_action, action);
        EXPECT_EQ(pattern->m_activated, stage == Stage::kSolved);
        EXPECT_EQ(pattern->m_actionStarted, stage == Stage::kSolved);
        nodes = objectsOf<APatternBirdsNode>(*segment);
        ASSERT_EQ(nodes.size(), 4u);
        EXPECT_EQ(pattern->m_nodes.size(), 4u) << "the nodes joined their pattern again";
        std::vector<int32_t> restoredMessages;
        for (APatternBirdsNode* node : nodes) {
            restoredMessages.push_back(node->m_lastMessage);
            EXPECT_EQ(node->m_pattern, pattern);
            EXPECT_NE(node->m_sitObject, nullptr) << "its bush claimed again";
            EXPECT_TRUE(node->m_blend.isBound());
            if (stage == Stage::kSolved) {
                EXPECT_EQ(node->m_bird, nullptr);
                continue;
            }
            ASSERT_NE(node->m_bird, nullptr) << "its bird claimed again";
            segment->update(kStep);
            EXPECT_EQ(dynamic_cast<ABird*>(node->m_bird)->m_homeNode, node) << "and the bird its home";
        }
        std::sort(messages.begin(), messages.end());
        std::sort(restoredMessages.begin(), restoredMessages.end());
        EXPECT_EQ(restoredMessages, messages);

        if (stage == Stage::kSolved) {
            for (int i = 0; i < 60 * 10; ++i)
                segment->update(kStep);
            EXPECT_EQ(countOfType(*segment, collectable), rewarded) << "no second reward";
            continue;
        }
        // Solve after the round trip: every bird home, then all startled at once.
        untilAllLanded(*segment, nodes);
        EXPECT_FALSE(pattern->m_activated);
        startle(*segment, nodes);
        ASSERT_TRUE(pattern->m_activated);
        for (int i = 0; i < 60 * 20; ++i)
            segment->update(kStep);
        EXPECT_TRUE(pattern->m_actionStarted);
        EXPECT_EQ(countOfType(*segment, collectable), before + 5);

        // And once more through a save and a load, solved: nothing runs again.
        segment = throughTheCacheFile(std::move(segment), kMasterRoom);
        ASSERT_NE(segment, nullptr);
        pattern = findPattern(*segment);
        ASSERT_NE(pattern, nullptr);
        EXPECT_TRUE(pattern->m_actionStarted);
        for (int i = 0; i < 60 * 10; ++i)
            segment->update(kStep);
        EXPECT_EQ(countOfType(*segment, collectable), before + 5);
    }
}

// [SECTION] Records

TEST(PatternBirds, recordsKeepEveryFieldAndDamagedOnesReadAsDefaults)
{
    BirdsWorld world;
    auto segment = buildRoom(kDeerRoom, 3);
    ASSERT_NE(segment, nullptr);
    APatternBirds* pattern = findPattern(*segment);
    ASSERT_NE(pattern, nullptr);
    APatternBirdsNode* node = objectsOf<APatternBirdsNode>(*segment).front();
    node->onMessage(kTookOff);

    ASceneStringTable strings;
    std::vector<uint8_t> record(kPatternBirdsNodeRecordSize, 0xCD);
    ASSERT_TRUE(node->serialize(record, strings));
    auto field = [&record](size_t offset) {
        uint32_t value = 0;
        std::memcpy(&value, record.data() + offset, sizeof(value));
        return value;
    };
    EXPECT_EQ(*strings.getString(field(kPatternBirdsNodeRecordPattern)), "birds");
    EXPECT_EQ(field(kPatternBirdsNodeRecordMessage), static_cast<uint32_t>(kTookOff));
    EXPECT_EQ(*strings.getString(field(kPatternBirdsNodeRecordBird)), node->m_birdName);
    EXPECT_EQ(*strings.getString(field(kPatternBirdsNodeRecordBush)), node->m_bushName);
    EXPECT_EQ(node->m_birdName, std::string(node->getName()) + "_bird");

    const int32_t unknown = 12345;
    std::memcpy(record.data() + kPatternBirdsNodeRecordMessage, &unknown, sizeof(unknown));
    APatternBirdsNode restored;
    ASSERT_TRUE(restored.deserialize(record, strings));
    EXPECT_EQ(restored.m_lastMessage, 0);
    EXPECT_EQ(restored.m_patternName, "birds");
    EXPECT_FALSE(restored.deserialize(std::span<const uint8_t>(record.data(), 52), strings));

    pattern->m_activated = true;
    std::vector<uint8_t> patternRecord(kPatternBirdsRecordSize, 0xCD);
    ASSERT_TRUE(pattern->serialize(patternRecord, strings));
    const float bad = 9.0f;
    std::memcpy(patternRecord.data() + kPatternBirdsRecordProgress, &bad, sizeof(bad));
    APatternBirds back;
    ASSERT_TRUE(back.deserialize(patternRecord, strings));
    EXPECT_TRUE(back.m_activated);
    EXPECT_FALSE(back.m_actionStarted);
    EXPECT_EQ(back.m_action, pattern->m_action);
    EXPECT_EQ(back.m_savedNodeCount, 3u);
    EXPECT_EQ(back.m_progress, 0.0f) << "out of its range";
    EXPECT_STREQ(back.getName(), pattern->getName());
}

// [SECTION] The object harness

TEST(PatternBirds, bothClassesPassTheObjectHarnessWithTheirRecords)
{
    XKServiceScope<XKResourceMgr> resources;
    fixtures::defineEngineLayers(*resources);
    XKServiceScope<AObjectDescManager> registry;
    objectharness::runObjectHarnessFor<APatternBirds>(
        [&](AWorldSegment& segment, glm::vec2 position, const std::string& name) {
            AGameObject* object = registry->createGameObjectByName("patternbirds1", position, &segment, name);
            if (auto* pattern = dynamic_cast<APatternBirds*>(object)) {
                XKKeyValueMap args;
                args.setValue("a", "spawn_obj_nr(a,collectable,2)");
                pattern->parseExtraArg(args);
                pattern->m_activated = true;
            }
            return object;
        });
    objectharness::runObjectHarnessFor<APatternBirdsNode>(
        [&](AWorldSegment& segment, glm::vec2 position, const std::string& name) {
            // Its pattern stands beside it, so its bird sits as a pattern bird (with no
            // avatar to startle it).
            AGameObject* pattern = registry->createGameObjectByName("patternbirds1", position + glm::vec2(300.0f, 0.0f),
                &segment, "harness_pattern");
            EXPECT_NE(pattern, nullptr);
            if (pattern != nullptr)
                segment.addObject(pattern);
            AGameObject* object = registry->createGameObjectByName("patternbirdsnode1", position, &segment, name);
            if (auto* node = dynamic_cast<APatternBirdsNode*>(object)) {
                XKKeyValueMap args;
                args.setValue("cv_pattern", "harness_pattern");
                node->parseExtraArg(args);
            }
            return object;
        });
}

// The object registry: the class table (ids, type ids and record sizes key stored
// scene caches and gameplay tests, so each must stay what it is), the collision-kind
// table, the descriptor cache with its refusals, the factory, and the generated
// descriptors of the data set, which must make every class by name.
#include "objects/object_desc_manager.h"

#include "objects/game_object.h"
#include "objects/object_classes.h"
#include "objects/object_factory.h"
#include "render/resource_mgr.h"
#include "segment/world_segment.h"
#include "support/image_folder_fixtures.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

int errorLines()
{
    return fixtures::countOccurrences(fixtures::errorLog(), "\n");
}

// A descriptor folder of the test's own, relative to the data root (the working
// folder), emptied for every test.
class DescFolder {
public:
    explicit DescFolder(std::string name) : m_name(std::move(name))
    {
        std::filesystem::remove_all(m_name);
        std::filesystem::create_directories(m_name);
    }
    ~DescFolder() { std::filesystem::remove_all(m_name); }
    void write(const std::string& descName, const std::string& text) const
    {
        fixtures::writeText(m_name + "/" + descName + ".ohh", text);
    }
    void remove(const std::string& descName) const { std::filesystem::remove(m_name + "/" + descName + ".ohh"); }
    std::string folder() const { return m_name + "/"; }

private:
    std::string m_name;
};

std::unique_ptr<AGameObject> make(AObjectDescManager& manager, const std::string& name, glm::vec2 position,
    const std::string& instanceName = "", AWorldSegment* segment = nullptr)
{
    return std::unique_ptr<AGameObject>(manager.createGameObjectByName(name, position, segment, instanceName));
}

// What objects that load their art while they are set up need: the process's
// resource manager with the game's layers, and a segment (without ground) whose
// generator picks their variants. Objects made in it must go before it does.
struct ArtScene {
    ArtScene()
    {
        fixtures::defineEngineLayers(*resources);
    }
    XKServiceScope<XKResourceMgr> resources;
    AWorldSegment segment{1};
};

} // namespace

TEST(ObjectDescManager, classTableAsGiven)
{
    struct Row {
        const char* name;
        int32_t classId;
        uint16_t typeId;
        uint32_t recordSize; // 0: never written to a scene cache
    };
    // In the order the table is filled.
    const Row kRows[] = {
        {"ATree", 1, 102, 68}, {"ATree2", 2, 102, 80}, {"AGroundObject", 4, 106, 72}, {"ABush", 6, 103, 76},
        {"ABushSparse", 71, 115, 76}, {"AStone", 7, 107, 68}, {"AOrmbunke", 5, 104, 88}, {"ARock", 3, 108, 68},
        {"AGrass", 8, 105, 72}, {"APatch", 2004, 16, 0}, {"ARockSquare", 9, 109, 76}, {"AWaterLily", 32, 150, 68},
        {"AWaterLilyFlower", 33, 151, 80}, {"AStonePattern", 64, 107, 68}, {"AOrmbunkePattern", 65, 110, 88},
        {"AOrmbunkeJump", 66, 111, 88}, {"ABushJump", 67, 113, 76}, {"ARockJump", 68, 112, 68},
        {"ABushTeleport", 69, 114, 80}, {"ATree2Danger", 70, 102, 80}, {"ACat", 1005, 1128, 72},
        {"ASnake", 1006, 1129, 76}, {"AWolf", 1001, 1125, 80}, {"ADeer", 1002, 1126, 88},
        {"ARabbit", 1003, 1127, 88}, {"ABird", 1004, 1600, 96}, {"ARhetor", 1007, 1400, 80},
        {"ASnakeSpit", 1008, 1130, 0}, {"ABeeSwarm", 1009, 1131, 68}, {"ATurtle", 1010, 1132, 80},
        {"ASheep", 1011, 1133, 84}, {"AFish", 1012, 1134, 80}, {"AObjectToggle", 2001, 4201, 56},
        {"ATriggerPoint", 2002, 4098, 60}, {"ACellBlocker", 2010, 4097, 68}, {"ASlopeBlocker", 2011, 8192, 52},
        {"ASlopeBottom", 2012, 8193, 52}, {"AObjectBlocker", 2013, 4097, 0}, {"AParticleLine", 4001, 2048, 0},
        {"APyramid3d", 1501, 2049, 64}, {"ASphere3d", 1502, 2050, 76}, {"ASphereBucky3d", 1503, 2053, 76},
        {"AChangeObject", 1504, 2054, 52}, {"AComplexPattern", 5001, 4099, 76}, {"ACPObject", 5002, 4100, 0},
        {"AGate", 6001, 4202, 72}, {"AAutomaton", 5004, 4097, 68}, {"AObjectMoveZ", 5005, 4097, 88},
        {"APatternStones", 5006, 4101, 72}, {"APatternDestroy", 5007, 4101, 72}, {"APatternBirds", 5009, 4101, 64},
        {"APatternBirdsNode", 5008, 4097, 68}, {"APatternWater", 5010, 4101, 72}, {"ASubEntrance", 6002, 4203, 88},
        {"AOneWaySlope", 6003, 4204, 92}, {"ACollectable", 1701, 2051, 68}, {"ACollCluster", 1702, 4097, 0},
        {"AWolfMoon", 1703, 2052, 0}, {"AWolfBoss", 1200, 1200, 0}, {"ARabbitBoss", 1201, 1201, 0},
        {"AAvatarBoss", 1202, 1202, 0},
    };
    ASSERT_EQ(std::size(kRows), static_cast<size_t>(kObjectClassCount));
    AObjectDescManager manager;
    EXPECT_EQ(manager.classCount(), 61u);
    int saved = 0;
    for (int32_t i = 0; i < kObjectClassCount; ++i) {
        const Row& row = kRows[i];
        const AObjectClassEntry& entry = kObjectClasses[i];
        EXPECT_STREQ(entry.name, row.name) << i;
        EXPECT_EQ(entry.classId, row.classId) << row.name;
        EXPECT_EQ(entry.typeId, row.typeId) << row.name;
        EXPECT_EQ(entry.recordSize, row.recordSize) << row.name;
        EXPECT_EQ(findObjectClass(row.classId), &entry) << row.name;
        EXPECT_EQ(manager.findClassId(row.name), row.classId) << row.name;
        std::string name;
        manager.getClassName(row.classId, name);
        EXPECT_EQ(name, row.name) << row.classId;
        saved += row.recordSize != kNoSaveRecord ? 1 : 0;
    }
    // With the entrance, which the segment makes itself, 52 classes are saved (the
    // cat with the animals' common head alone).
    EXPECT_EQ(saved, 51);
    // Not made by the factory, or not classes at all:
    for (const char* name : {"AEntrance", "AAvatar", "ASheepProxy", "AGameObject", "atree", "ATree ", ""})
        EXPECT_EQ(manager.findClassId(name), 0) << name;
    for (const int32_t id : {0, 2003, 1300, 1301, -1, 99999}) {
        std::string name = "unchanged";
        manager.getClassName(id, name);
        EXPECT_EQ(name, "unchanged") << id;
        EXPECT_EQ(findObjectClass(id), nullptr) << id;
        EXPECT_EQ(constructGameObject(id), nullptr) << id;
    }
}

TEST(ObjectDescManager, collisionKinds)
{
    struct Case {
        const char* name;
        int32_t value;
    };
    const Case kCases[] = {
        {"kStatic", 0}, {"kStaticSoft", 1}, {"kMovable", 2}, {"kStaticSoftSmall", 16}, {"kParticles", 32},
        {"kMovableAir", 64}, {"kTrigger", 128}, {"kPatch", 256}, {"kMeta", 512},
        {"kstatic", -1}, {"", -1}, {"kWater", -1},
    };
    AObjectDescManager manager;
    for (const Case& c : kCases)
        EXPECT_EQ(manager.getCollisionKind(c.name), c.value) << c.name;
}

// Each row's header is the file that declares the class, so the factory's includes
// and the table cannot drift apart unnoticed.
TEST(ObjectDescManager, everyClassLivesInTheHeaderItsRowNames)
{
    const char* sourceDir = std::getenv("VELDRUNE_SOURCE_DIR");
    if (sourceDir == nullptr)
        GTEST_SKIP() << "VELDRUNE_SOURCE_DIR is not set (the test command sets it)";
    for (const AObjectClassEntry& entry : kObjectClasses) {
        std::ifstream in(std::string(sourceDir) + "/" + entry.header);
        ASSERT_TRUE(in.good()) << entry.header;
        std::stringstream text;
        text << in.rdbuf();
        // Directly or through a base of its family (the scenery's static object, ...).
        EXPECT_NE(text.str().find(std::string("class ") + entry.name + " : public A"), std::string::npos)
            << entry.name << " in " << entry.header;
    }
}

TEST(ObjectDescManager, factoryConstructsEveryClassOfTheTable)
{
    for (const AObjectClassEntry& entry : kObjectClasses) {
        std::unique_ptr<AGameObject> object(constructGameObject(entry.classId));
        ASSERT_NE(object, nullptr) << entry.name;
        EXPECT_EQ(object->m_classId, entry.classId) << entry.name;
        EXPECT_FALSE(object->hasName()) << entry.name;
        EXPECT_EQ(object->getRetainCount(), 0) << entry.name;
    }
}

TEST(ObjectDescManager, descriptorIsReadOnceAndKept)
{
    DescFolder folder("desc_cache_fixture");
    folder.write("bush", "class=ABush\ntype=static\ncoll_type=kStaticSoft\ncoll_radius=40\n");
    AObjectDescManager manager(folder.folder());
    fixtures::clearErrorLog();
    const AGameObjectDesc* first = manager.getObjectDesc("bush");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_name, "bush");
    EXPECT_EQ(first->m_path, folder.folder() + "bush.ohh");
    EXPECT_EQ(first->m_classId, 6);
    // Changed or gone on disk: the cached descriptor stays as it was read.
    folder.write("bush", "class=ARock\ncoll_type=kStatic\ncoll_radius=99\n");
    EXPECT_EQ(manager.getObjectDesc("bush"), first);
    folder.remove("bush");
    EXPECT_EQ(manager.getObjectDesc("bush"), first);
    EXPECT_EQ(first->m_className, "ABush");
    EXPECT_FLOAT_EQ(first->m_collision.radius, 40.0f);
    EXPECT_EQ(manager.cachedDescCount(), 1u);
    EXPECT_EQ(errorLines(), 0) << fixtures::errorLog();
}

TEST(ObjectDescManager, refusedDescriptorsAreNotCachedAndAreReadAgain)
{
    DescFolder folder("desc_refusal_fixture");
    folder.write("entrance", "class=AEntrance\ncoll_type=kTrigger\n");
    folder.write("noclass", "coll_type=kStatic\n");
    AObjectDescManager manager(folder.folder());
    struct Case {
        const char* name;
        std::vector<const char*> lines; // the lines each request logs
    };
    const Case kCases[] = {
        {"entrance", {"Undefined object class! Aborting. desc_refusal_fixture/entrance.ohh (class 'AEntrance')\n"}},
        {"noclass", {"Undefined object class! Aborting. desc_refusal_fixture/noclass.ohh (class '')\n"}},
        // A missing file: the reader names it, then the class lookup refuses it.
        {"missing", {"Couldn't load game object desc: desc_refusal_fixture/missing.ohh\n",
                        "Undefined object class! Aborting. desc_refusal_fixture/missing.ohh (class '')\n"}},
        {"../data/world/objects/rocklarge", {"leads out of the data folder: ../data/world/objects/rocklarge\n"}},
        {"/etc/hostname", {"leads out of the data folder: /etc/hostname\n"}},
        {"sub\\rock", {"leads out of the data folder: sub\\rock\n"}},
        {"a..b", {"leads out of the data folder: a..b\n"}},
    };
    for (const Case& c : kCases) {
        fixtures::clearErrorLog();
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(manager.getObjectDesc(c.name), nullptr) << c.name;
            EXPECT_EQ(make(manager, c.name, {10.0f, 20.0f}), nullptr) << c.name;
        }
        // Each of the four requests logged its lines again.
        for (const char* line : c.lines)
            EXPECT_EQ(fixtures::countInErrorLog(line), 4) << c.name << fixtures::errorLog();
        EXPECT_EQ(errorLines(), 4 * static_cast<int>(c.lines.size())) << c.name << fixtures::errorLog();
    }
    EXPECT_EQ(manager.cachedDescCount(), 0u);
    // Mended on disk, the next request reads the file again and takes it.
    folder.write("entrance", "class=ATriggerPoint\ncoll_type=kTrigger\n");
    const AGameObjectDesc* mended = manager.getObjectDesc("entrance");
    ASSERT_NE(mended, nullptr);
    EXPECT_EQ(mended->m_classId, 2002);
    // A name in a subfolder stays inside the descriptor folder and is allowed.
    folder.write("sub/rock", "class=ARock\ncoll_type=kStatic\n");
    EXPECT_NE(manager.getObjectDesc("sub/rock"), nullptr);
}

TEST(ObjectDescManager, createsSetsUpAndNamesTheObject)
{
    DescFolder folder("desc_create_fixture");
    folder.write("rock", "class=ARock\ntype=dynamic\ngraphics=data/static/rocks/large/\ncolors=data/colors/rock.clr\n"
                         "coll_type=kStatic\ncoll_radius=40\ncoll_height=70\n"
                         "coll_mass=5\ncoll_spring=30000\ncoll_friction=0.5\naabb_radius=55\nobj_sparse=1\np1=1\np2=3\n");
    ArtScene art;
    AObjectDescManager manager(folder.folder());
    fixtures::clearErrorLog();
    std::unique_ptr<AGameObject> rock = make(manager, "rock", {100.0f, -50.0f}, "rock_a", &art.segment);
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(rock->m_classId, 3);
    EXPECT_EQ(rock->m_typeId, 108);
    EXPECT_EQ(rock->m_agot, kAgotDynamic);
    EXPECT_STREQ(rock->getName(), "rock_a");
    EXPECT_EQ(rock->m_position, glm::vec3(100.0f, -50.0f, 0.0f)); // no ground: height 0
    EXPECT_EQ(rock->m_body.x, 100.0f);
    EXPECT_EQ(rock->m_body.y, -50.0f);
    EXPECT_EQ(rock->m_body.radius, 40.0f);
    EXPECT_EQ(rock->m_body.height, 70.0f);
    EXPECT_EQ(rock->m_body.mass, 5.0f);
    EXPECT_EQ(rock->m_body.spring, 30000.0f);
    EXPECT_EQ(rock->m_body.friction, 0.5f);
    EXPECT_EQ(rock->m_body.kind, kStatic);
    EXPECT_EQ(rock->m_aabbRadius, 55.0f);
    EXPECT_NE(rock->m_flags & kObjectFlagSparse, 0u);
    EXPECT_EQ(rock->m_box.minX, 45.0f);
    EXPECT_EQ(rock->m_box.maxY, 5.0f);
    EXPECT_EQ(rock->getRetainCount(), 0); // the caller's to add or delete
    // Without an instance name the object stays unnamed until it is asked for one.
    std::unique_ptr<AGameObject> unnamed = make(manager, "rock", {-7.9f, 3.2f}, "", &art.segment);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_FALSE(unnamed->hasName());
    EXPECT_EQ(errorLines(), 0) << fixtures::errorLog();
}

TEST(ObjectDescManager, createRefusesNullAndUnknownClassIds)
{
    AObjectDescManager manager;
    fixtures::clearErrorLog();
    EXPECT_EQ(manager.createGameObject(nullptr, {0.0f, 0.0f}, nullptr, "x"), nullptr);
    EXPECT_EQ(errorLines(), 0);
    AGameObjectDesc desc;
    desc.m_className = "AEntrance";
    desc.m_classId = 2003;
    EXPECT_EQ(manager.createGameObject(&desc, {0.0f, 0.0f}, nullptr, "x"), nullptr);
    EXPECT_EQ(fixtures::countInErrorLog("AGameObject class id AEntrance is not defined, configuration error.\n"), 1)
        << fixtures::errorLog();
    EXPECT_EQ(errorLines(), 1);
}

// The loader thread and the main thread ask for descriptors at the same time: each
// name is read once and everybody gets the same descriptor.
TEST(ObjectDescManager, concurrentRequestsShareOneDescriptorPerName)
{
    constexpr int kNames = 24;
    constexpr int kThreads = 6;
    DescFolder folder("desc_threads_fixture");
    for (int i = 0; i < kNames; ++i)
        folder.write("d" + std::to_string(i), "class=ABush\ncoll_type=kStaticSoft\np1=" + std::to_string(i) + "\n");
    AObjectDescManager manager(folder.folder());
    std::vector<std::vector<const AGameObjectDesc*>> seen(kThreads, std::vector<const AGameObjectDesc*>(kNames));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < kThreads) {
            }
            for (int k = 0; k < kNames; ++k) {
                const int i = (k + t * 5) % kNames; // every thread in its own order
                seen[t][i] = manager.getObjectDesc("d" + std::to_string(i));
                std::unique_ptr<AGameObject> object(
                    manager.createGameObject(seen[t][i], {static_cast<float>(i), 0.0f}, nullptr, ""));
                EXPECT_NE(object, nullptr);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(manager.cachedDescCount(), static_cast<size_t>(kNames));
    for (int i = 0; i < kNames; ++i) {
        ASSERT_NE(seen[0][i], nullptr) << i;
        EXPECT_EQ(seen[0][i]->m_p1, i);
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(seen[t][i], seen[0][i]) << i << " " << t;
    }
}

// The data set's descriptors: every one is accepted, together they name every class
// of the table, and each makes its class with the class's type id.
TEST(ObjectDescManager, generatedDescriptorsMakeEveryClassByName)
{
    const std::filesystem::path folder = std::filesystem::path(kObjectDescFolder);
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    ArtScene art;
    AObjectDescManager manager;
    fixtures::clearErrorLog();
    std::set<int32_t> classes;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != kObjectDescExtension)
            continue;
        const std::string name = entry.path().stem().string();
        ++count;
        const AGameObjectDesc* desc = manager.getObjectDesc(name);
        ASSERT_NE(desc, nullptr) << name;
        EXPECT_TRUE(desc->m_agot == kAgotStatic || desc->m_agot == kAgotDynamic) << name;
        EXPECT_GE(static_cast<int32_t>(desc->m_collision.kind), 0) << name;
        if (desc->m_agot == kAgotDynamic && desc->m_collision.kind == kMovable) {
            EXPECT_GT(desc->m_collision.mass, 0.0f) << name; // the collision step divides by it
        }
        std::unique_ptr<AGameObject> object = make(manager, name, {250.0f, 125.0f}, name, &art.segment);
        ASSERT_NE(object, nullptr) << name;
        EXPECT_EQ(object->m_classId, desc->m_classId) << name;
        EXPECT_EQ(object->m_typeId, findObjectClass(desc->m_classId)->typeId) << name;
        classes.insert(desc->m_classId);
    }
    EXPECT_GE(count, kObjectClassCount);
    for (const AObjectClassEntry& entry : kObjectClasses)
        EXPECT_EQ(classes.count(entry.classId), 1u) << "no descriptor makes " << entry.name;
    EXPECT_EQ(errorLines(), 0) << fixtures::errorLog();
}

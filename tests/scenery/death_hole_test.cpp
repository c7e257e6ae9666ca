// The death hole: what it catches, the growing catch radius, the push of the open
// phase, the closing that puts everything back and tells the owner, the hole that
// ends without restoring, the rumble, and the finish before a cache write (which
// leaves no grade behind, tells a turtle owner and keeps quiet to the avatar).
#include "scenery/death_hole.h"

#include "creatures/turtle.h"
#include "scenery/support/portal_scene.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using specialtest::SpecialScene;
constexpr float kDt = 1.0f / 60.0f;

struct HoleScene : SpecialScene {
    HoleScene()
    {
        AGroundGrid* grid = segment.getGroundGridAt(100.0f, 100.0f);
        decal.x = 100.0f;
        decal.y = 0.0f;
        decal.scale = 1.0f;
        decal.angle = 0.5f;
        grid->m_groundDecals.assign(1, decal);
        far.x = 1500.0f;
        far.scale = 1.0f;
        grid->m_groundDecals.push_back(far);
        grids.push_back(grid);
        rock = std::make_unique<scenerytest::Recorder>(108, glm::vec2(100.0f, 0.0f));
        rock->m_agot = kAgotStatic;
        rock->retain(); // the test's own hold
        animal = std::make_unique<scenerytest::Recorder>(1200, glm::vec2(0.0f, 120.0f));
        animal->m_agot = kAgotDynamic;
        animal->retain();
        owner = std::make_unique<scenerytest::Recorder>(1024, glm::vec2(0.0f, 0.0f));
        owner->retain();
        objects = {rock.get(), animal.get(), nullptr, owner.get()};
    }
    ~HoleScene()
    {
        // The hole gave every reference back through the segment, which must not delete
        // the test's objects.
        segment.m_removedHeldObjects.clear();
    }

    AGroundDecal& liveDecal() { return grids[0]->m_groundDecals[0]; }

    AGroundDecal decal;
    AGroundDecal far;
    std::vector<AGroundGrid*> grids;
    std::unique_ptr<scenerytest::Recorder> rock;
    std::unique_ptr<scenerytest::Recorder> animal;
    std::unique_ptr<scenerytest::Recorder> owner;
    std::vector<AGameObject*> objects;
};

void runHole(ADeathHole& hole, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i)
        hole.update(kDt);
}

} // namespace

TEST(DeathHole, catchesDecalsInItsRectangleAndObjectsButNotTheExcluded)
{
    HoleScene scene;
    ADeathHole hole;
    hole.setObjects(scene.grids, scene.objects, {-500.0f, -500.0f, 500.0f, 500.0f}, scene.owner.get(),
        scene.owner.get());
    EXPECT_EQ(hole.decalCount(), 1u);
    EXPECT_EQ(hole.objectCount(), 2u) << "null and the excluded object are left out";
    EXPECT_EQ(scene.rock->getRetainCount(), 2);
}

TEST(DeathHole, catchRadiusGrowsOverTheOpenPhaseOnly)
{
    HoleScene scene;
    ADeathHole hole;
    hole.setObjects({}, {}, {0.0f, 0.0f, 0.0f, 0.0f}, nullptr, nullptr);
    hole.startRumble({0.0f, 0.0f});
    EXPECT_FALSE(hole.containsPoint({1.0f, 0.0f})) << "rumbling alone catches nothing";
    hole.open({0.0f, 0.0f}, 400.0f, 2.0f, true);
    EXPECT_FALSE(hole.containsPoint({1.0f, 0.0f})) << "radius 0 at the opening";
    runHole(hole, 60);
    const float half = std::sqrt(0.5f) * (400.0f * 1.35f + 20.0f);
    EXPECT_TRUE(hole.containsPoint({half - 5.0f, 0.0f}));
    EXPECT_FALSE(hole.containsPoint({half + 5.0f, 0.0f}));
}

TEST(DeathHole, openPushesOutThenClosingPutsEverythingBackAndTellsTheOwner)
{
    HoleScene scene;
    auto* hole = new ADeathHole();
    hole->setObjects(scene.grids, scene.objects, {-500.0f, -500.0f, 500.0f, 500.0f}, nullptr, scene.owner.get());
    hole->open({0.0f, 0.0f}, 400.0f, 2.0f, true);
    scene.segment.addLogicObject(hole);
    scene.segment.update(0.0f);

    hole->update(kDt);
    // k = duration x size x 150 at the start; 100 units out: 1200 x dt outward.
    EXPECT_NEAR(scene.rock->m_position.x, 100.0f + (2.0f - kDt) * 400.0f * 150.0f / 100.0f * kDt, 0.5f);
    EXPECT_GT(scene.liveDecal().x, 100.0f);
    EXPECT_LT(scene.liveDecal().scale, 1.0f);
    EXPECT_TRUE(scene.effects->hsvOn);

    runHole(*hole, 121);
    EXPECT_TRUE(hole->isClosing());
    const float animalPushed = scene.animal->m_position.y;
    runHole(*hole, 200);
    EXPECT_TRUE(hole->hasEnded());
    EXPECT_EQ(scene.owner->messages, std::vector<int32_t>{ADeathHole::kMessageEnded});
    EXPECT_FLOAT_EQ(scene.rock->m_position.x, 100.0f) << "scenery back exactly";
    EXPECT_FLOAT_EQ(scene.liveDecal().x, 100.0f);
    EXPECT_FLOAT_EQ(scene.liveDecal().scale, 1.0f);
    EXPECT_FLOAT_EQ(scene.liveDecal().angle, 0.5f);
    EXPECT_FLOAT_EQ(scene.animal->m_position.y, animalPushed) << "an animal is not pulled back";
    EXPECT_FALSE(scene.effects->hsvOn);
    EXPECT_EQ(scene.rock->getRetainCount(), 1) << "every hold given back";
    EXPECT_EQ(scene.owner->getRetainCount(), 1);
    scene.segment.update(0.0f); // the removal deletes the hole
    EXPECT_EQ(scene.segment.getLogicObjects().size(), 0u);
}

TEST(DeathHole, withoutRestoreEverythingStaysDisplaced)
{
    HoleScene scene;
    ADeathHole hole;
    hole.setObjects(scene.grids, scene.objects, {-500.0f, -500.0f, 500.0f, 500.0f}, nullptr, scene.owner.get());
    hole.open({0.0f, 0.0f}, 400.0f, 1.0f, false);
    runHole(hole, 61);
    EXPECT_TRUE(hole.hasEnded());
    EXPECT_EQ(scene.owner->messages, std::vector<int32_t>{ADeathHole::kMessageEnded});
    EXPECT_GT(scene.rock->m_position.x, 100.0f);
    EXPECT_GT(scene.liveDecal().x, 100.0f);
    EXPECT_FALSE(scene.effects->hsvOn);
}

// Cut short by a cache write, the hole puts everything back and leaves no grade.
// The avatar, which goes on in another room, is not told: a tree grown on that word
// would stand in the room the avatar is in now, at the old room's coordinates. A
// turtle, which lives in the hole's room and points at its hole, is told and let go.
TEST(DeathHole, finishBeforeACacheWriteRestoresAndTellsOnlyAnOwnerOfItsScene)
{
    struct Case {
        const char* owner;
        uint16_t typeId;
        bool told;
    };
    const Case kCases[] = {
        {"the avatar", 1024, false},
        {"a turtle", ATurtle::kTypeId, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.owner);
        HoleScene scene;
        scene.owner->m_typeId = c.typeId;
        auto hole = std::make_unique<ADeathHole>();
        hole->setObjects(scene.grids, scene.objects, {-500.0f, -500.0f, 500.0f, 500.0f}, nullptr, scene.owner.get());
        hole->open({0.0f, 0.0f}, 400.0f, 2.0f, true);
        runHole(*hole, 30);
        EXPECT_TRUE(scene.effects->hsvOn);
        hole->prepareForSave();
        EXPECT_FLOAT_EQ(scene.rock->m_position.x, 100.0f);
        EXPECT_FLOAT_EQ(scene.liveDecal().x, 100.0f);
        EXPECT_FALSE(scene.effects->hsvOn);
        EXPECT_EQ(scene.owner->messages,
            c.told ? std::vector<int32_t>{ADeathHole::kMessageEnded} : std::vector<int32_t>{});
        EXPECT_EQ(scene.owner->getRetainCount(), c.told ? 1 : 2) << "the avatar stays held until the hole goes";
        hole->prepareForSave();
        runHole(*hole, 300);
        EXPECT_EQ(scene.owner->messages.size(), c.told ? 1u : 0u) << "finished once, and for good";
        hole.reset();
        EXPECT_EQ(scene.owner->messages.size(), c.told ? 1u : 0u) << "deleted without a word";
        EXPECT_EQ(scene.owner->getRetainCount(), 1);
    }
}

TEST(DeathHole, rumbleTremblesDecalsAndShovesNearObjects)
{
    HoleScene scene;
    ADeathHole hole;
    hole.setObjects(scene.grids, scene.objects, {-500.0f, -500.0f, 500.0f, 500.0f}, nullptr, nullptr);
    hole.startRumble({0.0f, 0.0f});
    runHole(hole, 30);
    EXPECT_NE(scene.liveDecal().x, 100.0f);
    EXPECT_FALSE(hole.hasEnded());
    hole.prepareForSave();
    EXPECT_FLOAT_EQ(scene.liveDecal().x, 100.0f);
}

// The scene is torn down while its hole is still open (the ending's hole when the
// vision is freed): what the scene and the hole alone held is deleted, each once,
// whether it stood in the scene's lists or was taken out of them while caught.
TEST(DeathHole, aSceneTornDownUnderAnOpenHoleDeletesWhatItHeld)
{
    struct Counted : scenerytest::Recorder {
        Counted(int& deletions, glm::vec2 at) : Recorder(108, at), deletions(deletions) { m_agot = kAgotStatic; }
        ~Counted() override { ++deletions; }
        int& deletions;
    };
    int deletions = 0;
    {
        SpecialScene scene;
        std::vector<AGameObject*> caught;
        for (int i = 0; i < 3; ++i) {
            auto* object = new Counted(deletions, glm::vec2(100.0f * static_cast<float>(i), 0.0f));
            scene.segment.addStaticObject(object, true);
            caught.push_back(object);
        }
        auto* hole = new ADeathHole();
        hole->setObjects({}, caught, {-500.0f, -500.0f, 500.0f, 500.0f}, nullptr, nullptr);
        hole->open(glm::vec2(0.0f), 300.0f, 5.0f, false);
        scene.segment.addLogicObject(hole);
        scene.run(0.1f);
        // One of them taken out of the scene while the hole holds it.
        scene.segment.removeStaticObject(caught.back());
        scene.run(0.1f);
        EXPECT_EQ(deletions, 0) << "the hole still holds them";
        scene.segment.clear();
        EXPECT_EQ(deletions, 3);
    }
    EXPECT_EQ(deletions, 3);
}

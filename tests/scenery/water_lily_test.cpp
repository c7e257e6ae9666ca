// Water lilies and their flowers: lighting by a touch and pushing away from it, the
// drift that bounces off the shore and dies down, the flower's spring home, its
// report to the water puzzle once it has stayed lit long enough, the records, and how
// far the data set's leaves and flowers drift when the avatar wades through them.
#include "scenery/water_lily.h"
#include "scenery/water_lily_flower.h"

#include "core/random.h"
#include "objects/avatar_test_rig.h"
#include "objects/object_desc_manager.h"
#include "scenery/support/portal_scene.h"
#include "segment/water_area.h"
#include "streaming/scene_string_table.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using specialtest::SpecialScene;
constexpr float kDt = 1.0f / 60.0f;
constexpr float kPondHalf = 512.0f; // the pond: a square of water about the origin, on sample edges

// A scene whose middle is a pond (ground kind 19) with a water area over it.
struct PondScene : SpecialScene {
    PondScene()
    {
        for (auto& grid : segment.m_groundGrids) {
            const glm::vec2 origin = grid->getOrigin();
            const float step = segment.m_cellSize / static_cast<float>(segment.m_gridResolution);
            for (int32_t r = 0; r < segment.m_gridResolution; ++r) {
                for (int32_t c = 0; c < segment.m_gridResolution; ++c) {
                    const glm::vec2 p = origin + step * glm::vec2(static_cast<float>(c), static_cast<float>(r));
                    if (std::fabs(p.x) < kPondHalf && std::fabs(p.y) < kPondHalf)
                        grid->sampleAt(c, r).kind = 19;
                }
            }
        }
        auto area = std::make_unique<AWaterArea>();
        area->m_segment = &segment;
        area->m_rect = {-kPondHalf, -kPondHalf, kPondHalf, kPondHalf};
        area->m_waterLevel = scenerytest::kGroundHeight + 35.0f;
        area->m_ripples.initRipples(&segment);
        segment.m_waterAreas.push_back(std::move(area));
    }
};

float speedOf(const AWaterDrift& drift)
{
    return glm::length(drift.velocity);
}

} // namespace

TEST(WaterLily, touchLightsNearAndPushesAway)
{
    struct Case {
        float distance;
        bool lit;
        bool pushed;
    };
    const Case cases[] = {{50.0f, true, true}, {110.0f, false, true}, {130.0f, false, false}};
    for (const Case& c : cases) {
        PondScene scene;
        AWaterLily* lily = scene.make<AWaterLily>("waterlily", {0.0f, 0.0f}, "lily");
        scene.avatar.place({-c.distance, 0.0f});
        scene.send(*lily, 4, &scene.avatar);
        EXPECT_EQ(lily->m_litTimer > 0.0f, c.lit) << c.distance;
        EXPECT_EQ(lily->m_drift.drifting, c.pushed) << c.distance;
        if (c.pushed) {
            EXPECT_GT(lily->m_drift.velocity.x, 0.0f) << "away from the sender";
        }
    }
}

TEST(WaterLily, litLilyGlowsThenFades)
{
    // A drifting lit lily lights again where it meets a ring of its own ripple, as the
    // random draws of its drift decide: a fixed seed makes the run the same whatever
    // ran before it on this thread.
    seedRandom(20261215);
    PondScene scene;
    AWaterLily* lily = scene.make<AWaterLily>("waterlily", {0.0f, 0.0f}, "lily");
    scene.avatar.place({-50.0f, 0.0f});
    scene.send(*lily, 4, &scene.avatar);
    for (int i = 0; i < 30; ++i)
        lily->update(kDt);
    EXPECT_FLOAT_EQ(lily->m_glow, 1.0f);
    for (int i = 0; i < 240; ++i)
        lily->update(kDt);
    EXPECT_FLOAT_EQ(lily->m_glow, 0.0f);
    // Message 7 lights it again only when its light is nearly out.
    lily->m_litTimer = 2.0f;
    lily->onMessage(7);
    EXPECT_FLOAT_EQ(lily->m_litTimer, 2.0f);
    lily->m_litTimer = 0.5f;
    lily->onMessage(7);
    EXPECT_FLOAT_EQ(lily->m_litTimer, AWaterLily::kLitTime);
}

TEST(WaterLily, driftBouncesOffTheShoreAndDiesDown)
{
    PondScene scene;
    AWaterLily* lily = scene.make<AWaterLily>("waterlily", {kPondHalf - 40.0f, 0.0f}, "lily");
    lily->applyImpulse(2000000.0f, {1.0f, 0.0f});
    ASSERT_TRUE(lily->m_drift.drifting);
    float maxX = lily->m_position.x;
    for (int i = 0; i < 1200 && lily->m_drift.drifting; ++i) {
        lily->update(kDt);
        maxX = std::max(maxX, lily->m_position.x);
        EXPECT_LT(speedOf(lily->m_drift), 40000.0f);
    }
    EXPECT_LT(maxX, kPondHalf + 20.0f) << "it never goes onto land";
    EXPECT_FALSE(lily->m_drift.drifting) << "the drift dies down";
}

TEST(WaterLilyFlower, reportsToItsPuzzleOnceReadyAndStaysLit)
{
    PondScene scene;
    AWaterLilyFlower* flower = scene.make<AWaterLilyFlower>("waterlily_flower", {0.0f, 0.0f}, "flower");
    scenerytest::Recorder puzzle(4101, {300.0f, 300.0f});
    puzzle.answer = true;
    scene.send(*flower, AWaterLilyFlower::kMessageReport, &puzzle);
    EXPECT_EQ(flower->m_puzzle, &puzzle);
    EXPECT_EQ(puzzle.requests, std::vector<int32_t>{AWaterLilyFlower::kMessageReport});

    // Lit for 5 s with more than 3 s left: the next check reports.
    flower->m_lit = true;
    flower->m_litTime = 4.0f;
    flower->m_litFor = 4.9f;
    flower->update(kDt);
    EXPECT_TRUE(puzzle.messages.empty()) << "not lit long enough yet";
    for (int i = 0; i < 10; ++i)
        flower->update(kDt);
    EXPECT_EQ(puzzle.messages, std::vector<int32_t>{AWaterLilyFlower::kMessageReport});
    EXPECT_TRUE(flower->m_done);
    for (int i = 0; i < 600; ++i)
        flower->update(kDt);
    EXPECT_TRUE(flower->m_lit) << "done flowers stay lit";
    EXPECT_FLOAT_EQ(flower->lightValue(), 1.0f);
}

TEST(WaterLilyFlower, withoutPuzzleItGoesDarkAgain)
{
    PondScene scene;
    AWaterLilyFlower* flower = scene.make<AWaterLilyFlower>("waterlily_flower", {0.0f, 0.0f}, "flower");
    scene.avatar.place({-50.0f, 0.0f});
    scene.send(*flower, 4, &scene.avatar);
    EXPECT_TRUE(flower->m_lit);
    EXPECT_FLOAT_EQ(flower->lightValue(), 2.1f / 3.0f);
    for (int i = 0; i < 240; ++i)
        flower->update(kDt);
    EXPECT_FALSE(flower->m_lit);
    EXPECT_FALSE(flower->m_done);
}

TEST(WaterLilyFlower, springPullsItHome)
{
    // The drift turns and damps by random draws: a fixed seed makes the run the same
    // whatever ran before it on this thread.
    seedRandom(20261215);
    PondScene scene;
    AWaterLilyFlower* flower = scene.make<AWaterLilyFlower>("waterlily_flower", {0.0f, 0.0f}, "flower");
    flower->applyImpulse(3000000.0f, {0.0f, 1.0f});
    float farthest = 0.0f;
    for (int i = 0; i < 1800; ++i) {
        flower->update(kDt);
        farthest = std::max(farthest, glm::distance(glm::vec2(flower->m_position), flower->m_home));
    }
    EXPECT_GT(farthest, 30.0f);
    // It stops where spring and damping leave it less than 1 unit per second. That can
    // happen at any turn of its swing, but the swings die down fast: it comes to rest
    // within a tenth of its farthest swing from home (a twenty-fifth at most over 300
    // seeds).
    EXPECT_LT(glm::distance(glm::vec2(flower->m_position), flower->m_home), farthest / 10.0f);
}

TEST(WaterLily, recordsBringLiliesBackDarkAndDoneFlowersLit)
{
    PondScene scene;
    AWaterLily* lily = scene.make<AWaterLily>("waterlily", {0.0f, 0.0f}, "lily");
    lily->m_litTimer = 3.0f;
    lily->m_glow = 1.0f;
    ASceneStringTable strings;
    std::vector<uint8_t> record(AWaterLily::kRecordSize);
    ASSERT_TRUE(lily->serialize(record, strings));
    AWaterLily restoredLily;
    restoredLily.setSegment(&scene.segment);
    ASSERT_TRUE(restoredLily.deserialize(record, strings));
    EXPECT_FLOAT_EQ(restoredLily.m_glow, 0.0f);
    EXPECT_FLOAT_EQ(restoredLily.m_scale, lily->m_scale);
    EXPECT_FLOAT_EQ(restoredLily.m_angle, lily->m_angle);

    AWaterLilyFlower* flower = scene.make<AWaterLilyFlower>("waterlily_flower", {100.0f, 0.0f}, "flower");
    flower->m_done = true;
    std::vector<uint8_t> flowerRecord(AWaterLilyFlower::kRecordSize);
    ASSERT_TRUE(flower->serialize(flowerRecord, strings));
    AWaterLilyFlower restoredFlower;
    restoredFlower.setSegment(&scene.segment);
    ASSERT_TRUE(restoredFlower.deserialize(flowerRecord, strings));
    EXPECT_TRUE(restoredFlower.m_done);
    EXPECT_TRUE(restoredFlower.m_lit);
    EXPECT_FLOAT_EQ(restoredFlower.m_glow, 1.0f);
    EXPECT_EQ(restoredFlower.m_home, flower->m_home);
}

TEST(WaterLily, theAvatarWadingByPartsTheLeavesAndOnlyNudgesTheFlowers)
{
    // The avatar walks through water a lily floats on (ground kind 19), passing it at
    // a side offset; each case has a lane of its own. The data set's masses decide
    // how far the pushes of its body drift the lily: a leaf parts and glides on, a
    // flower is nudged (its spring draws it back); neither is flung across the pond.
    struct Case {
        const char* descriptor;
        float offset; // of the avatar's way from the lily, world units
        float least;  // farthest drift from where it floated, above ...
        float most;   // ... and below
    };
    const Case kCases[] = {
        {"waterlily", 15.0f, 20.0f, 250.0f},
        {"waterlily", 45.0f, 20.0f, 250.0f},
        {"waterlily_flower", 15.0f, 3.0f, 40.0f},
        {"waterlily_flower", 45.0f, 3.0f, 40.0f},
    };
    seedRandom(20261215); // the pushes and the drift draw from it
    XKServiceScope<AObjectDescManager> descriptors;
    avatartest::Rig rig;
    rig.paintKind({-2040.0f, -2040.0f, 2040.0f, 2040.0f}, kGroundWaterMedium);
    float lane = -1500.0f;
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.descriptor) + " passed at " + std::to_string(c.offset));
        lane += 600.0f;
        const glm::vec2 at(0.0f, lane + c.offset);
        AGameObject* lily = descriptors->createGameObjectByName(c.descriptor, at, &rig.segment, "");
        ASSERT_NE(lily, nullptr);
        rig.segment.addDynamicObject(lily, true);
        rig.place({-300.0f, lane});
        rig.avatar.m_heading = rig.avatar.m_targetHeading = 0.0f;
        rig.stick(1.0f, 0.0f);
        float farthest = 0.0f;
        for (int32_t frame = 0; frame < 480; ++frame) {
            rig.run(1);
            farthest = std::max(farthest, glm::distance(glm::vec2(lily->m_position), at));
        }
        rig.stick(0.0f, 0.0f);
        EXPECT_GT(farthest, c.least) << "it gives way";
        EXPECT_LT(farthest, c.most) << "it is not flung";
    }
}

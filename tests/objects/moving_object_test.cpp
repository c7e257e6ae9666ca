// Moving objects and the collision step: a table of reactions by collision kind
// (solid, soft, movable, small soft, trigger, the kinds without reaction), with and
// without drag; the solid push-out's special directions; the eleven-round limit and
// onStuck; slope bottoms; the height-step probes; movers without mass; and the
// shared object harness on a mover in a crowded scene.
#include "objects/moving_object.h"

#include "objects/game_object_desc.h"
#include "objects/support/object_harness.h"
#include "segment/support/segment_ground.h"
#include "objects/trigger_hook.h"
#include "objects/voronoi_graph.h"
#include "segment/world_segment.h"
#include "support/test_files.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

constexpr float kHalf = 2048.0f;
constexpr float kDt = 1.0f / 60.0f;
constexpr float kTol = 1e-3f;

// A segment over (-2048, -2048)..(2048, 2048) with flat ground at 0, unless a
// test gives the columns their own heights (16 columns of 256 units).
struct Scene {
    AWorldSegment segment{3};
    explicit Scene(const std::vector<float>& columnHeights = std::vector<float>(16, 0.0f))
    {
        segment.setRect({-kHalf, -kHalf, kHalf, kHalf});
        // 8 cells of two samples: a sample per column.
        segmenttest::fillGround(segment, 8, 8, 512.0f, 2, [&columnHeights](float x, float) {
            return columnHeights[static_cast<size_t>(std::floor((x + kHalf) / 256.0f))];
        });
    }
};

// A body that records the pushes it gets, with the pusher slot at that moment.
struct Body : AGameObject {
    struct Push {
        float strength;
        glm::vec2 direction;
        AGameObject* pusher;
    };
    void applyImpulse(float strength, glm::vec2 direction) override
    {
        pushes.push_back({strength, direction, m_segment != nullptr ? m_segment->m_pusher : nullptr});
    }
    std::vector<Push> pushes;
};

struct TriggerBody : Body, ATriggerHook {
    void onTriggerEnter(AMovingObject* mover) override { entered.push_back(mover); }
    std::vector<AMovingObject*> entered;
};

struct Mover : AMovingObject {
    bool canPassMovable(AGameObject*, float) override { return passMovable; }
    bool canPassSoft(AGameObject*, float) override { return passSoft; }
    void onTouchSmallSoft(AGameObject* other, float) override { smallTouches.push_back(other); }
    void onStuck(float total) override { stuck.push_back(total); }
    bool passMovable = false;
    bool passSoft = false;
    std::vector<AGameObject*> smallTouches;
    std::vector<float> stuck;
};

// Files a body in the segment's static list (the segment owns it).
template <typename T = Body>
T* addBody(AWorldSegment& segment, glm::vec2 at, float radius, float height, int32_t kind, float z = 0.0f)
{
    auto* body = new T();
    body->m_aabbRadius = radius;
    body->m_body.radius = radius;
    body->m_body.height = height;
    body->m_body.spring = 10000.0f;
    body->m_body.friction = 1.0f;
    body->m_body.kind = static_cast<ACollisionKind>(kind);
    body->setSegment(&segment);
    body->setPosition({at, z});
    segment.addStaticObject(body, true);
    return body;
}

Mover* addMover(AWorldSegment& segment, glm::vec2 at, float z = 0.0f)
{
    auto* mover = new Mover();
    mover->m_aabbRadius = 20.0f;
    mover->m_body.radius = 20.0f;
    mover->m_body.height = 100.0f;
    mover->m_body.mass = 2.0f;
    mover->m_body.kind = kMovable;
    mover->m_stepHeight = 20.0f;
    mover->m_speed = 100.0f;
    mover->setSegment(&segment);
    mover->setPosition({at, z});
    segment.addDynamicObject(mover, true);
    return mover;
}

} // namespace

TEST(MovingObject, constructionClearsTheMoverFields)
{
    AMovingObject mover;
    EXPECT_EQ(mover.m_heading, 0.0f);
    EXPECT_EQ(mover.m_speed, 0.0f);
    EXPECT_EQ(mover.m_maxSpeed, 0.0f);
    EXPECT_EQ(mover.m_stepHeight, 0.0f);
    EXPECT_EQ(mover.m_moveValueA, 0.0f);
    EXPECT_EQ(mover.m_moveValueB, 0.0f);
    EXPECT_EQ(mover.m_moveByte, 0);
    EXPECT_FALSE(mover.m_pushed || mover.m_touchedSoft || mover.m_inWater);
    mover.m_position.z = 7.0f;
    EXPECT_EQ(mover.getTopZ(), 7.0f);
    EXPECT_FALSE(mover.canPassMovable(&mover, kDt));
    EXPECT_FALSE(mover.canPassSoft(&mover, kDt));
}

TEST(MovingObject, aloneInItsBoxTheStepDoesNothing)
{
    // Ground steps from 0 to 150 under the mover: a probe would move it.
    std::vector<float> columns(16, 0.0f);
    for (int i = 8; i < 16; ++i)
        columns[i] = 150.0f;
    Scene scene(columns);
    Mover* mover = addMover(scene.segment, {10.0f, 0.0f}, 150.0f);
    addBody(scene.segment, {200.0f, 0.0f}, 20.0f, 100.0f, kStatic);
    mover->m_pushed = true;
    mover->m_touchedSoft = true;
    EXPECT_FALSE(mover->moveAndCollide(kDt, 0.02f, {1.0f, 0.0f}, true, nullptr));
    EXPECT_FALSE(mover->m_pushed);
    EXPECT_FALSE(mover->m_touchedSoft);
    EXPECT_EQ(mover->m_position, glm::vec3(10.0f, 0.0f, 150.0f));
    EXPECT_EQ(mover->m_speed, 100.0f);
}

// One body 30 units ahead of a mover of radius 20 at the origin (mass 2, speed
// 100, step height 20) going along +x.
TEST(MovingObject, reactionsByKind)
{
    struct Case {
        const char* what;
        int32_t kind;
        float otherHeight;   // top of the other body (its foot is at 0)
        bool pass;           // canPassSoft / canPassMovable answer true
        glm::vec2 moved;     // where the mover ends
        bool pushed;
        bool touched;
        float speedFactor;   // with drag 0.02 and friction 1
        int impulses;
        bool pusherSet;
        int smallTouches;
        int triggers;
    };
    const float spring = 10000.0f * 10.0f / 2.0f * kDt * kDt; // spring x overlap / mass x dt^2
    const Case cases[] = {
        {"solid", kStatic, 100.0f, false, {-10.01f, 0.0f}, true, false, 0.8f, 0, false, 0, 0},
        {"solid, jumped over", kStatic, 100.0f, true, {0.0f, 0.0f}, false, false, 1.0f, 0, false, 0, 0},
        {"solid, stepped over", kStatic, 20.0f, false, {0.0f, 0.0f}, false, false, 1.0f, 0, false, 0, 0},
        {"soft, tall", kStaticSoft, 100.0f, false, {-spring, 0.0f}, true, false, 0.98f, 1, true, 0, 0},
        {"soft, low", kStaticSoft, 20.0f, false, {0.0f, 0.0f}, false, true, 1.0f - 4.55f * 0.02f, 1, true, 0, 0},
        {"soft, passed", kStaticSoft, 100.0f, true, {0.0f, 0.0f}, false, false, 1.0f, 0, false, 0, 0},
        {"movable, tall", kMovable, 100.0f, false, {-spring, 0.0f}, true, false, 0.98f, 1, false, 0, 0},
        {"movable, low", kMovable, 10.0f, false, {0.0f, 0.0f}, false, true, 1.0f - 4.55f * 0.02f, 1, false, 0, 0},
        {"movable, passed", kMovable, 100.0f, true, {0.0f, 0.0f}, false, false, 1.0f, 0, false, 0, 0},
        {"small soft", kStaticSoftSmall, 100.0f, false, {0.0f, 0.0f}, false, true, 1.0f - 4.55f * 0.02f, 1, false, 1,
            0},
        {"trigger", kTrigger, 100.0f, false, {0.0f, 0.0f}, false, false, 1.0f, 0, false, 0, 1},
        {"particles", kParticles, 100.0f, false, {0.0f, 0.0f}, false, false, 1.0f, 0, false, 0, 0},
        {"meta", kMeta, 100.0f, false, {0.0f, 0.0f}, false, false, 1.0f, 0, false, 0, 0},
        {"unknown kind -1", -1, 100.0f, false, {0.0f, 0.0f}, false, false, 1.0f, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        for (const float drag : {0.02f, 0.0f, -1.0f}) {
            Scene scene;
            Mover* mover = addMover(scene.segment, {0.0f, 0.0f});
            mover->passSoft = c.pass && c.kind != kMovable;
            mover->passMovable = c.pass && c.kind == kMovable;
            TriggerBody* other = addBody<TriggerBody>(scene.segment, {30.0f, 0.0f}, 20.0f, c.otherHeight, c.kind);
            const bool collided = mover->moveAndCollide(kDt, drag, {1.0f, 0.0f}, false, nullptr);
            const std::string what = std::string(c.what) + ", drag " + std::to_string(drag);
            EXPECT_EQ(collided, c.pushed) << what;
            EXPECT_EQ(mover->m_pushed, c.pushed) << what;
            EXPECT_EQ(mover->m_touchedSoft, c.touched && (drag > 0.0f || c.kind == kStaticSoftSmall)) << what;
            EXPECT_NEAR(mover->m_position.x, c.moved.x, kTol) << what;
            EXPECT_NEAR(mover->m_position.y, c.moved.y, kTol) << what;
            EXPECT_NEAR(mover->m_speed, drag > 0.0f ? 100.0f * c.speedFactor : 100.0f, kTol) << what;
            objectharness::expectPlacementInvariants(*mover, c.what);
            ASSERT_EQ(static_cast<int>(other->pushes.size()), c.impulses) << what;
            for (const Body::Push& push : other->pushes) {
                EXPECT_FLOAT_EQ(push.strength, 200.0f) << what << ": mass x speed before any slowing";
                EXPECT_EQ(push.direction, glm::vec2(1.0f, 0.0f)) << what;
                EXPECT_EQ(push.pusher, c.pusherSet ? mover : nullptr) << what;
            }
            EXPECT_EQ(static_cast<int>(mover->smallTouches.size()), c.smallTouches) << what;
            EXPECT_EQ(static_cast<int>(other->entered.size()), c.triggers) << what;
            if (c.triggers > 0) {
                EXPECT_EQ(other->entered[0], mover) << what;
            }
        }
    }
}

TEST(MovingObject, ignoredBodiesAndTriggerKindsWithoutTheHook)
{
    Scene scene;
    Mover* mover = addMover(scene.segment, {0.0f, 0.0f});
    Body* ridden = addBody(scene.segment, {10.0f, 0.0f}, 20.0f, 100.0f, kStatic);
    Body* plainTrigger = addBody(scene.segment, {-10.0f, 0.0f}, 20.0f, 100.0f, kTrigger);
    EXPECT_FALSE(mover->moveAndCollide(kDt, 0.02f, {1.0f, 0.0f}, true, ridden));
    EXPECT_EQ(mover->m_position, glm::vec3(0.0f));
    EXPECT_TRUE(plainTrigger->pushes.empty());

    // Hidden bodies are not met at all; bodies above the mover's head neither.
    ridden->m_flags |= kObjectFlagHidden;
    addBody(scene.segment, {0.0f, 15.0f}, 20.0f, 100.0f, kStatic, 150.0f);
    EXPECT_FALSE(mover->moveAndCollide(kDt, 0.02f, {1.0f, 0.0f}, true, nullptr));
}

TEST(MovingObject, triggersFireEveryStepOfTheOverlap)
{
    Scene scene;
    Mover* mover = addMover(scene.segment, {0.0f, 0.0f});
    TriggerBody* trigger = addBody<TriggerBody>(scene.segment, {25.0f, 0.0f}, 30.0f, 10.0f, kTrigger);
    for (int i = 0; i < 3; ++i)
        mover->moveAndCollide(kDt, 0.02f, {1.0f, 0.0f}, true, nullptr);
    EXPECT_EQ(trigger->entered.size(), 3u);
    mover->setPosition({200.0f, 0.0f, 0.0f});
    mover->moveAndCollide(kDt, 0.02f, {1.0f, 0.0f}, true, nullptr);
    EXPECT_EQ(trigger->entered.size(), 3u);
}

TEST(MovingObject, solidPushOutDirections)
{
    {
        // Coinciding centres: out across the way, the side away from the quarter turn
        // counter-clockwise of the direction.
        Scene scene;
        Mover* mover = addMover(scene.segment, {0.0f, 0.0f});
        addBody(scene.segment, {0.0f, 0.0f}, 20.0f, 100.0f, kStatic);
        EXPECT_TRUE(mover->moveAndCollide(kDt, 0.0f, {1.0f, 0.0f}, false, nullptr));
        EXPECT_NEAR(mover->m_position.x, 0.0f, kTol);
        EXPECT_NEAR(mover->m_position.y, -40.01f, kTol);
    }
    {
        // Head-on into a large body at an angle within 45 degrees: straight back.
        Scene scene;
        Mover* mover = addMover(scene.segment, {0.0f, 0.0f});
        addBody(scene.segment, {30.0f, 10.0f}, 40.0f, 100.0f, kStatic);
        EXPECT_TRUE(mover->moveAndCollide(kDt, 0.0f, {1.0f, 0.0f}, false, nullptr));
        EXPECT_EQ(mover->m_position.y, 0.0f);
        EXPECT_LT(mover->m_position.x, -29.0f);
        EXPECT_GE(glm::length(glm::vec2(30.0f, 10.0f) - glm::vec2(mover->m_position)), 60.0f - kTol);
        EXPECT_TRUE(mover->stuck.empty());
    }
    {
        // The same body small (radius 30 is not above 30): pushed along the centre line.
        Scene scene;
        Mover* mover = addMover(scene.segment, {0.0f, 0.0f});
        addBody(scene.segment, {30.0f, 10.0f}, 30.0f, 100.0f, kStatic);
        mover->moveAndCollide(kDt, 0.0f, {1.0f, 0.0f}, false, nullptr);
        EXPECT_LT(mover->m_position.y, -1.0f);
    }
}

TEST(MovingObject, elevenRoundsThenOnStuckOnce)
{
    {
        // Wedged between two solid bodies: every round pushes it into the other one.
        Scene scene;
        Mover* mover = addMover(scene.segment, {0.0f, 0.0f});
        addBody(scene.segment, {-40.0f, 0.0f}, 50.0f, 100.0f, kStatic);
        addBody(scene.segment, {40.0f, 0.0f}, 50.0f, 100.0f, kStatic);
        EXPECT_TRUE(mover->moveAndCollide(kDt, 0.0f, {0.0f, 1.0f}, false, nullptr));
        ASSERT_EQ(mover->stuck.size(), 1u);
        EXPECT_NEAR(mover->stuck[0], 120.04f, 0.01f) << "the last round's total overlap";
    }
    {
        // A corner of three bodies that takes a few rounds to leave: no onStuck.
        Scene scene;
        Mover* mover = addMover(scene.segment, {0.0f, 0.0f});
        addBody(scene.segment, {-45.0f, 0.0f}, 30.0f, 100.0f, kStatic);
        addBody(scene.segment, {0.0f, -45.0f}, 30.0f, 100.0f, kStatic);
        addBody(scene.segment, {40.0f, 40.0f}, 30.0f, 100.0f, kStatic);
        EXPECT_TRUE(mover->moveAndCollide(kDt, 0.0f, {1.0f, 0.0f}, false, nullptr));
        EXPECT_TRUE(mover->stuck.empty());
    }
}

TEST(MovingObject, heightStepProbes)
{
    std::vector<float> columns(16, 0.0f);
    for (int i = 8; i < 16; ++i)
        columns[i] = 150.0f; // x >= 0
    Scene scene(columns);
    Mover* mover = addMover(scene.segment, {10.0f, 0.0f}, 150.0f);

    // Within 100 of the old height: nothing.
    EXPECT_FALSE(mover->blockHeightStep({-10.0f, 0.0f}, 60.0f));
    EXPECT_EQ(mover->m_position, glm::vec3(10.0f, 0.0f, 150.0f));

    // Onto ground 150 above the old: back along the way to the first spot within 100.
    EXPECT_TRUE(mover->blockHeightStep({-10.0f, 0.0f}, 0.0f));
    EXPECT_NEAR(mover->m_position.x, 10.0f - 20.0f * 13.0f / 24.0f, kTol);
    EXPECT_EQ(mover->m_position.z, 0.0f);

    // No spot within 100 of the old height: back to the old place and height.
    mover->setPosition({10.0f, 0.0f, 150.0f});
    EXPECT_TRUE(mover->blockHeightStep({-10.0f, 0.0f}, 400.0f));
    EXPECT_EQ(mover->m_position, glm::vec3(-10.0f, 0.0f, 400.0f));

    // Through a step: a mover on ground 0 that a solid body pushes onto ground 150
    // ends on ground within 100 of where the step began.
    mover->setPosition({-5.0f, 0.0f, 0.0f});
    addBody(scene.segment, {-30.0f, 0.0f}, 20.0f, 100.0f, kStatic);
    EXPECT_TRUE(mover->moveAndCollide(kDt, 0.0f, {-1.0f, 0.0f}, true, nullptr));
    EXPECT_EQ(mover->m_position.z, 0.0f);
    EXPECT_LT(mover->m_position.x, 0.0f);
    EXPECT_GE(mover->m_position.x, -5.0f);
    objectharness::expectPlacementInvariants(*mover, "after the probe");
    // Without the probe it stays up there.
    mover->setPosition({-5.0f, 0.0f, 0.0f});
    mover->moveAndCollide(kDt, 0.0f, {-1.0f, 0.0f}, false, nullptr);
    EXPECT_EQ(mover->m_position.z, 150.0f);
}

TEST(MovingObject, moversWithoutMassCollideAsMassOne)
{
    struct Case {
        const char* what;
        float mass;
    };
    const Case cases[] = {{"zero", 0.0f}, {"negative", -3.0f},
        {"not a number", std::numeric_limits<float>::quiet_NaN()}, {"one", 1.0f}};
    const float expected = -10000.0f * 10.0f * kDt * kDt; // the spring push-out of mass 1
    for (const Case& c : cases) {
        Scene scene;
        Mover* mover = addMover(scene.segment, {0.0f, 0.0f});
        mover->m_body.mass = c.mass;
        Body* other = addBody(scene.segment, {30.0f, 0.0f}, 20.0f, 100.0f, kMovable);
        EXPECT_TRUE(mover->moveAndCollide(kDt, 0.02f, {1.0f, 0.0f}, false, nullptr)) << c.what;
        EXPECT_TRUE(std::isfinite(mover->m_position.x) && std::isfinite(mover->m_position.y)) << c.what;
        EXPECT_NEAR(mover->m_position.x, expected, kTol) << c.what;
        EXPECT_FLOAT_EQ(mover->effectiveMass(), 1.0f) << c.what;
        ASSERT_EQ(other->pushes.size(), 1u);
        EXPECT_FLOAT_EQ(other->pushes[0].strength, 100.0f) << c.what;
        EXPECT_TRUE(std::isfinite(mover->m_box.minX)) << c.what << ": the quad tree gets a finite box";
        if (!std::isnan(c.mass)) {
            EXPECT_EQ(mover->m_body.mass, c.mass) << "the stored mass stays as it was";
        }
    }
}

TEST(MovingObject, masslessDescriptorsAreLoggedOncePerDescriptor)
{
    // Names of their own for every run: the report is once per process.
    static int run = 0;
    const std::string suffix = std::to_string(++run);
    Scene scene;
    AGameObjectDesc massless;
    massless.m_name = "massless_mover_" + suffix;
    massless.m_collision.mass = 0.0f;
    AGameObjectDesc negative;
    negative.m_name = "negative_mover_" + suffix;
    negative.m_collision.mass = -1.0f;
    AGameObjectDesc heavy;
    heavy.m_name = "heavy_mover_" + suffix;
    heavy.m_collision.mass = 80.0f;
    fixtures::clearErrorLog();
    for (const AGameObjectDesc* desc : {&massless, &massless, &negative, &heavy, &negative}) {
        AMovingObject mover;
        mover.setup(*desc, {0.0f, 0.0f}, &scene.segment);
        EXPECT_EQ(mover.m_body.mass, desc->m_collision.mass);
    }
    EXPECT_EQ(fixtures::countInErrorLog("descriptor massless_mover_" + suffix + " gives coll_mass 0;"), 1);
    EXPECT_EQ(fixtures::countInErrorLog("descriptor negative_mover_" + suffix + " gives coll_mass -1;"), 1);
    EXPECT_EQ(fixtures::countInErrorLog("heavy_mover_" + suffix), 0);
}

namespace {

// A mover that walks a circle and collides every update, as the moving classes do.
struct CircleWalker : AMovingObject {
    void update(float dt) override
    {
        m_heading += 0.5f * dt;
        const glm::vec2 direction(std::cos(m_heading), std::sin(m_heading));
        setPosition({m_position.x + direction.x * m_speed * dt, m_position.y + direction.y * m_speed * dt,
            m_position.z});
        moveAndCollide(dt, 0.02f, direction, true, nullptr);
        refile();
    }
};

} // namespace

TEST(MovingObjectHarness, moverInACrowdedScene)
{
    AGameObjectDesc desc;
    desc.m_name = "harness_walker";
    desc.m_agot = kAgotDynamic;
    desc.m_aabbRadius = 30.0f;
    desc.m_collision.radius = 23.0f;
    desc.m_collision.height = 120.0f;
    desc.m_collision.mass = 100.0f;
    desc.m_collision.spring = 40000.0f;
    desc.m_collision.kind = kMovable;
    objectharness::runObjectHarnessFor<CircleWalker>(
        [&desc](AWorldSegment& segment, glm::vec2 position, const std::string& name) {
            // A ring of solid, soft, small and movable bodies around the walk.
            const int32_t kinds[] = {kStatic, kStaticSoft, kStaticSoftSmall, kMovable, kTrigger};
            for (int i = 0; i < 40; ++i) {
                const float angle = 0.157f * static_cast<float>(i);
                auto* body = new AGameObject();
                body->m_aabbRadius = 25.0f;
                body->m_body.radius = 25.0f;
                body->m_body.height = 80.0f;
                body->m_body.kind = static_cast<ACollisionKind>(kinds[i % 5]);
                body->m_agot = kAgotStatic;
                body->setSegment(&segment);
                body->setPositionOnGround(position.x + 120.0f * std::cos(angle), position.y + 120.0f * std::sin(angle));
                segment.addObject(body);
            }
            auto* walker = new CircleWalker();
            walker->setName(name);
            walker->setup(desc, position, &segment);
            walker->m_speed = 300.0f;
            walker->m_stepHeight = 20.0f;
            return walker;
        });
}

namespace {

// Ground cells for the graph tests: a low cell west of x = 0 (height 0) and a high
// cell east of it (150), so the edge between them on x = 0 is a wall; the four
// corner cells are low. The ground heights that movers stand on follow the same
// step (columns east of 0 at 150) when `steppedGround` is set.
struct CliffScene : Scene {
    explicit CliffScene(bool steppedGround) : Scene(columns(steppedGround))
    {
        float xs[6] = {0.0f, 0.0f, 0.0f, 0.0f, -1000.0f, 1000.0f};
        float ys[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        AVoronoiGraph& graph = segment.m_voronoiGraph;
        EXPECT_TRUE(graph.rebuildFromSites(ABox{-kHalf, -kHalf, kHalf, kHalf}, 6, xs, ys));
        high = graph.findNearestCell({1000.0f, 0.0f});
        low = graph.findNearestCell({-1000.0f, 0.0f});
        EXPECT_NE(high, low);
        if (high != nullptr)
            high->m_height = 150.0f;
        for (AVoronoiCell& cell : graph.getCells())
            cell.updateEdgeFlags();
    }
    static std::vector<float> columns(bool stepped)
    {
        std::vector<float> heights(16, 0.0f);
        for (int i = 8; stepped && i < 16; ++i)
            heights[i] = 150.0f;
        return heights;
    }
    AVoronoiCell* high = nullptr;
    AVoronoiCell* low = nullptr;
};

} // namespace

TEST(MovingObject, slopeBottomsCarryMoversDownhill)
{
    struct Case {
        const char* what;
        float moverX;        // the slope bottom stands at x -30, radius 20
        glm::vec2 direction;
        bool landingBlocker;
        int32_t classId;
        float endX;
        int stuckCalls;
    };
    // Coming down the cliff into it: carried on by a fifth of the distance each round
    // (25 x 0.8^11 left after eleven rounds, still overlapping, onStuck with total 0).
    const float carried = -30.0f + 25.0f * std::pow(0.8f, 11.0f);
    const Case cases[] = {
        {"downhill into a slope bottom", -5.0f, {-1.0f, 0.0f}, true, kClassIdASlopeBottom, carried, 1},
        {"without the landing-blocker flag", -5.0f, {-1.0f, 0.0f}, false, kClassIdASlopeBottom, 10.01f, 0},
        {"another class with the flag", -5.0f, {-1.0f, 0.0f}, true, kClassIdASlopeBlocker, 10.01f, 0},
        {"uphill into it", -55.0f, {1.0f, 0.0f}, true, kClassIdASlopeBottom, -70.01f, 0},
    };
    for (const Case& c : cases) {
        CliffScene scene(false);
        Mover* mover = addMover(scene.segment, {c.moverX, 0.0f});
        Body* bottom = addBody(scene.segment, {-30.0f, 0.0f}, 20.0f, 100.0f, kStatic);
        bottom->m_classId = c.classId;
        if (c.landingBlocker)
            bottom->m_flags |= kObjectFlagLandingBlocker;
        EXPECT_TRUE(mover->moveAndCollide(kDt, 0.0f, c.direction, false, nullptr)) << c.what;
        EXPECT_NEAR(mover->m_position.x, c.endX, 0.01f) << c.what;
        EXPECT_EQ(mover->m_position.y, 0.0f) << c.what;
        ASSERT_EQ(static_cast<int>(mover->stuck.size()), c.stuckCalls) << c.what;
        if (c.stuckCalls > 0) {
            EXPECT_EQ(mover->stuck[0], 0.0f) << c.what << ": a slope bottom counts no overlap";
        }
    }
}

TEST(MovingObject, heightStepProbesFollowTheWallNormal)
{
    struct Case {
        const char* what;
        glm::vec2 oldPosition;
        float oldZ;
        glm::vec3 current;
        glm::vec3 expected;
    };
    const Case cases[] = {
        // Up the cliff from the low cell: along the low cell's normal (west) back down;
        // the way back to the old place would end at (-0.25, 12.5).
        {"climbed the wall", {-10.0f, 50.0f}, 0.0f, {3.0f, 0.0f, 150.0f}, {-0.2f, 0.0f, 0.0f}},
        // Down the cliff from the high cell: along the high cell's normal (east) back up.
        {"dropped off the wall", {10.0f, 50.0f}, 150.0f, {-3.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 150.0f}},
        // High above the low cell and down onto it: the normal turns east, toward the
        // ground within 100 of where it came from.
        {"fell inside the low cell", {-10.0f, 0.0f}, 150.0f, {-3.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 150.0f}},
    };
    for (const Case& c : cases) {
        CliffScene scene(true);
        Mover* mover = addMover(scene.segment, {c.current.x, c.current.y}, c.current.z);
        EXPECT_TRUE(mover->blockHeightStep(c.oldPosition, c.oldZ)) << c.what;
        EXPECT_NEAR(mover->m_position.x, c.expected.x, 1e-4f) << c.what;
        EXPECT_NEAR(mover->m_position.y, c.expected.y, 1e-4f) << c.what;
        EXPECT_EQ(mover->m_position.z, c.expected.z) << c.what;
    }
}

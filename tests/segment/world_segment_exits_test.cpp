// Entering a scene: by a named entrance, by an unknown one, by a gate whose
// surroundings all lie far above or below it (the arrival search must end and fall
// back to the gate), through a sphere (seated on the ground where it lands, facing
// the sphere), and the respawn point that moves away from a gate standing on
// the start point.
#include "segment/world_segment.h"

#include "objects/avatar.h"
#include "objects/entrance.h"
#include "scenery/gate.h"
#include "scenery/sphere3d.h"
#include "segment/support/segment_ground.h"
#include "support/test_files.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

constexpr float kCell = 512.0f;

// A 4 x 4 cell room (x and y in -1024 .. 1024) on the given ground.
void makeRoom(AWorldSegment& segment, const std::function<float(float, float)>& height)
{
    segmenttest::fillGround(segment, 4, 4, kCell, 32, height);
    segment.setRect(segment.m_rect);
}

AEntrance* addEntrance(AWorldSegment& segment, const char* name, glm::vec2 at, glm::vec2 direction)
{
    auto* entrance = new AEntrance();
    entrance->setLinkName(name);
    entrance->setDirection(direction);
    entrance->setPosition({at.x, at.y, 0.0f});
    segment.addEntrance(entrance);
    return entrance;
}

AGate* addGate(AWorldSegment& segment, const char* name, glm::vec3 at)
{
    auto* gate = new AGate();
    gate->m_classId = AGate::kClassId;
    gate->m_agot = kAgotStatic;
    gate->setName(name);
    gate->setPosition(at);
    segment.addObject(gate, true);
    segment.addGate(gate, false);
    return gate;
}

TEST(WorldSegmentExits, enteringByANamedEntranceStandsOnItFacingIntoTheRoom)
{
    AAvatar avatar;
    AWorldSegment segment(1);
    makeRoom(segment, [](float, float) { return 0.0f; });
    segment.addSpawnPointKind1({-300.0f, -300.0f});
    AEntrance* north = addEntrance(segment, "north", {0.0f, 900.0f}, {0.0f, 1.0f});
    segment.enterByEntrance(&avatar, "north");
    EXPECT_FLOAT_EQ(avatar.m_position.x, 0.0f);
    EXPECT_FLOAT_EQ(avatar.m_position.y, 900.0f);
    EXPECT_NEAR(avatar.m_facingAngle, -1.5707963f, 1e-5f);
    EXPECT_EQ(segment.m_entryEntrance, north);
    EXPECT_EQ(avatar.m_segment, &segment);
}

TEST(WorldSegmentExits, anUnknownEntranceIsLoggedAndTheAvatarStandsOnTheLastStartPoint)
{
    AAvatar avatar;
    AWorldSegment segment(1);
    makeRoom(segment, [](float, float) { return 0.0f; });
    segment.addSpawnPointKind1({-300.0f, -300.0f});
    segment.addSpawnPointKind1({200.0f, 100.0f});
    addEntrance(segment, "north", {0.0f, 900.0f}, {0.0f, 1.0f});
    fixtures::clearErrorLog();
    segment.enterByEntrance(&avatar, "south");
    EXPECT_EQ(fixtures::countInErrorLog("Entrance 'south' not found, configuration error!"), 1);
    EXPECT_FLOAT_EQ(avatar.m_position.x, 200.0f);
    EXPECT_FLOAT_EQ(avatar.m_position.y, 100.0f);
    EXPECT_EQ(segment.m_entryEntrance, nullptr);
}

// The gate stands on a pillar: no direction around it lies within the height band,
// so the search gives up and the avatar arrives on the gate itself.
TEST(WorldSegmentExits, enteringByAGateEndsWhenNoArrivalPointLiesNearItsHeight)
{
    struct Case {
        const char* name;
        float pillar;        // ground height within 60 units of the gate
        bool onGate;
    };
    const Case cases[] = {
        {"flat ground", 0.0f, false},
        {"gate on a pillar", 600.0f, true},
    };
    for (const Case& c : cases) {
        AAvatar avatar;
        AWorldSegment segment(2);
        const float pillar = c.pillar;
        makeRoom(segment, [pillar](float x, float y) { return std::hypot(x - 256.0f, y - 256.0f) < 60.0f ? pillar : 0.0f; });
        AGate* gate = addGate(segment, "g1", {256.0f, 256.0f, c.pillar});
        EXPECT_EQ(segment.enterByGate(&avatar, "g1"), gate) << c.name;
        const float distance = std::hypot(avatar.m_position.x - 256.0f, avatar.m_position.y - 256.0f);
        if (c.onGate)
            EXPECT_NEAR(distance, 0.0f, 1e-3f) << c.name;
        else
            EXPECT_NEAR(distance, 120.0f, 1e-2f) << c.name;
        EXPECT_EQ(segment.m_entryGate, gate) << c.name;
    }
}

ASphere3d* addSphere(AWorldSegment& segment, const char* name, glm::vec2 at, bool spawnEntry)
{
    auto* sphere = new ASphere3d();
    sphere->m_agot = kAgotStatic;
    sphere->setName(name);
    sphere->setPosition({at.x, at.y, 0.0f});
    sphere->m_spawnEntry = spawnEntry;
    segment.addObject(sphere, true);
    segment.addSphere(sphere);
    return sphere;
}

// The avatar comes out of a sphere seated, standing on the sloped ground where it
// lands (not at the height of where it was before) and facing the sphere. A name no sphere bears places it in the scene
// and leaves it where and as it was.
TEST(WorldSegmentExits, enteringThroughASphereSeatsTheAvatarOnTheGroundFacingIt)
{
    struct Case {
        const char* name;
        const char* sphere;   // the name asked for
        bool spawnEntry;
        bool arrives;
    };
    const Case cases[] = {
        {"beside the sphere", "s1", false, true},
        {"at the last start point", "s1", true, true},
        {"no such sphere", "s9", false, false},
    };
    const glm::vec2 sphereAt{200.0f, 100.0f};
    const glm::vec2 start{-500.0f, -400.0f};
    for (const Case& c : cases) {
        AAvatar avatar;
        AWorldSegment segment(5);
        makeRoom(segment, [](float x, float y) { return 300.0f + 0.25f * x - 0.125f * y; });
        segment.addSpawnPointKind1({900.0f, 900.0f});
        segment.addSpawnPointKind1(start);
        addSphere(segment, "s1", sphereAt, c.spawnEntry);
        avatar.setPosition({-800.0f, 800.0f, 777.0f});
        avatar.setState(kAvatarWalk);
        segment.enterBySphere(&avatar, c.sphere);
        EXPECT_EQ(avatar.m_segment, &segment) << c.name;
        if (!c.arrives) {
            EXPECT_EQ(avatar.m_state, kAvatarWalk) << c.name;
            EXPECT_FLOAT_EQ(avatar.m_position.x, -800.0f) << c.name;
            EXPECT_FLOAT_EQ(avatar.m_position.z, 777.0f) << c.name;
            continue;
        }
        const glm::vec2 at{avatar.m_position.x, avatar.m_position.y};
        EXPECT_EQ(avatar.m_state, kAvatarStateSphereArrival) << c.name;
        EXPECT_NEAR(avatar.m_position.z, segment.getGroundHeight(at), 1e-3f) << c.name;
        EXPECT_GT(std::fabs(avatar.m_position.z - 300.0f), 1.0f) << c.name << ": the ground is flat where it landed";
        if (c.spawnEntry) {
            EXPECT_FLOAT_EQ(at.x, start.x) << c.name;
            EXPECT_FLOAT_EQ(at.y, start.y) << c.name;
        } else {
            // Just outside the sphere's trigger, which reaches its radius and the avatar's body.
            const float reach = ASphere3d::kTriggerRadius + avatar.m_body.radius;
            EXPECT_GT(glm::distance(at, sphereAt), reach) << c.name;
            EXPECT_LT(glm::distance(at, sphereAt), reach + 50.0f) << c.name;
        }
        const glm::vec2 towards = glm::normalize(sphereAt - at);
        EXPECT_NEAR(std::cos(avatar.m_facingAngle), towards.x, 1e-4f) << c.name;
        EXPECT_NEAR(std::sin(avatar.m_facingAngle), towards.y, 1e-4f) << c.name;
        EXPECT_FLOAT_EQ(avatar.m_movementAngle, avatar.m_facingAngle) << c.name;
        EXPECT_LE(std::fabs(avatar.m_facingAngle), 3.1415927f) << c.name;
    }
}

TEST(WorldSegmentExits, respawnMovesAwayFromAGateOnTheStartPoint)
{
    AWorldSegment segment(3);
    makeRoom(segment, [](float, float) { return 0.0f; });
    segment.addSpawnPointKind1({500.0f, 0.0f});
    addEntrance(segment, "north", {550.0f, 1000.0f}, {0.0f, 1.0f});
    struct Case {
        const char* name;
        bool withGate;
        bool entered;
        glm::vec2 expected;
    };
    const Case cases[] = {
        {"no reference: the last start point", false, false, {500.0f, 0.0f}},
        {"entered by the entrance, no gate", false, true, {500.0f, 0.0f}},
        {"a gate 50 units off the start point", true, true, {550.0f, -350.0f}},
    };
    for (const Case& c : cases) {
        if (c.withGate && segment.m_gates.empty())
            addGate(segment, "g", {550.0f, 0.0f, 0.0f});
        if (c.entered)
            segment.rememberEntrance("north");
        const ASpawnPoint p = segment.getRespawnPoint();
        EXPECT_NEAR(p.x, c.expected.x, 1e-3f) << c.name;
        EXPECT_NEAR(p.y, c.expected.y, 1e-3f) << c.name;
        EXPECT_EQ(p.kind, kSpawnKindStart) << c.name;
    }
}

} // namespace

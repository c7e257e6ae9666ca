// Steering: seek turns toward and reaches its target (also across the angle wrap);
// avoid turns away from a ground step and from an object circle (with the shaping
// of its proposal), passes through what its flags tell it to ignore, and, boxed in,
// turns about toward one side until it faces the escape heading, then keeps quiet
// for a second; the segment-circle intersection by case. A steering step allocates
// nothing once warm.
#include "objects/steering.h"

#include "core/math_util.h"
#include "core/random.h"
#include "objects/game_object.h"
#include "objects/moving_object.h"
#include "segment/support/segment_ground.h"
#include "segment/world_segment.h"
#include "support/allocation_counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>


namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr float kGroundHalf = 1000.0f; // the ground grid covers +-1000 ...
constexpr float kGroundSpacing = 10.0f; // ... in 10-unit samples

// A segment with a ground grid, bodies in its quad tree, and a mover of radius 20
// and step height 20 at the origin, heading along +x.
struct Scene {
    AWorldSegment segment{7};
    AMovingObject mover;

    Scene()
    {
        segment.setRect({-2048.0f, -2048.0f, 2048.0f, 2048.0f});
        mover.setSegment(&segment);
        mover.m_body.radius = 20.0f;
        mover.m_stepHeight = 20.0f;
        mover.setPosition({0.0f, 0.0f, 0.0f});
    }

    // Each sample's height from the lower corner of its square: 4 x 4 cells of 500
    // units with 50 samples each.
    void setGround(const std::function<float(float, float)>& height)
    {
        const float cellSize = kGroundHalf / 2.0f;
        segmenttest::fillGround(segment, 4, 4, cellSize, static_cast<int32_t>(cellSize / kGroundSpacing), height);
    }

    AGameObject* addBody(glm::vec2 at, float radius, float height, ACollisionKind kind, uint32_t flags = 0)
    {
        AGameObject* body = new AGameObject();
        body->m_aabbRadius = radius;
        body->m_body.radius = radius;
        body->m_body.height = height;
        body->m_body.kind = kind;
        body->m_flags = flags;
        body->setPosition({at.x, at.y, 0.0f});
        segment.addStaticObject(body, true);
        return body;
    }
};

// The shaping of a proposal with urgency u at speed 0.
float shaped(float urgency, float turn, float gain = kDefaultAvoidGain)
{
    return (urgency * gain + 1.0f) * turn * 0.1f * (1.0f / 60.0f);
}

} // namespace

// [SECTION] Seek

TEST(Steering, seekTurnsTowardAndReachesItsTarget)
{
    struct Case {
        const char* label;
        float heading;
        glm::vec2 target;
    };
    const Case kCases[] = {
        {"ahead and to the left", 0.0f, {500.0f, 300.0f}},
        {"behind", 0.0f, {-400.0f, 10.0f}},
        {"across the wrap", 3.0f, {-600.0f, -100.0f}},
        {"below", 1.0f, {50.0f, -700.0f}},
    };
    for (const Case& c : kCases) {
        Scene scene;
        ASteeringSeek seek;
        seek.m_target = c.target;
        scene.mover.m_heading = c.heading;
        ASteeringProposal out{9.0f, 9.0f, 9.0f};
        seek.steer(kStep, scene.mover, out);
        EXPECT_FLOAT_EQ(out.turn, wrapAngleOnce(std::atan2(c.target.y, c.target.x) - c.heading) * 0.5f) << c.label;
        EXPECT_EQ(out.brake, 0.0f) << c.label;
        EXPECT_EQ(out.urgency, 0.0f) << c.label;
        EXPECT_LE(std::fabs(out.turn), 1.5708f) << c.label; // half of at most pi

        // Turning by the proposal and moving 300 units a second gets there.
        bool reached = false;
        for (int frame = 0; frame < 600 && !reached; ++frame) {
            seek.steer(kStep, scene.mover, out);
            scene.mover.m_heading = wrapAngleOnce(scene.mover.m_heading + out.turn);
            const glm::vec3 p = scene.mover.m_position;
            scene.mover.setPosition(
                {p.x + std::cos(scene.mover.m_heading) * 5.0f, p.y + std::sin(scene.mover.m_heading) * 5.0f, 0.0f});
            reached = std::hypot(scene.mover.m_position.x - c.target.x, scene.mover.m_position.y - c.target.y) < 10.0f;
        }
        EXPECT_TRUE(reached) << c.label;
    }
    // The base component proposes nothing and leaves the record alone.
    Scene scene;
    ASteeringBehaviour base;
    ASteeringProposal out{1.0f, 2.0f, 3.0f};
    base.steer(kStep, scene.mover, out);
    EXPECT_EQ(out.turn, 1.0f);
    EXPECT_EQ(out.urgency, 3.0f);
}

// [SECTION] Avoid

// A ground step 150 high from 100 ahead stops the front feeler at its second sample
// (distance 120, urgency 0.7); straight ahead counts as the positive side, so the
// proposal turns right. A step of exactly 100 stops nothing. A step on the left
// turns right too; on the right, left.
TEST(Steering, avoidTurnsAwayFromAGroundStep)
{
    struct Case {
        const char* label;
        std::function<float(float, float)> ground;
        float turn, urgency;
    };
    const Case kCases[] = {
        {"step of 150 ahead", [](float x, float) { return x >= 100.0f ? 150.0f : 0.0f; }, shaped(0.7f, -1.0f), 0.7f},
        {"drop of 150 ahead", [](float x, float) { return x >= 100.0f ? -150.0f : 0.0f; }, shaped(0.7f, -1.0f), 0.7f},
        {"step of exactly 100 ahead", [](float x, float) { return x >= 100.0f ? 100.0f : 0.0f; }, 0.0f, 0.0f},
        // The left feeler's fifth sample (150 out, 51 to the left) is the first above
        // y = 50; the right one mirrored. The right-hand hit is on the negative side.
        {"step on the left", [](float, float y) { return y >= 50.0f ? 150.0f : 0.0f; }, shaped(0.625f, -1.0f), 0.625f},
        {"step on the right", [](float, float y) { return y < -50.0f ? 150.0f : 0.0f; }, shaped(0.625f, 1.0f), 0.625f},
        {"open ground", [](float, float) { return 0.0f; }, 0.0f, 0.0f},
    };
    for (const Case& c : kCases) {
        Scene scene;
        scene.setGround(c.ground);
        ASteeringAvoid avoid;
        ASteeringProposal out;
        avoid.steer(kStep, scene.mover, out);
        EXPECT_NEAR(out.turn, c.turn, 1e-5f) << c.label;
        EXPECT_NEAR(out.urgency, c.urgency, 1e-5f) << c.label;
        EXPECT_EQ(out.brake, 0.0f) << c.label;
        EXPECT_FALSE(avoid.m_turningAbout) << c.label;
    }

    // Faster animals turn harder: the speed term is s / 600 x 0.9 + 0.1.
    Scene scene;
    scene.setGround([](float x, float) { return x >= 100.0f ? 150.0f : 0.0f; });
    scene.mover.m_maxSpeed = 600.0f;
    ASteeringAvoid avoid;
    ASteeringProposal out;
    avoid.steer(kStep, scene.mover, out);
    EXPECT_NEAR(out.turn, shaped(0.7f, -1.0f) * 10.0f, 1e-5f);
}

// A body on the left turns the animal right, on the right left; a hit on the right
// adds half a turn for each further right-hand hit (only while the turn is to the
// left). What the flags or the body's kind say to ignore is passed through.
TEST(Steering, avoidTurnsAwayFromBodiesAndIgnoresWhatItShould)
{
    {
        Scene scene;
        scene.addBody({150.0f, 30.0f}, 20.0f, 50.0f, kStatic);
        ASteeringAvoid avoid;
        ASteeringProposal left;
        avoid.steer(kStep, scene.mover, left);
        EXPECT_LT(left.turn, 0.0f);
        EXPECT_GT(left.urgency, 0.69f);

        Scene mirrored;
        mirrored.addBody({150.0f, -30.0f}, 20.0f, 50.0f, kStatic);
        ASteeringAvoid other;
        ASteeringProposal right;
        other.steer(kStep, mirrored.mover, right);
        EXPECT_GT(right.turn, 0.0f);
        EXPECT_NEAR(right.urgency, left.urgency, 1e-5f);
        // Left: the strongest (left) feeler alone. Right: the strongest (right)
        // feeler plus half for the front one, which also hit on the right.
        EXPECT_NEAR(right.turn, -left.turn * 1.5f, 1e-6f);
    }

    struct Case {
        const char* label;
        ACollisionKind kind;
        uint32_t flags;
        float height;
        bool ignoreNonMovables, ignoreMovables, ignoreThisOne;
        bool hit;
    };
    const Case kCases[] = {
        {"solid body", kStatic, 0, 50.0f, false, false, false, true},
        {"non-movables ignored", kStatic, 0, 50.0f, true, false, false, false},
        {"landing blocker met anyway", kStatic, kObjectFlagLandingBlocker, 50.0f, true, false, false, true},
        {"movable met", kMovable, 0, 50.0f, true, false, false, true},
        {"movables ignored", kMovable, 0, 50.0f, false, true, false, false},
        {"small soft things pass", kStaticSoftSmall, 0, 50.0f, false, false, false, false},
        {"triggers pass", kTrigger, 0, 50.0f, false, false, false, false},
        {"soft body met", kStaticSoft, 0, 50.0f, false, false, false, true},
        {"sparse soft body passes", kStaticSoft, kObjectFlagSparse, 50.0f, false, false, false, false},
        {"low body stepped over", kStatic, 0, 19.0f, false, false, false, false},
        {"body as high as the step met", kStatic, 0, 20.0f, false, false, false, true},
        {"the ignored object", kStatic, 0, 50.0f, false, false, true, false},
    };
    for (const Case& c : kCases) {
        Scene scene;
        AGameObject* body = scene.addBody({200.0f, 0.0f}, 20.0f, c.height, c.kind, c.flags);
        ASteeringAvoid avoid;
        avoid.m_ignoreNonMovables = c.ignoreNonMovables;
        avoid.m_ignoreMovables = c.ignoreMovables;
        avoid.m_ignoredObject = c.ignoreThisOne ? body : nullptr;
        ASteeringProposal out;
        avoid.steer(kStep, scene.mover, out);
        // The front feeler enters the widened circle (radius 40) at 160.
        EXPECT_NEAR(out.urgency, c.hit ? 1.0f - 0.0025f * 160.0f : 0.0f, 1e-5f) << c.label;
        EXPECT_EQ(out.turn != 0.0f, c.hit) << c.label;
    }

    // The mover itself, filed in the segment like every animal, is never met.
    Scene scene;
    AMovingObject* animal = new AMovingObject();
    animal->m_body.kind = kMovable;
    animal->m_body.radius = 20.0f;
    animal->m_body.height = 50.0f;
    animal->m_aabbRadius = 20.0f;
    animal->setPosition({0.0f, 0.0f, 0.0f});
    scene.segment.addDynamicObject(animal, true);
    ASteeringAvoid avoid;
    ASteeringProposal out;
    avoid.steer(kStep, *animal, out);
    EXPECT_EQ(out.urgency, 0.0f);
    EXPECT_EQ(out.turn, 0.0f);
}

// In a pit (ground 150 high all round from 15 out) every feeler hits close: the
// animal turns about, 1.35 pi toward a side drawn from the global generator, by
// 1.2 (shaped) a step with brake 0.2, until it faces within 0.15 of the escape
// heading; then it is quiet for a second (turn 0, brake 0.2, urgency 1) and, still
// boxed in, starts another turnabout. Quiet on open ground gives {0, 0, 1}.
TEST(Steering, turnaboutAndItsCooldown)
{
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        const std::string label = "seed " + std::to_string(seed);
        Scene scene;
        scene.setGround([](float x, float y) {
            const float d = std::hypot(x + 5.0f, y + 5.0f); // the sample's centre
            return d > 15.0f && d < 500.0f ? 150.0f : 0.0f;
        });
        scene.mover.m_heading = 0.3f;
        seedRandom(seed);
        const float side = randomFloat01() >= 0.5f ? 1.0f : -1.0f;
        seedRandom(seed);

        ASteeringAvoid avoid;
        ASteeringProposal out;
        avoid.steer(kStep, scene.mover, out);
        ASSERT_TRUE(avoid.m_turningAbout) << label;
        EXPECT_EQ(avoid.m_turnSide, side) << label;
        EXPECT_FLOAT_EQ(avoid.m_escapeHeading, wrapAngleOnce(side * kPi * 1.35f + 0.3f)) << label;
        const float urgency = 1.0f - 0.0025f * 30.0f; // the side feelers' first samples
        EXPECT_NEAR(out.turn, shaped(urgency, side * 1.2f), 1e-6f) << label;
        EXPECT_EQ(out.brake, 0.2f) << label;
        EXPECT_NEAR(out.urgency, urgency, 1e-6f) << label;

        int frames = 0;
        while (avoid.m_turningAbout && frames < 1000) {
            scene.mover.m_heading = wrapAngleOnce(scene.mover.m_heading + out.turn);
            avoid.steer(kStep, scene.mover, out);
            ++frames;
        }
        ASSERT_FALSE(avoid.m_turningAbout) << label;
        EXPECT_LT(std::fabs(wrapAngleOnce(avoid.m_escapeHeading - scene.mover.m_heading)), 0.15f) << label;
        EXPECT_NEAR(static_cast<float>(frames), 1.35f * kPi / std::fabs(shaped(urgency, 1.2f)), 8.0f) << label;
        EXPECT_EQ(avoid.m_cooldown, 1.0f) << label;
        EXPECT_EQ(out.turn, 0.0f) << label;
        EXPECT_EQ(out.brake, 0.2f) << label;
        EXPECT_EQ(out.urgency, 1.0f) << label;

        int quiet = 0;
        for (;;) {
            avoid.steer(kStep, scene.mover, out);
            if (avoid.m_turningAbout)
                break;
            EXPECT_EQ(out.turn, 0.0f) << label;
            EXPECT_EQ(out.urgency, 1.0f) << label;
            ASSERT_LT(++quiet, 100) << label;
        }
        EXPECT_GE(quiet, 59) << label;
        EXPECT_LE(quiet, 60) << label;
        EXPECT_NE(out.turn, 0.0f) << label;
    }

    // A turnabout that ends, then open ground: quiet with no hit is {0, 0, 1} for
    // the second, then {0, 0, 0}.
    Scene scene;
    scene.setGround([](float x, float y) {
        const float d = std::hypot(x + 5.0f, y + 5.0f);
        return d > 15.0f && d < 500.0f ? 150.0f : 0.0f;
    });
    ASteeringAvoid avoid;
    avoid.m_cooldown = 1.0f; // as a finished turnabout leaves it
    scene.mover.setPosition({-800.0f, 0.0f, 0.0f});
    scene.mover.m_heading = kPi;
    ASteeringProposal out;
    avoid.steer(kStep, scene.mover, out);
    EXPECT_EQ(out.turn, 0.0f);
    EXPECT_EQ(out.brake, 0.0f);
    EXPECT_EQ(out.urgency, 1.0f);
    for (int frame = 0; frame < 61; ++frame)
        avoid.steer(kStep, scene.mover, out);
    EXPECT_EQ(avoid.m_cooldown, 0.0f);
    EXPECT_EQ(out.urgency, 0.0f);
    EXPECT_EQ(out.brake, 0.0f);

    // A step allocates nothing once warm.
    avoid.steer(kStep, scene.mover, out);
    const uint64_t allocated = allocations::countAllocations([&] {
        for (int frame = 0; frame < 10; ++frame)
            avoid.steer(kStep, scene.mover, out);
    });
    EXPECT_EQ(allocated, 0u);
}

TEST(Steering, segmentCircleIntersectByCase)
{
    struct Case {
        const char* label;
        glm::vec2 p0, p1, centre;
        float radius;
        bool hit;
        glm::vec2 point;
    };
    const Case kCases[] = {
        {"enters the circle", {0, 0}, {10, 0}, {5, 0}, 2.0f, true, {3, 0}},
        {"starts inside: the start", {5, 0.5f}, {10, 0}, {5, 0}, 2.0f, true, {5, 0.5f}},
        {"ends inside", {0, 0}, {10, 0}, {10, 0}, 2.0f, true, {8, 0}},
        {"touches", {0, 0}, {10, 0}, {5, 2}, 2.0f, true, {5, 0}},
        {"passes beside", {0, 0}, {10, 0}, {5, 5}, 2.0f, false, {0, 0}},
        {"stops short", {0, 0}, {10, 0}, {20, 0}, 2.0f, false, {0, 0}},
        {"circle behind the start", {0, 0}, {10, 0}, {-5, 0}, 2.0f, false, {0, 0}},
        {"no length, inside", {5, 0}, {5, 0}, {5, 1}, 2.0f, true, {5, 0}},
        {"no length, outside", {9, 0}, {9, 0}, {5, 1}, 2.0f, false, {0, 0}},
    };
    for (const Case& c : kCases) {
        glm::vec2 out{-1.0f, -1.0f};
        ASSERT_EQ(segmentCircleIntersect(c.p0, c.p1, c.centre, c.radius, out), c.hit) << c.label;
        if (c.hit) {
            EXPECT_NEAR(out.x, c.point.x, 1e-5f) << c.label;
            EXPECT_NEAR(out.y, c.point.y, 1e-5f) << c.label;
        }
    }
}

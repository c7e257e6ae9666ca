// The animal base: the movement chain (speed, turning and the neck, ground and water,
// refused steps and their recovery along wall edges, collisions that keep the place),
// the same motion at 60, 120 and 144 updates per second, the steering blend, the bent
// body, the palette and its colours, the record head with every field compared and
// with damaged fields, and a species on the base through the shared object harness.
#include "creatures/animal.h"

#include "core/log.h"
#include "core/math_util.h"
#include "core/random.h"
#include "creatures/animal_record.h"
#include "creatures/creature_codes.h"
#include "creatures/support/test_animal.h"
#include "objects/support/object_harness.h"
#include "objects/voronoi_graph.h"
#include "render/animation_group.h"
#include "render/color_table.h"
#include "render/image.h"
#include "render/image_animation.h"
#include "render/resource_mgr.h"
#include "streaming/scene_string_table.h"
#include "support/image_folder_fixtures.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using animaltest::addTestAnimal;
using animaltest::ATestAnimal;
using animaltest::GroundScene;

namespace {

// One update at 60 per second. Most cases take a single step of this length, and the rate test
// uses 60 Hz as its reference.
constexpr float kDt = 1.0f / 60.0f;

// Collects every error log line made while an instance lives. The constructor registers it and the
// destructor removes it, so a count only includes lines logged after the instance was made in that
// scope.
struct ErrorLines : XKErrorLogSink {
    ErrorLines() { addErrorLogSink(this); }
    ~ErrorLines() { removeErrorLogSink(this); }
    // Keeps a copy of each text, so the lines can still be checked after logging returns.
    void onErrorLogged(const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

// Sets the ground kind of every sample whose centre the function picks a kind for.
void paintKinds(AWorldSegment& segment, const std::function<uint8_t(float, float)>& kindAt)
{
    // Distance between neighbouring samples: the cell size over the samples per row. For example,
    // 512 over 256 gives the 2-unit spacing that CliffScene describes, and 2048 over 8 gives 256.
    const float step = segment.m_cellSize / static_cast<float>(segment.m_gridResolution);
    for (const auto& grid : segment.m_groundGrids) {
        const glm::vec2 origin = grid->getOrigin();
        for (int32_t r = 0; r < segment.m_gridResolution; ++r) {
            for (int32_t c = 0; c < segment.m_gridResolution; ++c) {
                // The kind function is asked at each sample's centre, half a step in from the grid
                // origin. With a step of 2 and an origin of -512, the first centre is -511.
                const float x = origin.x + step * (static_cast<float>(c) + 0.5f);
                const float y = origin.y + step * (static_cast<float>(r) + 0.5f);
                grid->sampleAt(c, r).kind = kindAt(x, y);
            }
        }
    }
}

// A resource manager with the image layers the data set's animations go to.
struct Resources {
    Resources()
    {
        // The engine's image layers are defined before any animation or colour table is asked of
        // the manager.
        fixtures::defineEngineLayers(*manager);
    }
    XKServiceScope<XKResourceMgr> manager;
};

} // namespace

// [SECTION] Speed, turning and the neck

TEST(AnimalMovement, speedFollowsTheTargetByDampingOnLandAndInWater)
{
    // One update from rest toward a target speed of 200. Water kinds scale the target by the water
    // factor and also the damping.
    struct Case {
        const char* what;
        float damping;
        float waterFactor;
        uint8_t kind;
        float dt;
        float expectedSpeed; // from 0 toward a target of 200
    };
    // Damping is the share of the gap closed per 1/60 s. At 0.5 over 1/30 s, the speed goes 0 to
    // 100 to 150. In water, 0.5 × 0.6 = 0.3 of a target of 200 × 0.6 = 120 gives 36. A damping of
    // 1 closes the gap at any step length.
    const Case cases[] = {
        {"default damping, 60 Hz", 1.0f, 0.6f, kGroundPlain, 1.0f / 60.0f, 200.0f},
        {"default damping, 144 Hz", 1.0f, 0.6f, kGroundPlain, 1.0f / 144.0f, 200.0f},
        {"default damping, a long step", 1.0f, 0.6f, kGroundPlain, 0.1f, 200.0f},
        {"half way per 1/60 s", 0.5f, 0.6f, kGroundPlain, 1.0f / 60.0f, 100.0f},
        {"half way per 1/60 s over 1/30 s", 0.5f, 0.6f, kGroundPlain, 1.0f / 30.0f, 150.0f},
        {"water: target and damping x 0.6", 0.5f, 0.6f, kGroundWaterMedium, 1.0f / 60.0f, 120.0f * 0.3f},
        {"water: default damping", 1.0f, 0.5f, kGroundWaterMedium, 1.0f / 60.0f, 100.0f * 0.5f},
        {"no time", 0.5f, 0.6f, kGroundPlain, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        GroundScene scene;
        paintKinds(scene.segment, [&c](float, float) { return c.kind; });
        ATestAnimal* animal = addTestAnimal(scene.segment, {0.0f, 0.0f});
        animal->m_speedDamping = c.damping;
        animal->m_waterSpeedFactor = c.waterFactor;
        // Every kind from kGroundWaterShallow up counts as water, so the flag agrees with the
        // painted ground.
        animal->m_inWater = c.kind >= kGroundWaterShallow;
        animal->m_speed = 0.0f;
        animal->moveForward(c.dt, 200.0f);
        EXPECT_NEAR(animal->m_speed, c.expectedSpeed, 1e-3f) << c.what;
        // Movement uses the already updated speed. For example, 100 × 1/60 gives about 1.667 units
        // along heading 0 toward +x.
        EXPECT_NEAR(animal->m_position.x, c.expectedSpeed * c.dt, 1e-3f) << c.what << ": moved along heading 0";
    }
}

TEST(AnimalMovement, turningEasesTheHeadingAndBendsTheNeckWithinItsLimits)
{
    struct Case {
        const char* what;
        float heading;
        float target;
        bool inWater;
        float waterFactor;
        float gain;
        float expectedHeading; // after one 1/60 s update at turn rate 6
        float neckMin;
        float neckMax;
    };
    // Expected share of the heading gap closed in one update at turn rate 6: 1 − 0.9³ = 0.271. In
    // water the rate is 3.6, giving 1 − 0.94³ ≈ 0.169.
    const float share = 1.0f - std::pow(1.0f - 6.0f / 60.0f, 3.0f);
    const float waterShare = 1.0f - std::pow(1.0f - 3.6f / 60.0f, 3.0f);
    // A target beyond pi is wrapped to the short side first: pi + 0.5 becomes 0.5 − pi ≈ −2.64, so
    // the heading moves about −0.716. The water case uses a water factor of 0.25, yet still turns
    // at 0.6 of the rate. A gain of 0 leaves the neck at 0, and a huge gain pins it at the side's
    // limit.
    const Case cases[] = {
        {"a left turn", 0.0f, 1.0f, false, 0.6f, 1.0f, share, 0.0f, 1.0f},
        {"exactly pi does not wrap", 0.0f, kPi, false, 0.6f, 0.0f, share * kPi, 0.0f, 0.0f},
        {"exactly -pi does not wrap", 0.0f, -kPi, false, 0.6f, 0.0f, -share * kPi, 0.0f, 0.0f},
        {"beyond pi takes the short way", 0.0f, kPi + 0.5f, false, 0.6f, 0.0f, share * (0.5f - kPi), 0.0f, 0.0f},
        {"water turns at 0.6 of the rate", 0.0f, 1.0f, true, 0.25f, 0.0f, waterShare, 0.0f, 0.0f},
        {"a huge gain to the left stops at 0.35 pi", 0.0f, 1.0f, false, 0.6f, 1000.0f, share, kAnimalNeckLimitLeft,
            kAnimalNeckLimitLeft},
        {"to the right at -0.7 pi", 0.0f, -1.0f, false, 0.6f, 1000.0f, -share, kAnimalNeckLimitRight,
            kAnimalNeckLimitRight},
    };
    for (const Case& c : cases) {
        ATestAnimal animal;
        animal.m_heading = c.heading;
        animal.m_turnRate = 6.0f;
        animal.m_inWater = c.inWater;
        animal.m_waterSpeedFactor = c.waterFactor;
        animal.m_neckGain = c.gain;
        // A neck rate of 60 per second over a 1/60 s step lets the neck reach its target within
        // the one update, so only the gain and the limits decide the bend.
        animal.m_neckRate = 60.0f; // the neck takes its target at once
        animal.turnTowards(kDt, c.target);
        EXPECT_NEAR(animal.m_heading, c.expectedHeading, 1e-5f) << c.what;
        EXPECT_GE(animal.m_neckBend, c.neckMin - 1e-6f) << c.what;
        EXPECT_LE(animal.m_neckBend, c.neckMax + 1e-6f) << c.what;
    }
}

TEST(AnimalMovement, sameMotionAtAnyUpdateRate)
{
    // Speed, heading, neck, water height and place at 1/12 s and 1/2 s must be what
    // 60 updates per second give, on land and while sinking into deep water.
    struct Scenario {
        const char* what;
        uint8_t kind;
    };
    const Scenario scenarios[] = {{"on land", kGroundPlain}, {"into deep water", kGroundWaterDeep}};
    const int32_t rates[] = {60, 120, 144};
    struct Snapshot {
        float speed, heading, neck, z;
        glm::vec2 at;
    };
    // For each ground, 60 Hz runs first and stores the references. 120 and 144 Hz are then
    // compared with them.
    for (const Scenario& s : scenarios) {
        Snapshot reference[2] = {};
        for (int32_t hz : rates) {
            GroundScene scene;
            paintKinds(scene.segment, [&s](float, float) { return s.kind; });
            ATestAnimal* animal = addTestAnimal(scene.segment, {0.0f, 0.0f});
            animal->m_states.setCurrentState("rest");
            animal->m_speedDamping = 0.25f;
            animal->m_turnRate = 4.0f;
            animal->m_neckGain = 6.0f;
            animal->m_neckRate = 2.4f;
            animal->m_heading = 0.0f;
            animal->m_speed = 0.0f;
            animal->m_inWater = s.kind >= kGroundWaterShallow;
            animal->m_position.z = 0.0f;
            const float dt = 1.0f / static_cast<float>(hz);
            Snapshot taken[2] = {};
            // Half a second of updates. The snapshots fall on i = hz/12 and hz/2: 5 and 30 at 60
            // Hz, 10 and 60 at 120 Hz, 12 and 72 at 144 Hz. Each is a whole number, so every rate
            // samples at exactly 1/12 s and 1/2 s.
            for (int32_t i = 1; i <= hz / 2; ++i) {
                animal->turnTowards(dt, 1.5f);
                animal->moveForward(dt, 400.0f);
                const int32_t which = i == hz / 12 ? 0 : (i == hz / 2 ? 1 : -1);
                if (which >= 0)
                    taken[which] = {animal->m_speed, animal->m_heading, animal->m_neckBend, animal->m_position.z,
                        {animal->m_position.x, animal->m_position.y}};
            }
            for (int k = 0; k < 2; ++k) {
                // 60 is first in the rate list, so its snapshots are taken as the reference before
                // any comparison.
                if (hz == 60) {
                    reference[k] = taken[k];
                    continue;
                }
                const Snapshot& r = reference[k];
                const Snapshot& t = taken[k];
                const char* when = k == 0 ? "at 1/12 s" : "at 1/2 s";
                // Tolerances are relative with a small absolute floor, so values near zero do not
                // need an exact match.
                EXPECT_NEAR(t.speed, r.speed, 0.001f * std::fabs(r.speed) + 1e-3f) << s.what << " " << hz << " Hz " << when;
                EXPECT_NEAR(t.heading, r.heading, 1e-4f) << s.what << " " << hz << " Hz " << when;
                EXPECT_NEAR(t.neck, r.neck, 0.005f * std::fabs(r.neck) + 1e-3f) << s.what << " " << hz << " Hz " << when;
                EXPECT_NEAR(t.z, r.z, 0.001f * std::fabs(r.z) + 1e-2f) << s.what << " " << hz << " Hz " << when;
                // Position may drift by up to 2.5 units after half a second at a speed over 100.
                EXPECT_NEAR(glm::length(t.at - r.at), 0.0f, 2.5f) << s.what << " " << hz << " Hz " << when;
            }
        }
        // These checks rule out a trivial pass from an animal that neither turned nor moved.
        EXPECT_GT(reference[1].neck, 0.05f) << s.what << ": the neck bent with the turn";
        EXPECT_GT(reference[1].speed, 100.0f) << s.what;
    }
}

TEST(AnimalMovement, walkParticlesAreAsDenseAtAnyUpdateRate)
{
    Resources resources;
    // The animation is fetched through the manager, and this test releases it at the end.
    XKImageAnimation* dust = resources.manager->getImageAnimation("data/particles/liquid/00");
    ASSERT_NE(dust, nullptr);
    XKImageAnimation* const effects[] = {dust};
    for (int32_t hz : {60, 120, 144}) {
        GroundScene scene;
        ATestAnimal* animal = addTestAnimal(scene.segment, {0.0f, 0.0f});
        const float dt = 1.0f / static_cast<float>(hz);
        // Long-lived particles: the pool keeps every one made in the half second.
        for (int32_t i = 0; i < hz / 2; ++i)
            animal->emitWalkParticles(dt, 6.0f, 20.0f, effects);
        // 30 sixtieths of a second at four particles each gives 120.
        EXPECT_EQ(scene.segment.m_particles.getActiveCount(), 120) << hz << " Hz: four per 1/60 s";
        // The walk phase reaches 15 after half a second at every rate, so it also advances by
        // time.
        EXPECT_NEAR(animal->m_walkPhase, 15.0f, 1e-3f) << hz << " Hz";
    }
    dust->release();
}

// [SECTION] Ground, water and height steps

TEST(AnimalMovement, groundKindsSetHeightAndWater)
{
    struct Case {
        const char* what;
        uint8_t kind;
        float groundHeight;
        float startZ;
        float expectedZ; // after one 1/60 s update
        bool inWater;
        bool deep;
    };
    // Medium and deep water aim at the ground height raised by 15 or 105, less this default depth.
    const float offset = kAnimalDefaultWaterDepth;
    // From a start of 0, one 1/60 s update moves z a tenth of the way toward the water target. In
    // shallow water the target is the ground itself, so −20 gives −2. Land kinds jump straight to
    // the ground height, here from −10 to 40.
    const Case cases[] = {
        {"plain ground", kGroundPlain, 40.0f, -10.0f, 40.0f, false, false},
        {"pattern ground", kGroundPattern2, 40.0f, -10.0f, 40.0f, false, false},
        {"shore", kGroundShore2, -5.0f, 0.0f, -5.0f, false, false},
        {"shallow water keeps the ground as its height", kGroundWaterShallow, -20.0f, 0.0f, -2.0f, true, false},
        {"middle water", kGroundWaterMedium, -40.0f, 0.0f, 0.1f * (-40.0f + 15.0f - offset), true, false},
        {"deep water", kGroundWaterDeep, -130.0f, 0.0f, 0.1f * (-130.0f + 105.0f - offset), true, true},
    };
    for (const Case& c : cases) {
        GroundScene scene(2048.0f, 8, [&c](float, float) { return c.groundHeight; });
        paintKinds(scene.segment, [&c](float, float) { return c.kind; });
        ATestAnimal animal;
        animal.setSegment(&scene.segment);
        animal.m_position = {100.0f, 100.0f, c.startZ};
        // The flags start opposite to the expected ones, so the check shows that the update sets
        // them.
        animal.m_inWater = !c.inWater;
        animal.m_inDeepWater = !c.deep;
        animal.updateGroundHeight(kDt);
        EXPECT_NEAR(animal.m_position.z, c.expectedZ, 1e-3f) << c.what;
        EXPECT_EQ(animal.m_inWater, c.inWater) << c.what;
        EXPECT_EQ(animal.m_inDeepWater, c.deep) << c.what;
    }
    // Off the ground grids nothing changes.
    GroundScene scene;
    ATestAnimal animal;
    animal.setSegment(&scene.segment);
    // x = 5000 lies outside the default scene's ground grids, so both z and the water flag must
    // stay as they were.
    animal.m_position = {5000.0f, 0.0f, 77.0f};
    animal.m_inWater = true;
    animal.updateGroundHeight(kDt);
    EXPECT_EQ(animal.m_position.z, 77.0f);
    EXPECT_TRUE(animal.m_inWater);
}

namespace {

// Ground cells split at x = 0: the west cell at height 0, the east cell at 150, so
// the edge between them is a wall. The ground samples (2 units apart over
// (-512, -512)..(512, 512)) follow the height function given.
struct CliffScene : GroundScene {
    explicit CliffScene(const std::function<float(float, float)>& height) : GroundScene(512.0f, 256, height)
    {
        // The sites that the graph is built from. The nearest-cell lookup below picks the east one
        // by the point (300, 0).
        float xs[6] = {0.0f, 0.0f, 0.0f, 0.0f, -300.0f, 300.0f};
        float ys[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        AVoronoiGraph& graph = segment.m_voronoiGraph;
        EXPECT_TRUE(graph.rebuildFromSites(ABox{-512.0f, -512.0f, 512.0f, 512.0f}, 6, xs, ys));
        // Only the east cell is raised, so the cells meet at x = 0 with a height difference of
        // 150.
        if (AVoronoiCell* high = graph.findNearestCell({300.0f, 0.0f}))
            high->m_height = 150.0f;
        // Edge flags are recomputed only after the east cell's height is set.
        for (AVoronoiCell& cell : graph.getCells())
            cell.updateEdgeFlags();
    }
};

} // namespace

TEST(AnimalMovement, stepsOntoVeryDifferentHeightsAreRefused)
{
    struct Case {
        const char* what;
        float stepTo;     // ground height east of x = 0; the animal stands west of it at 0
        uint8_t kind;     // of the east ground
        bool skipCheck;
        bool refused;
    };
    // A difference of 99 passes and 100 is refused, whether up or down. Water on the far side or
    // the skip flag turns the check off even at 100 or 150.
    const Case cases[] = {
        {"up 99 is taken", 99.0f, kGroundPlain, false, false},
        {"up 100 is refused", 100.0f, kGroundPlain, false, true},
        {"down 99 is taken", -99.0f, kGroundPlain, false, false},
        {"down 100 is refused", -100.0f, kGroundPlain, false, true},
        {"no check in water", 100.0f, kGroundWaterShallow, false, false},
        {"no check while skipped (jumps)", 150.0f, kGroundPlain, true, false},
    };
    for (const Case& c : cases) {
        GroundScene scene(1024.0f, 256, [&c](float x, float) { return x >= 0.0f ? c.stepTo : 0.0f; });
        paintKinds(scene.segment, [&c](float x, float) { return x >= 0.0f ? c.kind : uint8_t{kGroundPlain}; });
        ATestAnimal* animal = addTestAnimal(scene.segment, {-500.0f, 300.0f});
        // Moves the animal from the spawn point to 3 units west of the step. A 6-unit move then
        // ends at x = 3, on the east ground.
        animal->setPositionOnGround(-3.0f, 0.0f);
        animal->m_skipHeightCheck = c.skipCheck;
        animal->m_speedDamping = 1.0f;
        // Effects from spawning are cleared, so only effects from this one step are counted.
        animal->m_effects.clear();
        // With a damping of 1, the speed reaches 360 within this one update, and 360 × 1/60 = 6
        // units.
        animal->moveForward(kDt, 360.0f); // 6 units east
        if (c.refused) {
            // No wall edge here: back to the spawn point on the ground.
            EXPECT_FLOAT_EQ(animal->m_position.x, -500.0f) << c.what;
            EXPECT_FLOAT_EQ(animal->m_position.y, 300.0f) << c.what;
            // The spawn-point ground is at height 0, west of the step.
            EXPECT_EQ(animal->m_position.z, 0.0f) << c.what;
            EXPECT_TRUE(animal->m_pushed) << c.what;
            EXPECT_EQ(animal->effectCount(CreatureCode::kDie), 2) << c.what << ": a puff where it was and where it went";
        } else {
            EXPECT_NEAR(animal->m_position.x, 3.0f, 1e-3f) << c.what;
            EXPECT_FALSE(animal->m_pushed) << c.what;
            EXPECT_TRUE(animal->m_effects.empty()) << c.what;
        }
        objectharness::expectPlacementInvariants(*animal, c.what);
    }
}

TEST(AnimalMovement, refusedStepsRecoverAlongTheWallEdge)
{
    struct Case {
        const char* what;
        std::function<float(float, float)> ground;
        glm::vec2 from;
        float fromZ;
        glm::vec2 to;
        // Where the animal must end: a point, or (when `anywhereLow`) any point on
        // ground within the limit of fromZ and within 14.5 of `from`.
        glm::vec2 expected;
        float expectedZ;
        bool anywhereLow;
    };
    // The same wall that CliffScene builds from its cells, repeated in the ground samples: 0 west
    // of x = 0 and 150 east of it.
    const auto cliff = [](float x, float) { return x >= 0.0f ? 150.0f : 0.0f; };
    // In the first case the step from −5 to 5 is 10 long. Half of it is 5 and a quarter of that is
    // 1.25, so the animal ends 1.25 west of the wall at x = 0. In the third case the ground is
    // high from x = −30 eastward, so no low point lies within 14.5 of (−5, 7), and the animal is
    // put on the edge at x = 0 at height 0.
    const Case cases[] = {
        // Pushed off the wall by a quarter of half the step toward the west cell,
        // whose height the animal came from.
        {"off the wall", cliff, {-5.0f, 0.0f}, 0.0f, {5.0f, 0.0f}, {-1.25f, 0.0f}, 0.0f, false},
        // The pushed point is high too: a point around the old place.
        {"around the old place", [](float x, float) { return x > -7.0f && x < 3.0f ? 150.0f : 0.0f; },
            {-5.0f, 0.0f}, 0.0f, {1.0f, 0.0f}, {0.0f, 0.0f}, 0.0f, true},
        // Nothing low within reach: onto the wall edge at the old height.
        {"onto the wall edge", [](float x, float) { return x > -30.0f ? 150.0f : 0.0f; }, {-5.0f, 7.0f}, 0.0f,
            {1.0f, 7.0f}, {0.0f, 7.0f}, 0.0f, false},
    };
    for (const Case& c : cases) {
        // A fixed seed makes the random point chosen around the old place the same on every run.
        seedRandom(3);
        CliffScene scene(c.ground);
        // The spawn point is far from the wall. A recovery that fell back to it would fail both
        // the position checks and the empty-effects check.
        ATestAnimal* animal = addTestAnimal(scene.segment, {-400.0f, -400.0f});
        // The animal is placed at the destination on that point's ground height. The step is then
        // judged from `from` at fromZ.
        animal->m_position = glm::vec3(c.to, scene.segment.getGroundHeight(c.to));
        animal->m_effects.clear();
        animal->stepWithHeightCheck(c.from, c.fromZ, kDt);
        EXPECT_TRUE(animal->m_pushed) << c.what;
        EXPECT_TRUE(animal->m_effects.empty()) << c.what << ": it stays near the wall";
        if (c.anywhereLow) {
            const glm::vec2 at{animal->m_position.x, animal->m_position.y};
            EXPECT_LE(glm::length(at - c.from), 14.5f) << c.what;
            // The landing ground must lie within the step limit of the height the animal came
            // from, and z must equal that ground exactly.
            EXPECT_LT(std::fabs(scene.segment.getGroundHeight(at) - c.fromZ), kAnimalHeightStepLimit) << c.what;
            EXPECT_EQ(animal->m_position.z, scene.segment.getGroundHeight(at)) << c.what;
        } else {
            EXPECT_NEAR(animal->m_position.x, c.expected.x, 1e-3f) << c.what;
            EXPECT_NEAR(animal->m_position.y, c.expected.y, 1e-3f) << c.what;
            EXPECT_EQ(animal->m_position.z, c.expectedZ) << c.what;
        }
        objectharness::expectPlacementInvariants(*animal, c.what);
    }
}

TEST(AnimalMovement, collisionsReactButKeepThePlaceWhenAsked)
{
    // A soft obstacle that only counts the impulses it receives.
    struct Soft : AGameObject {
        void applyImpulse(float /*strength*/, glm::vec2 /*direction*/) override { ++pushes; }
        int pushes = 0;
    };
    for (const bool keep : {false, true}) {
        GroundScene scene;
        auto* bush = new Soft();
        // A soft static body of radius 30 centred 40 units east of the animal at the origin.
        bush->m_body.kind = kStaticSoft;
        bush->m_body.radius = 30.0f;
        bush->m_body.height = 200.0f;
        bush->m_aabbRadius = 30.0f;
        bush->setPosition({40.0f, 0.0f, 0.0f});
        scene.segment.addStaticObject(bush, true);
        ATestAnimal* animal = addTestAnimal(scene.segment, {0.0f, 0.0f});
        // Whichever way this is set, the bush receives one impulse. Only the animal's own response
        // changes.
        animal->m_keepPositionOnCollide = keep;
        animal->m_speed = 120.0f;
        const glm::vec3 start = animal->m_position;
        animal->collide(kDt);
        EXPECT_EQ(bush->pushes, 1) << keep << ": the bush feels it either way";
        if (keep) {
            // With the place kept, neither position nor speed is touched by the contact.
            EXPECT_EQ(animal->m_position, start);
            EXPECT_EQ(animal->m_speed, 120.0f);
        } else {
            EXPECT_LT(animal->m_position.x, start.x) << "pushed back out of the bush";
        }
        objectharness::expectPlacementInvariants(*animal, keep ? "kept" : "pushed");
    }
}

TEST(AnimalMovement, theSecondBodyIsLeftOutOfTheAnimalsOwnCollisions)
{
    GroundScene scene;
    ATestAnimal* animal = addTestAnimal(scene.segment, {0.0f, 0.0f});
    // A second body attached to the animal, 20 units behind it with radius 25, so it overlaps the
    // animal's place.
    auto* proxy = new AAnimalProxy();
    proxy->attachTo(animal);
    proxy->m_body.kind = kStatic;
    proxy->m_body.radius = 25.0f;
    proxy->m_body.height = 200.0f;
    proxy->m_aabbRadius = 25.0f;
    proxy->setPosition({-20.0f, 0.0f, 0.0f});
    scene.segment.addStaticObject(proxy, true);
    animal->collide(kDt);
    // The overlap with its own proxy neither moves nor pushes the animal.
    EXPECT_EQ(animal->m_position.x, 0.0f);
    EXPECT_FALSE(animal->m_pushed);
}

// [SECTION] Steering

TEST(AnimalSteering, blendByAvoidanceDanger)
{
    struct Case {
        const char* what;
        float danger;     // the avoidance's urgency
        float hold;       // before the step
        float turn;       // expected
        float brake;
        float urgency;
        bool holdRestarts;
    };
    // Avoidance proposes (turn 1.0, brake 0.2); the primary (turn -0.5 weighted, brake
    // 0.5, urgency 0.1); marks 0.2 and 0.8; hold decay 1 per second over 0.1 s.
    const Case cases[] = {
        {"calm: the primary alone", 0.1f, 0.0f, -0.5f, 0.5f, 0.1f, false},
        {"calm, held back by the hold", 0.1f, 0.6f, -0.5f * 0.5f, 0.5f, 0.1f, false},
        {"danger: avoidance alone", 0.9f, 0.0f, 1.0f, 0.2f, 0.9f, true},
        {"at the low mark", 0.2f, 0.0f, 1.0f, 0.2f, 0.2f, false},
        {"half way", 0.5f, 0.0f, 0.5f * 1.0f + 0.5f * -0.5f, 0.2f + 0.5f * 0.5f, 0.5f, false},
        {"half way, held", 0.5f, 0.6f, 0.75f * 1.0f + 0.25f * -0.5f, 0.2f + 0.25f * 0.5f, 0.5f, false},
        {"at the high mark", 0.8f, 0.0f, -0.5f, 0.7f, 0.8f, false},
    };
    for (const Case& c : cases) {
        ATestAnimal animal;
        animal.m_dangerLow = 0.2f;
        animal.m_dangerHigh = 0.8f;
        animal.m_avoidHold = c.hold;
        animal.m_avoidHoldDecay = 1.0f;
        // The hold time scales the restarted hold. The jitter bounds checked below are multiplied
        // by this 2.
        animal.m_avoidHoldTime = 2.0f;
        const ASteeringProposal blend = animal.blendSteering({1.0f, 0.2f, c.danger}, {-0.5f, 0.5f, 0.1f}, 0.1f);
        EXPECT_NEAR(blend.turn, c.turn, 1e-5f) << c.what;
        EXPECT_NEAR(blend.brake, c.brake, 1e-5f) << c.what;
        EXPECT_NEAR(blend.urgency, c.urgency, 1e-5f) << c.what;
        if (c.holdRestarts) {
            EXPECT_GE(animal.m_avoidHold, 2.0f * kAnimalHoldJitterMin) << c.what;
            EXPECT_LT(animal.m_avoidHold, 2.0f * kAnimalHoldJitterMax) << c.what;
        } else {
            // Without a restart, the hold falls by decay × dt = 0.1 per step and stops at 0. For
            // example, 0.6 becomes 0.5, and 0 stays 0.
            EXPECT_NEAR(animal.m_avoidHold, std::max(c.hold - 0.1f, 0.0f), 1e-6f) << c.what;
        }
    }
    // Marks a species never set: no division by zero.
    ATestAnimal animal;
    // A default animal, so the low and high marks are whatever the base leaves them as. The
    // blend's turn must still be a finite number.
    const ASteeringProposal blend = animal.blendSteering({0.3f, 0.0f, 0.0f}, {0.7f, 0.0f, 0.0f}, kDt);
    EXPECT_TRUE(std::isfinite(blend.turn));
}

TEST(AnimalSteering, aSeekingAnimalWalksToItsTargetOnOpenGround)
{
    GroundScene scene;
    ATestAnimal* animal = addTestAnimal(scene.segment, {0.0f, 0.0f});
    // Starts facing roughly away from the seek target, so reaching it needs a turn first.
    animal->m_heading = -2.0f;
    const glm::vec2 target = animal->m_seek.m_target;
    float nearest = glm::length(target);
    // 240 updates at 60 per second is four seconds. The closest approach over the whole walk is
    // kept, since the animal may pass the target rather than stop on it.
    for (int i = 0; i < 240; ++i) {
        animal->update(kDt);
        nearest = std::min(nearest, glm::length(target - glm::vec2(animal->m_position.x, animal->m_position.y)));
    }
    EXPECT_LT(nearest, 60.0f);
    EXPECT_NE(animal->m_cursor, nullptr);
}

TEST(AnimalSteering, aHeavilyWeightedSeekTurnsTowardsItsTargetAtEveryBearing)
{
    // The rabbit boss's rider weighs the seek 16 times: a target at the side or
    // behind proposes more than half a turn, which must still turn the animal its way.
    const float bearings[] = {0.3f, 0.8f, kPi / 2.0f, 2.0f, 3.0f, kPi, -0.3f, -kPi / 2.0f, -2.5f};
    const float headings[] = {0.0f, kPi, -kPi / 2.0f, 2.5f};
    for (const float heading : headings) {
        for (const float bearing : bearings) {
            GroundScene scene;
            ATestAnimal* animal = addTestAnimal(scene.segment, {0.0f, 0.0f});
            // With weight 16, a side or rear target asks for far more than half a turn. The blend
            // must still turn the animal toward the target rather than away from it.
            animal->m_steeringWeight = 16.0f;
            // A slow turn rate, so two seconds at full speed is a tight margin for every bearing.
            animal->m_turnRate = 0.25f;
            animal->m_heading = heading;
            animal->m_speed = animal->m_maxSpeed;
            const float towards = heading + bearing;
            // A target 1e5 away along the bearing hardly changes direction as the animal moves
            // toward it.
            animal->m_farPoint = {1.0e5f * std::cos(towards), 1.0e5f * std::sin(towards)};
            animal->m_seek.m_target = animal->m_farPoint;
            for (int i = 0; i < 120; ++i)
                animal->update(kDt);
            const glm::vec2 to = animal->m_seek.m_target - glm::vec2(animal->m_position.x, animal->m_position.y);
            // The bearing error is wrapped once, so headings near ±pi are compared the short way.
            const float off = wrapAngleOnce(std::atan2(to.y, to.x) - animal->m_heading);
            EXPECT_LT(std::fabs(off), 0.2f) << "heading " << heading << ", target " << bearing << " off it";
        }
    }
}

// [SECTION] Drawing

TEST(AnimalDrawing, theBodyBendsAtTheNeck)
{
    struct Case {
        const char* what;
        float heading;
        float neck;
        bool mirrored;
        float drawnBend; // the bend after the draw clamp (and mirroring)
    };
    // The neck value is clamped to kAnimalNeckDrawLimit before drawing: 2.0 and −2.19 both reach
    // the limit on their side. Mirroring flips the sign, so 0.5 is drawn as −0.5.
    const Case cases[] = {
        {"straight", 0.3f, 0.0f, false, 0.0f},
        {"bent left", 0.3f, 0.5f, false, 0.5f},
        {"bent right", -1.0f, -0.8f, false, -0.8f},
        {"clamped at 0.375 pi", 0.0f, 2.0f, false, kAnimalNeckDrawLimit},
        {"clamped on the other side", 0.0f, -2.19f, false, -kAnimalNeckDrawLimit},
        {"mirrored", 0.7f, 0.5f, true, -0.5f},
    };
    const float length = 80.0f;
    const glm::vec2 at{10.0f, -20.0f};
    for (const Case& c : cases) {
        const AAnimalBend bend = bendAnimalBody(at, c.heading, c.neck, c.mirrored, length);
        const float e = c.drawnBend;
        const float a = c.heading;
        // The bend shortens the body: front and back lie cos(0.65 × bend) × length apart. For a
        // bend of 0.5 that is cos(0.325) × 80 ≈ 75.8.
        const float k = std::cos(0.65f * e) * length;
        EXPECT_NEAR(glm::length(bend.front - bend.back), k, 1e-3f) << c.what;
        if (!c.mirrored) {
            EXPECT_EQ(bend.front, at) << c.what;
            EXPECT_NEAR(glm::dot(bend.frontDirection, {std::cos(a), std::sin(a)}), 1.0f, 1e-5f) << c.what;
            // The back points along the heading minus twice the drawn bend.
            EXPECT_NEAR(glm::dot(bend.backDirection, {std::cos(a - 2.0f * e), std::sin(a - 2.0f * e)}), 1.0f, 1e-5f)
                << c.what;
        } else {
            // When mirrored, the back lies a full body length behind `at` along the heading.
            EXPECT_NEAR(glm::length(bend.back - (at - length * glm::vec2(std::cos(a), std::sin(a)))), 0.0f, 1e-3f)
                << c.what;
        }
        // The curve's middle point lies on both end lines (or midway when straight).
        if (e == 0.0f) {
            EXPECT_NEAR(glm::length(bend.control - 0.5f * (bend.front + bend.back)), 0.0f, 1e-3f) << c.what;
        } else {
            // Cross product of the offset from the line's origin with the line's direction. It is
            // zero when the point lies on the line.
            const auto offLine = [](glm::vec2 p, glm::vec2 origin, glm::vec2 dir) {
                const glm::vec2 d = p - origin;
                return std::fabs(d.x * dir.y - d.y * dir.x);
            };
            EXPECT_NEAR(offLine(bend.control, bend.front, bend.frontDirection), 0.0f, 1e-2f) << c.what;
            EXPECT_NEAR(offLine(bend.control, bend.back, bend.backDirection), 0.0f, 1e-2f) << c.what;
        }
    }
}

TEST(AnimalDrawing, switchingAnimationsKeepsTheFrameWithinTheNewGroup)
{
    struct Group : XKAnimationGroup {
        explicit Group(int32_t frames) { setFrameCount(frames); }
    };
    // Two groups with different frame counts, so switching from walk to sit must bring frame 6
    // back inside 0..2.
    Group eightFrames(8);
    Group threeFrames(3);
    ShadowedAnimation walk;
    walk.group = &eightFrames;
    ShadowedAnimation sit;
    sit.group = &threeFrames;
    ATestAnimal animal;
    animal.switchAnimation(&walk);
    animal.m_walkCursor.frame = 6;
    animal.m_walkCursor.time = 0.03f;
    animal.switchAnimation(&sit);
    EXPECT_EQ(animal.m_animation, &sit);
    EXPECT_EQ(animal.m_walkCursor.animation, static_cast<const XKAnimationBase*>(&threeFrames));
    // Frame 6 does not exist in three frames, so the last frame, 2, is taken. The time into the
    // frame is kept.
    EXPECT_EQ(animal.m_walkCursor.frame, 2);
    EXPECT_EQ(animal.m_walkCursor.time, 0.03f);
    animal.m_walkCursor.frame = 1;
    animal.switchAnimation(&walk);
    // A frame that already fits the new group is kept as it is.
    EXPECT_EQ(animal.m_walkCursor.frame, 1);
    animal.switchAnimation(nullptr);
    EXPECT_EQ(animal.m_animation, nullptr);
    // Switching to no animation clears the current animation and resets the frame to 0.
    EXPECT_EQ(animal.m_walkCursor.frame, 0);
    walk.group = nullptr;
    sit.group = nullptr;
}

TEST(AnimalDrawing, facingIsStrictlyInsideTheHalfAngle)
{
    struct Case {
        glm::vec2 point;
        float halfAngle;
        bool facing;
    };
    // The default animal is checked against headings along +x. (100, 100) lies at about 0.785,
    // inside 0.8 and outside 0.7. (−100, 0) lies at pi, outside 3.0. (−100, −1) lies at about
    // −3.13, inside 3.2.
    const Case cases[] = {
        {{100.0f, 0.0f}, 0.1f, true},
        {{100.0f, 100.0f}, 0.8f, true},
        {{100.0f, 100.0f}, 0.7f, false},
        {{-100.0f, 0.0f}, 3.0f, false},
        {{-100.0f, -1.0f}, 3.2f, true}, // just short of -pi
    };
    ATestAnimal animal;
    for (const Case& c : cases)
        EXPECT_EQ(animal.isFacing(c.point, c.halfAngle), c.facing) << c.point.x << "," << c.point.y << " " << c.halfAngle;
}

// [SECTION] Palette

TEST(AnimalPalette, rowFromTheSegmentsGeneratorAndItsColours)
{
    Resources resources;
    GroundScene scene;
    ASSERT_TRUE(scene.segment.loadGroundColors("data/colors/00_schemes/afternoon_sunny.png"));
    XKColorTable* table = resources.manager->getColorTable("data/colors/grass.clr");
    ASSERT_NE(table, nullptr);
    ASSERT_GE(table->getW(), 2);
    // The state is saved and restored around the draw, so peeking at the next number does not
    // consume it. The animal's setup then draws the same number and picks the same row.
    scene.segment.m_random.pushState();
    const int32_t row = static_cast<int32_t>(scene.segment.m_random.nextUInt32() % static_cast<uint32_t>(table->getH()));
    scene.segment.m_random.popState();

    ATestAnimal* animal = addTestAnimal(scene.segment, {0.0f, 0.0f}, kTypeIdSheep, "data/colors/grass.clr");
    EXPECT_EQ(animal->m_colorTable, table);
    EXPECT_EQ(animal->m_paletteRow, row);
    ASSERT_NE(animal->m_palette, nullptr);
    const XKImage* scheme = scene.segment.m_colorScheme.image;
    const auto pixel = [&](int32_t column) {
        uint32_t packed = 0;
        // Each palette colour is the packed 4-byte scheme pixel at the table's origin plus the
        // column and the chosen row.
        std::memcpy(&packed, scheme->pixelAt(table->getX() + column, table->getY() + row), 4);
        return Color::fromPacked(packed);
    };
    const int32_t w = table->getW();
    // The last and second-last colours are the row's final two columns.
    EXPECT_EQ(animal->getLastColor(), pixel(w - 1));
    EXPECT_EQ(animal->getSecondLastColor(), pixel(w - 2));
    // Twenty random draws must each match some colour of the row.
    for (int i = 0; i < 20; ++i) {
        const Color c = animal->getRandomColor();
        bool inRow = false;
        for (int32_t column = 0; column < w; ++column)
            inRow = inRow || c == pixel(column);
        EXPECT_TRUE(inRow);
    }
    EXPECT_EQ(animal->getBaseColor(), kColorWhite);
    EXPECT_EQ(animal->getColorAtHeight(10.0f), kColorWhite);

    // A row of one colour has no second-last colour.
    XKColorTable* own = animal->m_colorTable;
    // A table with the same origin and height but only one column.
    XKColorTable narrow(table->getX(), table->getY(), 1, table->getH());
    animal->m_colorTable = &narrow;
    animal->updatePalette();
    EXPECT_EQ(animal->getLastColor(), pixel(0));
    // With a single column, the last colour is column 0 and the second-last falls back to white.
    EXPECT_EQ(animal->getSecondLastColor(), kColorWhite);
    animal->m_colorTable = own;
    animal->updatePalette();

    // A segment without a scheme: no palette, white answers.
    scene.segment.releaseGroundColors();
    animal->updatePalette();
    EXPECT_EQ(animal->m_palette, nullptr);
    EXPECT_EQ(animal->getLastColor(), kColorWhite);
    EXPECT_EQ(animal->getRandomColor(), kColorWhite);
    table->release();
}

TEST(AnimalPalette, descriptorsWithoutAUsableColourTable)
{
    struct Case {
        const char* what;
        const char* colors;
        size_t errorLines;
        bool hasTable;
    };
    // The empty and outside names each log exactly one line and leave no table. A usable name logs
    // nothing.
    const Case cases[] = {
        {"no colors key", "", 1, false},
        {"a name outside the data folder", "../../outside.clr", 1, false},
        {"a usable table", "data/colors/grass.clr", 0, true},
    };
    Resources resources;
    for (const Case& c : cases) {
        GroundScene scene;
        ASSERT_TRUE(scene.segment.loadGroundColors("data/colors/00_schemes/afternoon_sunny.png"));
        ErrorLines errors;
        ATestAnimal* animal = addTestAnimal(scene.segment, {0.0f, 0.0f}, kTypeIdSheep, c.colors);
        EXPECT_EQ(errors.lines.size(), c.errorLines) << c.what;
        EXPECT_EQ(animal->m_colorTable != nullptr, c.hasTable) << c.what;
        if (!c.hasTable) {
            EXPECT_EQ(animal->m_palette, nullptr) << c.what;
            EXPECT_EQ(animal->getLastColor(), kColorWhite) << c.what;
            EXPECT_EQ(animal->getSecondLastColor(), kColorWhite) << c.what;
        }
    }
    // The graphics key the species read.
    AGameObjectDesc desc;
    desc.m_name = "x";
    ErrorLines errors;
    // An empty graphics name gives the default folder, and a name outside the data folder also
    // falls back to it. Across the three calls, two lines are logged.
    EXPECT_EQ(AAnimal::graphicsFolder(desc, "data/animations/wolf"), "data/animations/wolf");
    desc.m_graphics = "../../elsewhere";
    EXPECT_EQ(AAnimal::graphicsFolder(desc, "data/animations/wolf"), "data/animations/wolf");
    desc.m_graphics = "data/animations/deermale";
    EXPECT_EQ(AAnimal::graphicsFolder(desc, "data/animations/wolf"), "data/animations/deermale");
    EXPECT_EQ(errors.lines.size(), 2u);
}

// [SECTION] Record head

namespace {

// Every field of the record head is given a value other than the one a fresh animal has, so a
// field lost in a round trip shows up as a difference.
ATestAnimal* makeRecordedAnimal(AWorldSegment& segment)
{
    ATestAnimal* animal = addTestAnimal(segment, {310.0f, -145.0f}, kTypeIdDeer, "data/colors/grass.clr");
    animal->setName("meadow_deer");
    animal->m_heading = -2.25f;
    animal->m_spawnPoint = {12.5f, -64.0f};
    animal->m_scale = 1.125f;
    // The last row of the table, not 0, so a row written or read as 0 would not go unnoticed.
    animal->m_paletteRow = animal->m_colorTable != nullptr ? animal->m_colorTable->getH() - 1 : 0;
    animal->updatePalette();
    animal->m_maxSpeed = 420.0f;
    animal->m_label = "herd_a";
    animal->m_flags |= kObjectFlagFirstPass;
    // A spring value inside the body, so the byte comparison of bodies covers it.
    animal->m_body.spring = 7777.0f;
    return animal;
}

} // namespace

TEST(AnimalRecord, headRoundTripKeepsEveryField)
{
    Resources resources;
    GroundScene scene;
    ASSERT_TRUE(scene.segment.loadGroundColors("data/colors/00_schemes/afternoon_sunny.png"));
    ATestAnimal* animal = makeRecordedAnimal(scene.segment);
    ASSERT_NE(animal->m_colorTable, nullptr);

    ASceneStringTable strings;
    // Filled with 0xAB. The second record below is filled with 0x11, so equal results prove that
    // every byte of the record is written.
    std::vector<uint8_t> record(animaltest::kTestAnimalRecordSize, 0xAB);
    ASSERT_TRUE(animal->serialize(record, strings));

    ATestAnimal restored;
    restored.setSegment(&scene.segment);
    ErrorLines errors;
    ASSERT_TRUE(restored.deserialize(record, strings));
    EXPECT_TRUE(errors.lines.empty()) << errors.lines.front();
    // The whole collision body is compared byte by byte, including the spring set earlier.
    EXPECT_EQ(std::memcmp(&restored.m_body, &animal->m_body, sizeof(ACollisionBody)), 0);
    EXPECT_EQ(restored.m_flags, animal->m_flags);
    EXPECT_STREQ(restored.getName(), "meadow_deer");
    EXPECT_EQ(restored.m_aabbRadius, animal->m_aabbRadius);
    EXPECT_EQ(restored.m_typeId, kTypeIdDeer);
    EXPECT_EQ(restored.m_agot, kAgotDynamic);
    EXPECT_EQ(restored.m_position, animal->m_position);
    EXPECT_EQ(restored.m_heading, -2.25f);
    EXPECT_EQ(restored.m_spawnPoint, glm::vec2(12.5f, -64.0f));
    EXPECT_EQ(restored.m_scale, 1.125f);
    EXPECT_EQ(restored.m_colorTable, animal->m_colorTable);
    EXPECT_EQ(restored.m_paletteRow, animal->m_paletteRow);
    EXPECT_EQ(restored.m_palette, animal->m_palette);
    EXPECT_EQ(restored.m_maxSpeed, 420.0f);
    EXPECT_EQ(restored.m_label, "herd_a");

    // The head's own bytes sit where every species' reader expects them.
    float heading = 0.0f;
    // The head's fields are read straight from their fixed offsets, independent of the reader.
    std::memcpy(&heading, record.data() + kAnimalRecordHeading, 4);
    EXPECT_EQ(heading, -2.25f);
    uint16_t row = 0;
    std::memcpy(&row, record.data() + kAnimalRecordPaletteRow, 2);
    EXPECT_EQ(row, animal->m_paletteRow);
    uint16_t tableIndex = 0;
    // The colour table is stored as a 16-bit index into the string table, which maps back to the
    // path.
    std::memcpy(&tableIndex, record.data() + kAnimalRecordColorTable, 2);
    ASSERT_NE(strings.getString(tableIndex), nullptr);
    EXPECT_EQ(*strings.getString(tableIndex), "data/colors/grass.clr");

    std::vector<uint8_t> again(animaltest::kTestAnimalRecordSize, 0x11);
    ASSERT_TRUE(restored.serialize(again, strings));
    // Writing the restored animal reproduces the first record byte for byte.
    EXPECT_EQ(again, record);
}

TEST(AnimalRecord, damagedFieldsReadAsLoggedDefaults)
{
    Resources resources;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        size_t size;   // bytes handed to the reader
        bool accepted;
        std::function<void(const ATestAnimal&)> check;
    };
    // Builds a damage step that overwrites 4 bytes at an offset with a float. putU16 does the same
    // with 2 bytes.
    const auto putFloat = [](size_t offset, float value) {
        return [offset, value](std::vector<uint8_t>& r) { std::memcpy(r.data() + offset, &value, 4); };
    };
    const auto putU16 = [](size_t offset, uint16_t value) {
        return [offset, value](std::vector<uint8_t>& r) { std::memcpy(r.data() + offset, &value, 2); };
    };
    const size_t full = animaltest::kTestAnimalRecordSize;
    // Each damaged field is accepted with its fallback: heading 0, the spawn coordinate from the
    // position, scale 1, no table or palette, row 0, the species' cruise speed, or an empty label.
    // Only records shorter than the class's size, or shorter than the head, are rejected outright.
    const Case cases[] = {
        {"heading not a number", putFloat(kAnimalRecordHeading, nan), full, true,
            [](const ATestAnimal& a) { EXPECT_EQ(a.m_heading, 0.0f); }},
        {"heading far beyond a turn", putFloat(kAnimalRecordHeading, 1.0e9f), full, true,
            [](const ATestAnimal& a) { EXPECT_EQ(a.m_heading, 0.0f); }},
        {"spawn point not a number", putFloat(kAnimalRecordSpawnX, nan), full, true,
            [](const ATestAnimal& a) { EXPECT_EQ(a.m_spawnPoint.x, a.m_position.x); }},
        {"spawn point beyond any scene", putFloat(kAnimalRecordSpawnY, -3.0e9f), full, true,
            [](const ATestAnimal& a) { EXPECT_EQ(a.m_spawnPoint.y, a.m_position.y); }},
        {"scale 0", putFloat(kAnimalRecordScale, 0.0f), full, true,
            [](const ATestAnimal& a) { EXPECT_EQ(a.m_scale, 1.0f); }},
        {"scale negative", putFloat(kAnimalRecordScale, -2.0f), full, true,
            [](const ATestAnimal& a) { EXPECT_EQ(a.m_scale, 1.0f); }},
        {"colour table past the strings", putU16(kAnimalRecordColorTable, 999), full, true,
            [](const ATestAnimal& a) {
                EXPECT_EQ(a.m_colorTable, nullptr);
                EXPECT_EQ(a.m_palette, nullptr);
            }},
        {"palette row past the table", putU16(kAnimalRecordPaletteRow, 4000), full, true,
            [](const ATestAnimal& a) { EXPECT_EQ(a.m_paletteRow, 0); }},
        {"species field not a number", putFloat(animaltest::kRecordCruiseSpeed, nan), full, true,
            [](const ATestAnimal& a) { EXPECT_EQ(a.m_maxSpeed, animaltest::kTestCruiseSpeed); }},
        {"label past the strings", [](std::vector<uint8_t>& r) { r[animaltest::kRecordLabel + 3] = 0x7F; }, full, true,
            [](const ATestAnimal& a) { EXPECT_EQ(a.m_label, ""); }},
        {"a record shorter than the class's", [](std::vector<uint8_t>&) {}, full - 1, false, nullptr},
        {"a record shorter than the head", [](std::vector<uint8_t>&) {}, 60, false, nullptr},
    };
    for (const Case& c : cases) {
        GroundScene scene;
        ASSERT_TRUE(scene.segment.loadGroundColors("data/colors/00_schemes/afternoon_sunny.png"));
        ATestAnimal* animal = makeRecordedAnimal(scene.segment);
        ASceneStringTable strings;
        // A fresh record for each case, serialized from a valid animal before the single damage is
        // applied.
        std::vector<uint8_t> record(full, 0);
        ASSERT_TRUE(animal->serialize(record, strings)) << c.what;
        c.damage(record);
        ATestAnimal restored;
        restored.setSegment(&scene.segment);
        ErrorLines errors;
        // Only c.size bytes are handed over, which is how the two short-record cases are made.
        const bool accepted = restored.deserialize(std::span<const uint8_t>(record.data(), c.size), strings);
        EXPECT_EQ(accepted, c.accepted) << c.what;
        // Every case, whether accepted or rejected, logs exactly one line.
        EXPECT_EQ(errors.lines.size(), 1u) << c.what << ": one line names the damage";
        if (accepted && c.check)
            c.check(restored);
    }

    // A colour table named outside the data folder is not loaded.
    GroundScene scene;
    // This scene has no colour scheme loaded; only the colour-table field is examined afterwards.
    ATestAnimal* animal = makeRecordedAnimal(scene.segment);
    ASceneStringTable strings;
    std::vector<uint8_t> record(full, 0);
    ASSERT_TRUE(animal->serialize(record, strings));
    // The outside name's index in the string table is written over the colour-table field.
    const uint16_t outside = static_cast<uint16_t>(strings.getIndex("../../../etc/passwd"));
    std::memcpy(record.data() + kAnimalRecordColorTable, &outside, 2);
    ATestAnimal restored;
    restored.setSegment(&scene.segment);
    ErrorLines errors;
    EXPECT_TRUE(restored.deserialize(record, strings));
    EXPECT_EQ(restored.m_colorTable, nullptr);
    EXPECT_GE(errors.lines.size(), 1u);
}

TEST(AnimalRecord, readerAndWriterKeepToTheRecord)
{
    ASceneStringTable strings;
    // An 8-byte record. A float fits at offset 4, filling bytes 4 to 7, but not at 6.
    std::vector<uint8_t> bytes(8, 0);
    ErrorLines errors;
    AAnimalRecordWriter out(bytes, strings, "Probe");
    out.write<float>(4, 2.5f);
    out.write<float>(6, 1.0f); // does not fit: nothing written
    // A 16-bit name index at offset 0, clear of the float at 4.
    out.writeName(0, "name", ARecordIndexWidth::k16);
    // The one line comes from the write at 6. The fitting float and the name write log nothing.
    EXPECT_EQ(errors.lines.size(), 1u);
    const AAnimalRecordReader in(bytes, strings, "Probe");
    EXPECT_EQ(in.read<float>(4, 0.0f, 10.0f, -1.0f, "value"), 2.5f);
    // A stored value outside the allowed range returns the fallback, −1.
    EXPECT_EQ(in.read<float>(4, 0.0f, 2.0f, -1.0f, "value"), -1.0f);     // out of range
    EXPECT_EQ(in.read<float>(6, 0.0f, 10.0f, -1.0f, "value"), -1.0f);    // past the end
    EXPECT_EQ(in.read<int32_t>(100, 0, 10, 7, "value"), 7);             // far past the end
    EXPECT_EQ(in.readName(0, ARecordIndexWidth::k16, false, "name"), "name");
    EXPECT_FALSE(in.readFlag(8, "flag"));
    // The reader logs four lines: the out-of-range value, the reads at 6 and 100, and the flag at
    // 8. Together with the writer's one line, that makes five; the in-range read and the name read
    // add none.
    EXPECT_EQ(errors.lines.size(), 5u);
}

// [SECTION] The shared object harness

TEST(AnimalHarness, aSpeciesOnTheBasePassesTheObjectHarness)
{
    // The walk goes back and forth between two points; the warm-up covers a few
    // rounds, so that the scene's quad-tree nodes along the way have their room.
    objectharness::HarnessOptions options;
    // The harness uses the test animal's record size for its serialization checks.
    options.recordSize = animaltest::kTestAnimalRecordSize;
    options.warmUpSteps = 480;
    options.countedSteps = 480;
    objectharness::runObjectHarnessFor<ATestAnimal>(
        [](AWorldSegment& segment, glm::vec2 position, const std::string& name) {
            // Each object the harness asks for is built from the test descriptor at the given
            // position and name in the harness's segment.
            auto* animal = new ATestAnimal();
            animal->setName(name);
            animal->setup(animaltest::testAnimalDesc(), position, &segment);
            return animal;
        },
        options);
}


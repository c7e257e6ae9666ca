// The animals' shared messages and states: the answer to each message in each shared
// situation (a table), exposure that adds up and runs down, freeze that pauses and
// resumes, die and dead that remove the animal with its second body, the transform
// into another animal, and the threat search with the flee route over a small
// lattice of ground cells.
#include "creatures/animal.h"

#include "core/random.h"
#include "creatures/animal_proxy.h"
#include "creatures/creature_codes.h"
#include "creatures/support/test_animal.h"
#include "objects/object_classes.h"
#include "objects/object_desc_manager.h"
#include "objects/support/logic_scene.h"
#include "objects/voronoi_graph.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using animaltest::addTestAnimal;
using animaltest::ATestAnimal;
using animaltest::GroundScene;

namespace {

// One frame at 60 updates per second, used where a test only needs a little time to pass.
constexpr float kDt = 1.0f / 60.0f;

// The handler reads the value from the segment, not from an argument, so both the sender and the
// value are set on every call and nothing from an earlier send carries over.
void send(AWorldSegment& segment, AGameObject& to, int32_t code, float value = 0.0f)
{
    segment.setMessageSender(nullptr);
    segment.m_messageValue = value;
    to.onMessage(code);
}

// Looks for object by pointer in the dynamic or the static removal queue; it says whether it is
// there, not how often.
bool queuedForRemoval(const AWorldSegment& segment, const AGameObject* object, bool dynamic)
{
    const std::vector<AGameObject*>& queue = dynamic ? segment.m_dynamicRemoveQueue : segment.m_staticRemoveQueue;
    for (const AGameObject* queued : queue) {
        if (queued == object)
            return true;
    }
    return false;
}

} // namespace

TEST(AnimalMessages, answerEachMessageByTheSharedState)
{
    // One message sent to a fresh test animal of typeId in a fresh scene, and what must hold right
    // after it: the state, the depth of the return stack, the effects spawned, every code the
    // handler saw and whether the dying flag is set.
    struct Case {
        const char* what;
        const char* startState; // "rest", or a shared state entered before the message
        uint32_t flags;         // set before the message
        uint16_t typeId;
        int32_t code;
        float value;            // the segment's message value
        const char* endState;
        size_t stackDepth;
        std::vector<int32_t> effects; // spawned by the message
        std::vector<int32_t> seen;    // codes the animal's handler saw, re-entries included
        bool dying;
    };
    // Codes are given as raw numbers here, named by each case's what text. An exposure of exactly
    // 2 shows a re-entry: the handler sees the exposure and then the die it sends itself. Cases
    // that start in die or dead, or with the hidden or removed flag, show that the code is still
    // seen while nothing else changes.
    const Case cases[] = {
        {"die", "rest", 0, kTypeIdSheep, 32, 0.0f, "die", 0, {32}, {32}, true},
        {"exposure below the limit", "rest", 0, kTypeIdSheep, 33, 1.5f, "rest", 0, {}, {33}, false},
        {"exposure of exactly 2 kills", "rest", 0, kTypeIdSheep, 33, 2.0f, "die", 0, {32}, {33, 32}, true},
        {"freeze", "rest", 0, kTypeIdSheep, 34, 0.0f, "freeze", 1, {34}, {34}, false},
        {"freeze again while frozen", "freeze", 0, kTypeIdSheep, 34, 0.0f, "freeze", 1, {}, {34}, false},
        {"die while frozen", "freeze", 0, kTypeIdSheep, 32, 0.0f, "die", 1, {32}, {32}, true},
        {"transform a sheep", "rest", 0, kTypeIdSheep, 35, 0.0f, "rest", 0, {}, {35}, false},
        {"transform a cat", "rest", 0, kTypeIdCat, 35, 0.0f, "rest", 0, {}, {35}, false},
        {"transform a snake", "rest", 0, kTypeIdSnake, 35, 0.0f, "rest", 0, {}, {35}, false},
        {"die while dying", "die", 0, kTypeIdSheep, 32, 0.0f, "die", 0, {}, {32}, false},
        {"freeze while dead", "dead", 0, kTypeIdSheep, 34, 0.0f, "dead", 0, {}, {34}, false},
        {"exposure while dying", "die", 0, kTypeIdSheep, 33, 5.0f, "die", 0, {}, {33}, false},
        {"transform while dead", "dead", 0, kTypeIdWolf, 35, 0.0f, "dead", 0, {}, {35}, false},
        {"die while hidden", "rest", kObjectFlagHidden, kTypeIdSheep, 32, 0.0f, "rest", 0, {}, {32}, false},
        {"freeze while removed", "rest", kObjectFlagRemoved, kTypeIdSheep, 34, 0.0f, "rest", 0, {}, {34}, false},
        {"a code of no shared meaning", "rest", 0, kTypeIdSheep, 99, 0.0f, "rest", 0, {}, {99}, false},
        {"arisen from a transform", "rest", 0, kTypeIdWolf, 80, 0.0f, "rest", 0, {}, {80}, false},
    };
    for (const Case& c : cases) {
        GroundScene scene;
        ATestAnimal* animal = addTestAnimal(scene.segment, {0.0f, 0.0f}, c.typeId);
        // The animal is given a body to draw, so the last check can tell a pointer cleared by
        // dying from one that was never set.
        ShadowedAnimation body;
        animal->m_animation = &body;
        animal->m_states.setCurrentState("rest");
        // A freeze start goes through the message itself, which pushes the current state on the
        // return stack; this is why the freeze cases expect depth 1. Other start states are set
        // directly and push nothing.
        if (std::string(c.startState) == "freeze")
            send(scene.segment, *animal, CreatureCode::kFreeze);
        else if (std::string(c.startState) != "rest")
            animal->m_states.setCurrentState(c.startState);
        // Flags are added only once the start state is reached, so only the message under test
        // meets them.
        animal->m_flags |= c.flags;
        // Clearing both lists here keeps the freeze sent to reach a freeze start out of the
        // counts, which is why freezing again while frozen expects no effect.
        animal->m_effects.clear();
        animal->m_messages.clear();
        const float exposureBefore = animal->m_exposure;

        send(scene.segment, *animal, c.code, c.value);

        EXPECT_EQ(animal->m_states.getCurrentStateName(), c.endState) << c.what;
        EXPECT_EQ(animal->m_states.getReturnStackDepth(), c.stackDepth) << c.what;
        EXPECT_EQ(animal->m_effects, c.effects) << c.what;
        EXPECT_EQ(animal->m_messages, c.seen) << c.what;
        EXPECT_EQ((animal->m_flags & kObjectFlagDying) != 0, c.dying) << c.what;
        EXPECT_EQ(animal->m_animation == nullptr, c.dying) << c.what << ": a dying body is no longer drawn";
        // Exposure adds up only for an animal at rest with no flags; every other case, dying or
        // not, leaves it as it was.
        if (c.code == CreatureCode::kExposure && std::string(c.startState) == "rest" && c.flags == 0) {
            EXPECT_FLOAT_EQ(animal->m_exposure, exposureBefore + c.value) << c.what;
        } else {
            EXPECT_EQ(animal->m_exposure, exposureBefore) << c.what;
        }
        // No case makes a new object; the transform cases here end with nothing queued for adding.
        EXPECT_EQ(scene.segment.m_dynamicAddQueue.size(), 0u) << c.what << ": nothing new was made";
    }

    // Without a state machine an animal answers nothing.
    GroundScene scene;
    ATestAnimal* animal = addTestAnimal(scene.segment, {0.0f, 0.0f});
    // With the state machine cleared, the die message sets no dying flag and spawns no effect,
    // although the animal is otherwise set up as in the cases above.
    animal->m_stateMachine = nullptr;
    send(scene.segment, *animal, CreatureCode::kDie);
    EXPECT_EQ(animal->m_flags & kObjectFlagDying, 0u);
    EXPECT_TRUE(animal->m_effects.empty());
}

TEST(AnimalMessages, exposureAddsUpAndRunsDownBetweenTicks)
{
    struct Step {
        float tick; // message value of a tick, or 0 for none
        float wait; // seconds updated after it
        float exposure;
        bool alive;
    };
    // Steps run in order on one animal, each an optional exposure message followed by an update of
    // wait seconds. Step one: 1.5 minus 0.5 over 1.0 s leaves 1.0.
    const Step steps[] = {
        {1.5f, 1.0f, 1.0f, true},  // 0.5 lost per second
        {0.9f, 0.2f, 1.8f, true},  // 1.9, then 0.1 lost
        {0.0f, 10.0f, 0.0f, true}, // never below 0
        {1.0f, 0.0f, 1.0f, true},
        {1.0f, 0.0f, 2.0f, false}, // exactly 2 kills
    };
    GroundScene scene;
    ATestAnimal* animal = addTestAnimal(scene.segment, {0.0f, 0.0f});
    animal->m_states.setCurrentState("rest");
    int32_t index = 0;
    for (const Step& s : steps) {
        // A tick of 0 sends nothing, so step three only lets 10 s pass: 1.8 would run down by 5.0
        // but stops at 0.
        if (s.tick > 0.0f)
            send(scene.segment, *animal, CreatureCode::kExposure, s.tick);
        // A wait of 0 skips the update, so the last two steps add 1.0 and 1.0 with no decay
        // between them, and reaching 2.0 on the message alone puts the animal in die.
        if (s.wait > 0.0f)
            animal->update(s.wait);
        // A tolerance is used because the decay is worked out in floating point over whole
        // seconds.
        EXPECT_NEAR(animal->m_exposure, s.exposure, 1e-5f) << "step " << index;
        EXPECT_EQ(animal->m_states.isInState("die"), !s.alive) << "step " << index;
        ++index;
    }
}

TEST(AnimalStates, freezePausesTheAnimalAndResumesItsState)
{
    GroundScene scene;
    ATestAnimal* animal = addTestAnimal(scene.segment, {0.0f, 0.0f});
    // Ten frames from a fresh animal bring it into walk, which gives the freeze a state to return
    // to.
    for (int i = 0; i < 10; ++i)
        animal->update(kDt);
    ASSERT_TRUE(animal->m_states.isInState("walk"));
    // Both timers are set to values other than zero, so the freeze can be seen to reset them.
    animal->m_stateTime = 0.7f;
    animal->m_stateTime2 = 0.3f;
    send(scene.segment, *animal, CreatureCode::kFreeze);
    EXPECT_TRUE(animal->m_states.isInState("freeze"));
    EXPECT_EQ(animal->m_stateTime, 0.0f);
    EXPECT_EQ(animal->m_stateTime2, 0.0f);

    // Frozen for 2.5 s: the animal stays where it is.
    const glm::vec3 frozenAt = animal->m_position;
    // Two updates of 1.25 s reach exactly 2.5 s, which must not end the freeze; the 0.01 s after
    // them goes past it.
    animal->update(1.25f);
    animal->update(1.25f);
    EXPECT_TRUE(animal->m_states.isInState("freeze")) << "the freeze ends only past 2.5 s";
    EXPECT_EQ(animal->m_position, frozenAt);

    animal->update(0.01f);
    EXPECT_TRUE(animal->m_states.isInState("walk")) << "back to the state it was frozen in";
    EXPECT_EQ(animal->m_states.getReturnStackDepth(), 0u);
    // The freeze effect is spawned twice, and the timers are reset again on leaving freeze.
    EXPECT_EQ(animal->effectCount(CreatureCode::kFreeze), 2) << "frost when it freezes and when it thaws";
    EXPECT_EQ(animal->m_stateTime, 0.0f);
    EXPECT_EQ(animal->m_stateTime2, 0.0f);
    // Ten more frames must move the animal, so the walk really resumes and is not only named.
    for (int i = 0; i < 10; ++i)
        animal->update(kDt);
    EXPECT_NE(animal->m_position, frozenAt) << "it walks on";
}

TEST(AnimalStates, dieAndDeadRemoveTheAnimalWithItsSecondBody)
{
    GroundScene scene;
    AWorldSegment& segment = scene.segment;
    ATestAnimal* animal = addTestAnimal(segment, {100.0f, 0.0f});
    // The proxy is a second, static body 30 to the left of the animal with radius 20. attachTo
    // links both ways, as the check on m_proxyBody shows once the segment holds it.
    auto* proxy = new AAnimalProxy();
    proxy->attachTo(animal);
    proxy->m_body.radius = 20.0f;
    proxy->m_aabbRadius = 20.0f;
    proxy->setPosition({70.0f, 0.0f, 0.0f});
    segment.addStaticObject(proxy, true);
    ASSERT_EQ(animal->m_proxyBody, proxy);

    // What touches the second body touches the animal.
    send(segment, *proxy, CreatureCode::kDie);
    EXPECT_TRUE(animal->m_states.isInState("die"));

    // 0.1 s is not enough to leave die and 0.11 s in all is, so the length of die lies between
    // them.
    animal->update(0.1f);
    EXPECT_TRUE(animal->m_states.isInState("die")) << "die lasts past 0.1 s";
    animal->update(0.01f);
    EXPECT_TRUE(animal->m_states.isInState("dead"));
    // Entering dead hides and removes the animal and queues it for dynamic removal. It also cuts
    // the link both ways, hides the proxy and queues it for static removal.
    EXPECT_NE(animal->m_flags & kObjectFlagHidden, 0u);
    EXPECT_NE(animal->m_flags & kObjectFlagRemoved, 0u);
    EXPECT_TRUE(queuedForRemoval(segment, animal, true));
    EXPECT_EQ(animal->m_proxyBody, nullptr);
    EXPECT_EQ(proxy->getOwner(), nullptr);
    EXPECT_NE(proxy->m_flags & kObjectFlagHidden, 0u);
    EXPECT_TRUE(queuedForRemoval(segment, proxy, false));

    // "dead" removes again on every update without queueing twice.
    animal->update(kDt);
    size_t queued = 0;
    for (const AGameObject* object : segment.m_dynamicRemoveQueue)
        queued += object == animal ? 1 : 0;
    EXPECT_EQ(queued, 1u);

    // A segment update drains both queues, so each list shrinks by exactly one object.
    const size_t dynamicBefore = segment.getDynamicObjects().size();
    const size_t staticBefore = segment.getStaticObjects().size();
    segment.update(kDt);
    EXPECT_EQ(segment.getDynamicObjects().size(), dynamicBefore - 1);
    EXPECT_EQ(segment.getStaticObjects().size(), staticBefore - 1);
}

TEST(AnimalStates, animalAndSecondBodyForgetEachOtherWhicheverGoesFirst)
{
    // Deleting either side must clear the other's link to it, in both orders.
    for (const bool animalFirst : {true, false}) {
        auto* animal = new ATestAnimal();
        auto* proxy = new AAnimalProxy();
        proxy->attachTo(animal);
        if (animalFirst) {
            // After the animal is gone the proxy has no owner, and a message to it reaches nothing
            // before the proxy is deleted in turn.
            delete animal;
            EXPECT_EQ(proxy->getOwner(), nullptr);
            proxy->onMessage(CreatureCode::kDie); // goes nowhere
            delete proxy;
        } else {
            delete proxy;
            EXPECT_EQ(animal->m_proxyBody, nullptr);
            delete animal;
        }
    }
    // A second proxy replaces the first.
    ATestAnimal animal;
    AAnimalProxy first;
    AAnimalProxy second;
    first.attachTo(&animal);
    second.attachTo(&animal);
    EXPECT_EQ(animal.m_proxyBody, &second);
    EXPECT_EQ(first.getOwner(), nullptr);
    // Passing null detaches the second proxy before the three locals go out of scope.
    second.attachTo(nullptr);
}

TEST(AnimalTransform, descriptorsByTypeAndDraw)
{
    struct Case {
        uint16_t typeId;
        float draw;
        const char* expected; // null: no transform
    };
    // A wolf gives rabbit below a draw of 0.5 and rabbit_black from 0.5 on. A deer gives wolf at
    // both draws tried, and a rabbit gives deermale at 0.2 and deerfemale at 0.7. The other types
    // give null.
    const Case cases[] = {
        {kTypeIdWolf, 0.0f, "rabbit"},        {kTypeIdWolf, 0.4999f, "rabbit"}, {kTypeIdWolf, 0.5f, "rabbit_black"},
        {kTypeIdDeer, 0.0f, "wolf"},          {kTypeIdDeer, 0.9f, "wolf"},
        {kTypeIdRabbit, 0.2f, "deermale"},    {kTypeIdRabbit, 0.7f, "deerfemale"},
        {kTypeIdSheep, 0.2f, nullptr},        {kTypeIdCat, 0.2f, nullptr},
        {kTypeIdSnake, 0.2f, nullptr},        {kTypeIdAvatar, 0.2f, nullptr},
    };
    for (const Case& c : cases) {
        const char* name = AAnimal::transformDescriptor(c.typeId, c.draw);
        if (c.expected == nullptr) {
            EXPECT_EQ(name, nullptr) << c.typeId;
        } else {
            ASSERT_NE(name, nullptr) << c.typeId;
            EXPECT_STREQ(name, c.expected) << c.typeId << " " << c.draw;
        }
    }
}

TEST(AnimalTransform, aTransformedAnimalLeavesAnotherInItsPlace)
{
    // Unlike the message table above, this test has a descriptor manager in service while the
    // transforms run.
    XKServiceScope<AObjectDescManager> registry;
    struct Case {
        uint16_t typeId;
        int32_t madeClass; // 0: nothing made, the animal stays
    };
    const Case cases[] = {
        {kTypeIdWolf, kClassIdARabbit},
        {kTypeIdDeer, kClassIdAWolf},
        {kTypeIdRabbit, kClassIdADeer},
        {kTypeIdSheep, 0},
    };
    for (const Case& c : cases) {
        GroundScene scene;
        AWorldSegment& segment = scene.segment;
        ATestAnimal* animal = addTestAnimal(segment, {250.0f, -120.0f}, c.typeId);
        animal->m_states.setCurrentState("rest");
        send(segment, *animal, CreatureCode::kTransform);
        // A type with no transform descriptor stays in rest, visible, with nothing queued.
        if (c.madeClass == 0) {
            EXPECT_TRUE(animal->m_states.isInState("rest")) << c.typeId;
            EXPECT_EQ(animal->m_flags & (kObjectFlagHidden | kObjectFlagRemoved), 0u) << c.typeId;
            EXPECT_TRUE(segment.m_dynamicAddQueue.empty()) << c.typeId;
            continue;
        }
        // A transformed animal goes to dead, hidden and removed, with one transform effect.
        EXPECT_TRUE(animal->m_states.isInState("dead")) << c.typeId;
        EXPECT_NE(animal->m_flags & kObjectFlagHidden, 0u) << c.typeId;
        EXPECT_NE(animal->m_flags & kObjectFlagRemoved, 0u) << c.typeId;
        EXPECT_EQ(animal->m_effects, std::vector<int32_t>{CreatureCode::kTransform}) << c.typeId;
        // The new animal waits in the add queue, within 1 of the old position on each axis.
        ASSERT_EQ(segment.m_dynamicAddQueue.size(), 1u) << c.typeId << ": queued, not added at once";
        const AGameObject* made = segment.m_dynamicAddQueue.front();
        EXPECT_EQ(made->m_classId, c.madeClass) << c.typeId;
        EXPECT_LE(std::fabs(made->m_position.x - 250.0f), 1.0f) << c.typeId;
        EXPECT_LE(std::fabs(made->m_position.y + 120.0f), 1.0f) << c.typeId;
        // The segment's message sender is left as the old animal.
        EXPECT_EQ(segment.getMessageSender(), animal) << c.typeId << ": the new animal hears of it from the old";
        // One segment update moves the queued animal into the dynamic objects.
        segment.update(kDt);
        bool present = false;
        for (const AGameObject* object : segment.getDynamicObjects().objects())
            present = present || object == made;
        EXPECT_TRUE(present) << c.typeId;
    }
}

// [SECTION] Threats and flight

namespace {

// A lattice of square cells 200 apart over (-1000, -1000)..(1000, 1000).
struct FlightScene : GroundScene {
    // The lattice is built into the segment's graph after the base scene exists, so every
    // FlightScene starts with the same cells.
    FlightScene() : GroundScene(1024.0f, 4) { logictest::buildLattice(segment.m_voronoiGraph, 1000.0f, 200.0f); }

    // Returns the cell whose centre lies nearest the point, so (0, 0) names the start cell and
    // (200, 0) the cell east of it.
    AVoronoiCell& cellAt(float x, float y) { return *segment.m_voronoiGraph.findNearestCell({x, y}); }
};

// Only a's own edges are searched, so this checks the link in one direction.
bool areNeighbours(const AVoronoiCell* a, const AVoronoiCell* b)
{
    for (const AVoronoiEdge& edge : a->m_edges) {
        if (edge.m_neighbour == b)
            return true;
    }
    return false;
}

} // namespace

TEST(AnimalFlight, fleeRouteLeadsAwayOverNeighbouringCells)
{
    // The route may vary with the random draws, so forty seeds are tried and each must keep the
    // same rules.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        seedRandom(seed);
        FlightScene scene;
        ATestAnimal* animal = addTestAnimal(scene.segment, {0.0f, 0.0f});
        // The path starts with three nulls and the cursor at 7, so the call is seen to replace the
        // path and put the cursor back to 0, not to append.
        std::vector<AVoronoiCell*> path(3, nullptr);
        int32_t cursor = 7;
        // The animal stands at the origin, the threat 300 to the west, and the route may be 700
        // long without crossing closed cells.
        animal->buildFleePath(path, cursor, {0.0f, 0.0f}, {-300.0f, 0.0f}, 700.0f, false);
        EXPECT_EQ(cursor, 0);
        ASSERT_FALSE(path.empty()) << seed;
        ASSERT_LE(path.size(), 10u) << seed;
        // Straight away from the threat first: the cell east of the start.
        EXPECT_EQ(path.front(), &scene.cellAt(200.0f, 0.0f)) << seed;
        const AVoronoiCell* previous = &scene.cellAt(0.0f, 0.0f);
        // Each cell must neighbour the one before it, starting from the start cell.
        for (const AVoronoiCell* cell : path) {
            EXPECT_TRUE(areNeighbours(previous, cell)) << seed;
            previous = cell;
        }
        // It ends at the first cell 700 or more away, or after ten cells.
        const float last = glm::length(path.back()->m_centre);
        EXPECT_TRUE(last >= 700.0f || path.size() == 10u) << seed << " " << last;
        // Every cell before the last lies within 700, so the route stops at the first cell that
        // reaches it.
        for (size_t i = 0; i + 1 < path.size(); ++i)
            EXPECT_LT(glm::length(path[i]->m_centre), 700.0f) << seed;
    }
}

TEST(AnimalFlight, fleeRouteEdgeCases)
{
    struct Case {
        const char* what;
        glm::vec2 awayFrom;
        float length;
        bool withGraph;
        bool blockAround; // every neighbour of the start cell blocked
        bool lake;        // the start and all cells around it water
        bool crossClosed;
        bool expectEmpty;
    };
    // A threat standing on the animal gives no direction, yet a route must still be found. The
    // other cases each take away one thing the route needs.
    const Case cases[] = {
        {"threat on the animal: a random way", {0.0f, 0.0f}, 700.0f, true, false, false, false, false},
        {"no ground cells", {-300.0f, 0.0f}, 700.0f, false, false, false, false, true},
        {"no length", {-300.0f, 0.0f}, 0.0f, true, false, false, false, true},
        {"boxed in by blocked cells", {-300.0f, 0.0f}, 700.0f, true, true, false, false, true},
        {"in a lake, not crossing", {-300.0f, 0.0f}, 700.0f, true, false, true, false, true},
        {"in a lake, crossing", {-300.0f, 0.0f}, 700.0f, true, false, true, true, false},
    };
    for (const Case& c : cases) {
        // Each case starts from the same seed, so the random way taken with the threat on the
        // animal repeats.
        seedRandom(11);
        // Both scenes are built in every case; plain has no lattice, so the case without ground
        // cells uses it.
        GroundScene plain(1024.0f, 4);
        FlightScene lattice;
        AWorldSegment& segment = c.withGraph ? lattice.segment : plain.segment;
        ATestAnimal* animal = addTestAnimal(segment, {0.0f, 0.0f});
        // Cells within 500 of the start change: blocking marks all of them but the start, while
        // the lake marks the start as well.
        if (c.blockAround || c.lake) {
            AVoronoiCell& start = lattice.cellAt(0.0f, 0.0f);
            for (AVoronoiCell& cell : segment.m_voronoiGraph.getCells()) {
                if (glm::length(cell.m_centre - start.m_centre) > 500.0f)
                    continue;
                if (c.blockAround && &cell != &start)
                    cell.m_cellFlags |= kCellFlagBlocked;
                if (c.lake)
                    cell.m_cellFlags |= kCellFlagWater;
            }
            // Edge flags are refreshed on every cell once all cell flags are set, so cells outside
            // the changed area see their changed neighbours too.
            for (AVoronoiCell& cell : segment.m_voronoiGraph.getCells())
                cell.updateEdgeFlags();
        }
        std::vector<AVoronoiCell*> path;
        int32_t cursor = 3;
        animal->buildFleePath(path, cursor, {0.0f, 0.0f}, c.awayFrom, c.length, c.crossClosed);
        // The cursor goes back to 0 even when no route is found.
        EXPECT_EQ(cursor, 0) << c.what;
        EXPECT_EQ(path.empty(), c.expectEmpty) << c.what;
        if (!path.empty()) {
            // Any route found starts on a neighbour of the start cell.
            EXPECT_TRUE(areNeighbours(&lattice.cellAt(0.0f, 0.0f), path.front())) << c.what;
        }
    }
}

TEST(AnimalFlight, threatSearchByKindSpeedDistanceAndSight)
{
    struct Case {
        const char* what;
        uint16_t ownType;
        uint16_t threatType;
        glm::vec2 threatAt;
        float threatSpeed;
        bool wallBetween;
        bool flees;
    };
    // A threat is taken from a slow wolf within 250, a wolf running at 100 at 700 and a slow bee
    // swarm at 700. Nothing is feared beyond 800, and a sheep does not fear the avatar while a
    // deer does. An animal of its own kind is ignored, and so is a wolf with an object in the line
    // of sight.
    const Case cases[] = {
        {"a slow wolf near", kTypeIdSheep, kTypeIdWolf, {-240.0f, 0.0f}, 0.0f, false, true},
        {"a slow wolf farther than 250", kTypeIdSheep, kTypeIdWolf, {-300.0f, 0.0f}, 99.0f, false, false},
        {"a running wolf far off", kTypeIdSheep, kTypeIdWolf, {-700.0f, 0.0f}, 100.0f, false, true},
        {"a bee swarm far off, slow", kTypeIdSheep, kTypeIdBeeSwarm, {-700.0f, 0.0f}, 0.0f, false, true},
        {"beyond 800", kTypeIdSheep, kTypeIdWolf, {-900.0f, 0.0f}, 300.0f, false, false},
        {"a sheep does not fear the avatar", kTypeIdSheep, kTypeIdAvatar, {-100.0f, 0.0f}, 300.0f, false, false},
        {"a deer does", kTypeIdDeer, kTypeIdAvatar, {-100.0f, 0.0f}, 300.0f, false, true},
        {"its own kind", kTypeIdDeer, kTypeIdDeer, {-100.0f, 0.0f}, 300.0f, false, false},
        {"out of sight", kTypeIdSheep, kTypeIdWolf, {-200.0f, 0.0f}, 300.0f, true, false},
    };
    for (const Case& c : cases) {
        seedRandom(5);
        FlightScene scene;
        AWorldSegment& segment = scene.segment;
        ATestAnimal* animal = addTestAnimal(segment, {0.0f, 0.0f}, c.ownType);
        // The threat is a moving object of the case's type at threatAt, given the case's speed.
        auto* threat = new logictest::Mover(c.threatType, c.threatAt);
        threat->m_speed = c.threatSpeed;
        segment.addDynamicObject(threat, true);
        // The object at (-100, 0) with radius 40 lies on the line from the animal to the threat at
        // (-200, 0).
        if (c.wallBetween)
            segment.addStaticObject(new logictest::Thing(108, {-100.0f, 0.0f}, 40.0f), true);
        std::vector<AVoronoiCell*> path;
        int32_t cursor = 4;
        // The answer and the route must agree. The cursor is reset only when the animal flees and
        // is left at 4 otherwise.
        EXPECT_EQ(animal->fleeFromThreat(path, cursor), c.flees) << c.what;
        EXPECT_EQ(!path.empty(), c.flees) << c.what;
        if (c.flees) {
            EXPECT_EQ(cursor, 0) << c.what;
            EXPECT_GT(path.front()->m_centre.x, 0.0f) << c.what << ": away from the threat";
        } else {
            EXPECT_EQ(cursor, 4) << c.what << ": untouched";
        }
    }
}

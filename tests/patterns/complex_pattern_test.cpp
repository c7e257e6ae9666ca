// The complex pattern and its parts: drawing a large figure edge by edge (live line,
// undirected edges, an edge counted once, the third wrong touch, the avatar's resets,
// lines that follow their nodes), the gathering that hands the action over once, every
// simple effect and the reset after it, the rooms of the data set that hold one, the
// scene cache and a save in every state, the mends (a touch without a toucher, a node
// of no list, damaged arguments and records), the tutorial's focus and the object
// harness for both classes. The set-up on the loader thread: complex_pattern_threads_test.
#include "objects/support/object_harness.h"

#include "core/key_value_map.h"
#include "core/service.h"
#include "objects/action_cmd_registry.h"
#include "objects/avatar.h"
#include "objects/object_desc_manager.h"
#include "objects/particle_line.h"
#include "patterns/complex_pattern.h"
#include "patterns/cp_object.h"
#include "patterns/pattern_mgr.h"
#include "render/resource_mgr.h"
#include "segment/object_pool_cache.h"
#include "segment/world_segment.h"
#include "streaming/save_slot_fixtures.h"
#include "streaming/save_slot_manager.h"
#include "streaming/scene_cache.h"
#include "support/deflate_bytes.h"
#include "support/image_folder_fixtures.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace ComplexPatternRules;

namespace {

// One frame at 60 frames a second; the frame counts below convert through it, so 80 frames are
// about 1.33 s, 60 * 3 frames are 3 s and 60 * 7 frames are 7 s.
constexpr float kStep = 1.0f / 60.0f;
// Rooms of the data set. The first two hold a large pattern and the third a simple "speed"
// pattern; all three are built through createWorldSegment in buildRoom.
constexpr const char* kLargeRoom = "data/world/master/m_end_mud.lvl";
constexpr const char* kLargeRoomDeer = "data/world/world1_1_deer/01_normal/01/deer_end_hollow.lvl";
constexpr const char* kSimpleRoom = "data/world/world1_1_deer/01_normal/02/deer_bend_birch.lvl";
// The type id of the collectable class, which the spawn actions in these tests name as
// "collectable"; counting live objects of this type measures how much reward an action produced.
const uint16_t kCollectable = objectClassTypeId(kClassIdACollectable);

// The game's services over the data set.
struct GameServices {
    // Members are constructed in declaration order before this body runs, so every service exists
    // when the layers are defined and the patterns are loaded; the services go away in reverse
    // order.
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

// Copies each pair into a key-value map in the std::map's sorted key order; since the source is a
// std::map, no key can reach the map twice.
XKKeyValueMap argsOf(const std::map<std::string, std::string>& pairs)
{
    XKKeyValueMap map;
    for (const auto& [key, value] : pairs)
        map.setValue(key, value);
    return map;
}

// The avatar as the parts see it: it touches and notes what it is told.
class Toucher : public AGameObject {
public:
    // Carries the avatar's type id and stands at height 25, the same 25 the flat scenes pass to
    // fillFlatGround. It is never added to a segment; tests only name it as the message sender of
    // a touch.
    explicit Toucher(glm::vec2 at)
    {
        m_typeId = kTypeIdAvatar;
        setPosition(glm::vec3(at, 25.0f));
    }
    // Every code is kept in arrival order, so a test can compare the whole sequence or count a
    // single code with count().
    void onMessage(int32_t code) override { messages.push_back(code); }
    size_t count(int32_t code) const { return static_cast<size_t>(std::count(messages.begin(), messages.end(), code)); }
    std::vector<int32_t> messages;
};

// Something standing about that notes the broadcasts that reach it.
class Bystander : public AGameObject {
public:
    // A static object with a body and box radius of 10, so it occupies space in the segment where
    // the simple effects that act by distance can reach it.
    explicit Bystander(glm::vec2 at)
    {
        m_typeId = 150;
        m_agot = kAgotStatic;
        m_body.radius = 10.0f;
        m_aabbRadius = 10.0f;
        setPosition(glm::vec3(at, 25.0f));
    }
    void onMessage(int32_t code) override { messages.push_back(code); }
    std::vector<int32_t> messages;
};

// Counts live objects of the type in both the static and the dynamic list, skipping any flagged
// removed, so an object marked for removal but still listed is not counted. Logic objects are not
// looked at.
size_t countOfType(const AWorldSegment& segment, uint16_t typeId)
{
    size_t count = 0;
    for (const AGameObjectList* list : {&segment.getStaticObjects(), &segment.getDynamicObjects()}) {
        for (AGameObject* object : list->objects())
            count += object->m_typeId == typeId && (object->m_flags & kObjectFlagRemoved) == 0 ? 1 : 0;
    }
    return count;
}

// Returns the first complex pattern in the dynamic list, or nullptr when there is none; a scene
// with several patterns yields only the first one listed.
AComplexPattern* findPattern(const AWorldSegment& segment)
{
    for (AGameObject* object : segment.getDynamicObjects().objects()) {
        if (auto* pattern = dynamic_cast<AComplexPattern*>(object); pattern != nullptr)
            return pattern;
    }
    return nullptr;
}

// A large pattern on a flat scene laid out from the scene's own figure "figure" (the
// locations at their own coordinates), with an area "a_reward" for its action.
struct LargeFigure {
    // Laying out follows a fixed order: ground and area first, then the figure's locations and
    // paths, then the pattern is created from the figure name. Its arguments are parsed before it
    // enters the segment, and only then do the post-load update and one frame run.
    LargeFigure(const std::vector<glm::vec2>& nodes, const std::vector<std::pair<int, int>>& paths,
        const std::string& action = "spawn_obj_nr(a_reward,collectable,2)")
    {
        // Eight tiles of 512 each way give 8 * 512 = 4096, which spans the rect from -2048 to
        // 2048.
        segment.setRect({-2048.0f, -2048.0f, 2048.0f, 2048.0f});
        segmenttest::fillFlatGround(segment, 8, 8, 512.0f, 64, 25.0f);
        // A point area named a_reward at (0, -600), the name the default action
        // spawn_obj_nr(a_reward,collectable,2) refers to; it lies outside the square, whose nodes
        // reach only to y = -300.
        ANamedArea area;
        area.m_kind = kAreaPoint;
        area.m_centre = {0.0f, -600.0f};
        area.m_name = "a_reward";
        segment.addNamedArea(area);
        // Locations are named n0, n1, ... in vector order and the paths name them the same way, so
        // the pair {3, 0} joins n3 to n0 and node index i always matches nodes[i].
        for (size_t i = 0; i < nodes.size(); ++i)
            segment.addPatternLocation("figure", "n" + std::to_string(i), nodes[i], 1);
        for (const auto& [from, to] : paths)
            segment.addPatternPath("figure", "n" + std::to_string(from), "n" + std::to_string(to));
        // The name "figure" selects the scene's figure of that name and also prefixes the node
        // names, which the first test expects as figure_0 to figure_3.
        pattern = dynamic_cast<AComplexPattern*>(
            AObjectDescManager::instance()->createGameObjectByName("patterncomplex1", {0.0f, 0.0f}, &segment, "figure"));
        pattern->parseExtraArg(argsOf({{"fx", "-1"}, {"a", action}, {"coi", "1"}, {"d", "1"}}));
        segment.addObject(pattern, true);
        segment.runPostLoadUpdate();
        segment.update(kStep);
    }
    void touch(size_t part, AGameObject* by)
    {
        // The sender is set only around this one message and cleared after it, so later messages
        // in a test reach the parts with no toucher attached.
        segment.setMessageSender(by);
        pattern->m_parts[part]->onMessage(kCodeTouch);
        segment.setMessageSender(nullptr);
    }
    // Counts only lines not flagged removed, so a line that was dropped but is still held in
    // m_lines does not count as live.
    size_t liveLines() const
    {
        size_t count = 0;
        for (const AGameObject* line : pattern->m_lines)
            count += (line->m_flags & kObjectFlagRemoved) == 0 ? 1 : 0;
        return count;
    }

    // Declared first, so the segment exists before the constructor body uses it and is destroyed
    // last, after the avatar.
    AWorldSegment segment{77};
    AComplexPattern* pattern = nullptr;
    // Stands at (0, -100) inside the square. It is not part of the segment and serves only as the
    // sender of touches.
    Toucher avatar{{0.0f, -100.0f}};
};

// A square with sides of 600 centred on the origin; the edges run round it, so parts 0 and 2, like
// 1 and 3, are diagonal and share no edge.
const std::vector<glm::vec2> kSquare = {{-300, -300}, {300, -300}, {300, 300}, {-300, 300}};
const std::vector<std::pair<int, int>> kSquareEdges = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};

} // namespace

// [SECTION] Drawing a large figure

TEST(ComplexPattern, aLargeFigureIsLaidOutAtItsOwnCoordinatesWithAPartPerNode)
{
    GameServices services;
    LargeFigure figure(kSquare, kSquareEdges);
    AComplexPattern& p = *figure.pattern;
    EXPECT_EQ(p.m_typeId, 4099);
    ASSERT_EQ(p.m_nodes.size(), 4u);
    ASSERT_EQ(p.m_parts.size(), 4u);
    ASSERT_EQ(p.m_edges.size(), 4u);
    EXPECT_FALSE(p.m_simple);
    for (size_t i = 0; i < 4; ++i) {
        const AGameObject& node = *p.m_nodes[i];
        // Each node stands exactly at its layout location, with no scale or turn applied by the
        // pattern.
        EXPECT_EQ(glm::vec2(node.m_position), kSquare[i]) << "unscaled and unturned";
        EXPECT_STREQ(const_cast<AGameObject&>(node).getName(), ("figure_" + std::to_string(i)).c_str());
        EXPECT_EQ(node.m_flags & kObjectFlagsProtected, kObjectFlagsProtected);
        EXPECT_EQ(figure.segment.findObject(("figure_" + std::to_string(i)).c_str()), &node) << "in the scene";
        const ACPObject& part = *p.m_parts[i];
        EXPECT_EQ(part.m_node, &node);
        EXPECT_EQ(part.m_pattern, &p);
        EXPECT_EQ(glm::vec2(part.m_position), kSquare[i]);
        EXPECT_EQ(part.m_body.radius, node.m_body.radius);
        EXPECT_EQ(part.m_typeId, 4100);
        // Parts carry the not-saved flag. The cache tests rely on this: after a trip through the
        // cache the parts are rebuilt, so their count equals the node count rather than twice it.
        EXPECT_NE(part.m_flags & kObjectFlagNotSaved, 0u);
    }
    EXPECT_FALSE(p.m_groundPainted) << "a figure of its own paints no ground";
}

TEST(ComplexPattern, touchesDrawEdgesOnceInEitherDirectionAndTheThirdWrongTouchDropsTheLine)
{
    GameServices services;
    LargeFigure figure(kSquare, kSquareEdges);
    AComplexPattern& p = *figure.pattern;
    Toucher& avatar = figure.avatar;

    // A touch starts a live line from the node to the toucher and holds the toucher.
    figure.touch(0, &avatar);
    ACPObject& first = *p.m_parts[0];
    EXPECT_TRUE(first.m_selected);
    EXPECT_EQ(p.m_selectedPart, &first);
    ASSERT_NE(first.m_liveLine, nullptr);
    EXPECT_EQ(first.m_follower, &avatar);
    EXPECT_EQ(figure.liveLines(), 1u);
    EXPECT_EQ(avatar.count(kCodeHold), 1u);
    // The line follows the toucher.
    avatar.setPosition({50.0f, 50.0f, 25.0f});
    // After the toucher moves and a frame runs, the part is still selected; the live line
    // stretches to the new place instead of breaking.
    figure.segment.update(kStep);
    EXPECT_TRUE(first.m_selected);

    // Touching the selected part again does nothing.
    figure.touch(0, &avatar);
    EXPECT_EQ(figure.liveLines(), 1u);
    EXPECT_EQ(avatar.count(kCodeHold), 1u);

    // The part across the square shares no edge: two wrong touches keep the line, the
    // third drops it and lets the toucher go.
    figure.touch(2, &avatar);
    figure.touch(2, &avatar);
    EXPECT_TRUE(first.m_selected);
    EXPECT_EQ(p.m_wrongTouches, 2);
    figure.touch(2, &avatar);
    EXPECT_FALSE(first.m_selected);
    EXPECT_EQ(p.m_selectedPart, nullptr);
    EXPECT_EQ(first.m_liveLine, nullptr);
    EXPECT_EQ(figure.liveLines(), 0u);
    EXPECT_EQ(avatar.count(kCodeLetGo), 1u);

    // Edges are undirected: the edge 3 -> 0 is drawn from 0 to 3.
    figure.touch(0, &avatar);
    EXPECT_EQ(p.m_wrongTouches, 0) << "a new line starts a new count";
    // The path {3, 0} is edge index 3. Touching 0 and then 3 draws it in reverse, which marks
    // edges[3] done, clears both selections and stores the finished line on part 0 with node 3 as
    // its end.
    figure.touch(3, &avatar);
    EXPECT_TRUE(p.m_edges[3].done);
    EXPECT_EQ(p.m_edgesDrawn, 1);
    EXPECT_FALSE(p.m_parts[0]->m_selected);
    EXPECT_FALSE(p.m_parts[3]->m_selected);
    EXPECT_EQ(p.m_selectedPart, nullptr);
    ASSERT_EQ(p.m_parts[0]->m_finishedLines.size(), 1u);
    EXPECT_EQ(p.m_parts[0]->m_finishedLines[0].endNode, p.m_nodes[3]);
    // Two let-go messages in all: one from the drop after the third wrong touch and one from
    // finishing the edge. The done message arrives only for the finished edge.
    EXPECT_EQ(avatar.count(kCodeLetGo), 2u);
    EXPECT_EQ(avatar.count(kCodeToucherDone), 1u);
    EXPECT_FALSE(p.m_complete);

    // An edge counts once: the same two parts again is a wrong touch.
    figure.touch(3, &avatar);
    figure.touch(0, &avatar);
    EXPECT_EQ(p.m_edgesDrawn, 1);
    EXPECT_EQ(p.m_wrongTouches, 1);

    // A finished line follows its nodes.
    AParticleLine* fixed = p.m_parts[0]->m_finishedLines[0].line;
    // Node 0 moves by (-20, +20). After a frame the finished line's box starts at the node's new x
    // of -320 minus the margin, which is further left than node 3 at -300.
    p.m_nodes[0]->setPosition({-320.0f, -280.0f, 25.0f});
    figure.segment.update(kStep);
    EXPECT_EQ(fixed->m_box.minX, -320.0f - kParticleLineBoxMargin);
}

TEST(ComplexPattern, theAvatarsResetsDropTheDrawingBeforeCompletion)
{
    GameServices services;
    LargeFigure figure(kSquare, kSquareEdges);
    AComplexPattern& p = *figure.pattern;
    // Draws edge 1-2, the second path of the square.
    figure.touch(1, &figure.avatar);
    figure.touch(2, &figure.avatar);
    ASSERT_EQ(p.m_edgesDrawn, 1);

    // 1024 to a selected part: its line goes and the pattern's selection clears.
    figure.touch(2, &figure.avatar);
    ASSERT_EQ(p.m_selectedPart, p.m_parts[2]);
    p.m_parts[2]->onMessage(kCodeAvatarReset);
    EXPECT_FALSE(p.m_parts[2]->m_selected);
    EXPECT_EQ(p.m_selectedPart, nullptr);
    // The part's reset removes only its own live line; the line of the drawn edge 1-2 is still
    // live.
    EXPECT_EQ(figure.liveLines(), 1u) << "the drawn edge stays";

    // 256 from the avatar: everything drawn goes.
    figure.touch(2, &figure.avatar);
    p.onMessage(kCodeAvatarWide);
    EXPECT_EQ(p.m_edgesDrawn, 0);
    EXPECT_EQ(p.m_selectedPart, nullptr);
    EXPECT_TRUE(p.m_lines.empty());
    for (const AComplexPatternEdge& edge : p.m_edges)
        EXPECT_FALSE(edge.done);
    for (const ACPObject* part : p.m_parts) {
        EXPECT_FALSE(part->m_selected);
        EXPECT_TRUE(part->m_finishedLines.empty());
    }
    // A frame runs before the count so that removed lines have left the segment's lists.
    figure.segment.update(kStep);
    EXPECT_EQ(countOfType(figure.segment, AParticleLine::kTypeId), 0u) << "the lines left the scene";

    // 5 touches the first part.
    figure.segment.setMessageSender(&figure.avatar);
    p.onMessage(kCodeTouchFirstPart);
    EXPECT_EQ(p.m_selectedPart, p.m_parts[0]);
}

TEST(ComplexPattern, theLastEdgeCompletesAndTheGatheringHandsTheActionOverOnce)
{
    GameServices services;
    // The save slot is created and selected before the figure, so solving the pattern has a
    // current slot to record the room in.
    savefixtures::TempFolder folder;
    const ASaveSlotEnvironment environment = savefixtures::makeEnvironment(folder);
    const XKServiceScope<ASaveSlotManager> slots(environment);
    slots->loadAllSlots();
    slots->selectSlot(1);
    LargeFigure figure(kSquare, kSquareEdges);
    AComplexPattern& p = *figure.pattern;
    // Set directly, with the same effect as a "solv" argument of 1, so completion marks the room
    // solved.
    p.m_countsAsSolved = true;
    figure.segment.setLevelDefinitionName("figure_room");
    // Each edge is drawn from its first node to its second. In order, 0-1, 1-2, 2-3, 3-0 never
    // repeat a done pair, so no wrong touches occur and the fourth pair completes the pattern.
    for (const auto& [from, to] : kSquareEdges) {
        figure.touch(static_cast<size_t>(from), &figure.avatar);
        figure.touch(static_cast<size_t>(to), &figure.avatar);
    }
    ASSERT_TRUE(p.m_complete);
    EXPECT_EQ(p.m_edgesDrawn, 4);
    EXPECT_FALSE(figure.segment.isUnsolvedPatternNear({0.0f, 0.0f}));
    EXPECT_TRUE(slots->currentSlot()->isSceneSolved("figure_room"));

    // A complete pattern starts no more lines.
    const size_t lines = p.m_lines.size();
    // Once the pattern is complete, a touch neither selects the part nor adds a line.
    figure.touch(0, &figure.avatar);
    EXPECT_FALSE(p.m_parts[0]->m_selected);
    EXPECT_EQ(p.m_lines.size(), lines);
    p.onMessage(kCodeAvatarWide);
    EXPECT_TRUE(p.m_complete) << "256 resets only what is not complete";

    const size_t before = countOfType(figure.segment, kCollectable);
    int frames = 0;
    // The wait is capped at 1000 frames (about 16.7 s), so a gathering that never hands over fails
    // the expectation instead of looping forever.
    while (!p.m_actionStarted && frames < 1000) {
        figure.segment.update(kStep);
        ++frames;
    }
    EXPECT_TRUE(p.m_actionStarted);
    // The expected wait is 1.05 / 0.2 = 5.25 s, about 315 frames, with a tolerance of 0.05 s,
    // about three frames.
    EXPECT_NEAR(static_cast<float>(frames) * kStep, 1.05f / 0.2f, 0.05f);
    for (int i = 0; i < 60 * 3; ++i)
        figure.segment.update(kStep); // the pearls come over two seconds
    // Exactly two more collectables, the count in the action spawn_obj_nr(a_reward,collectable,2),
    // after three seconds, so the action was not handed over twice.
    EXPECT_EQ(countOfType(figure.segment, kCollectable), before + 2) << "the action ran once";
    // Nothing handed over by the action is still running as a logic object once the pearls are
    // out.
    EXPECT_TRUE(figure.segment.getLogicObjects().empty());
}

namespace {

// The avatar as the gathering sees it: only where it stands.
class StandingAvatar : public AAvatar {
public:
    // A real AAvatar, so the segment's m_avatar can point at it. update does nothing, so it stays
    // exactly where the test places it.
    void onMessage(int32_t code) override { messages.push_back(code); }
    void update(float /*dt*/) override {}
    std::vector<int32_t> messages;
};

} // namespace

TEST(ComplexPattern, theGatheringWaitsAtOneWhileTheAvatarIsFartherThan350)
{
    GameServices services;
    // Two nodes at (-100, 0) and (100, 0) joined by one edge, so a single pair of touches
    // completes the pattern.
    LargeFigure figure({{-100, 0}, {100, 0}}, {{0, 1}});
    StandingAvatar avatar;
    // Linked both ways, since the gathering looks up the avatar through the segment.
    avatar.m_segment = &figure.segment;
    figure.segment.m_avatar = &avatar;
    // 360 from the origin, just beyond the 350 the test is named for.
    avatar.setPosition({360.0f, 0.0f, 25.0f});
    figure.touch(0, &avatar);
    figure.touch(1, &avatar);
    ASSERT_TRUE(figure.pattern->m_complete);
    // Ten seconds, far past the 5.25 s a gathering takes, yet progress holds at 1.0 and the action
    // does not start while the avatar stays out of reach.
    for (int i = 0; i < 60 * 10; ++i)
        figure.segment.update(kStep);
    EXPECT_FALSE(figure.pattern->m_actionStarted);
    EXPECT_FLOAT_EQ(figure.pattern->m_progress, 1.0f);
    avatar.setPosition({340.0f, 0.0f, 25.0f});
    // Twenty frames are a third of a second, a little more than the quarter second the message
    // names, which leaves slack of a frame or so.
    for (int i = 0; i < 20; ++i)
        figure.segment.update(kStep);
    EXPECT_TRUE(figure.pattern->m_actionStarted) << "0.05 of progress a quarter second later";
    // The avatar is declared after the figure, so it is destroyed first; clearing both links keeps
    // the segment from pointing at a destroyed avatar while it is torn down.
    figure.segment.m_avatar = nullptr;
    avatar.m_segment = nullptr;
}

// [SECTION] Simple patterns

namespace {

// A simple pattern of the kind at the origin of a flat scene, with bystanders 1400 and
// 1800 away.
struct SimpleFigure {
    // Laid out like LargeFigure but without a figure of its own: "s" of 1 makes the pattern
    // simple, "a" names its kind, and the two bystanders join the segment before the post-load
    // update.
    explicit SimpleFigure(const std::string& kind)
    {
        segment.setRect({-2048.0f, -2048.0f, 2048.0f, 2048.0f});
        segmenttest::fillFlatGround(segment, 8, 8, 512.0f, 64, 25.0f);
        pattern = dynamic_cast<AComplexPattern*>(
            AObjectDescManager::instance()->createGameObjectByName("patterncomplex1", {0.0f, 0.0f}, &segment, "one"));
        pattern->parseExtraArg(argsOf({{"s", "1"}, {"a", kind}, {"d", "1"}}));
        segment.addObject(pattern, true);
        segment.addObject(near, true);
        segment.addObject(far, true);
        segment.runPostLoadUpdate();
        segment.update(kStep);
    }
    void touch(size_t part, AGameObject* by)
    {
        segment.setMessageSender(by);
        pattern->m_parts[part]->onMessage(kCodeTouch);
        segment.setMessageSender(nullptr);
    }

    AWorldSegment segment{78};
    AComplexPattern* pattern = nullptr;
    // Both bystanders are measured from the origin where the pattern stands: 1400 along x and 1800
    // along y. They are allocated with new and handed to the segment.
    Bystander* near = new Bystander({1400.0f, 0.0f});
    Bystander* far = new Bystander({0.0f, 1800.0f});
    Toucher avatar{{0.0f, -100.0f}};
};

} // namespace

TEST(ComplexPattern, aSimplePatternFiresItsEffectOnAnyPartAndResetsAfterItsDelay)
{
    GameServices services;
    struct Case {
        const char* kind;
        std::vector<int32_t> toToucher;
        std::vector<int32_t> toNear; // 1400 away
        std::vector<int32_t> toFar;  // 1800 away
        size_t treeRings;
    };
    // The table sets the reach of each effect. Freeze reaches both bystanders, so at least 1800;
    // the two transform kinds reach only the near one, so their reach lies between 1400 and 1800.
    // Only tree_toggle leaves a toggle-trees object, and an unknown kind sends nothing yet still
    // fires and resets.
    const Case cases[] = {
        {"speed", {kCodeSpeed, kCodeToucherDone}, {}, {}, 0},
        {"gravity_rocks", {kCodeGravityRocks, kCodeToucherDone}, {}, {}, 0},
        {"tree_toggle", {kCodeToucherPlain, kCodeToucherDone}, {}, {}, 1},
        {"freeze", {kCodeToucherPlain, kCodeToucherDone}, {kCodeFreeze}, {kCodeFreeze}, 0},
        {"transform", {kCodeToucherPlain, kCodeToucherDone}, {kCodeTransform}, {}, 0},
        {"transform_static", {kCodeToucherPlain, kCodeToucherDone}, {kCodeTransformStatic}, {}, 0},
        {"a kind of no effect", {}, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // A new figure for each case, so no lines, messages or countdowns carry over from the kind
        // before.
        SimpleFigure figure(c.kind);
        AComplexPattern& p = *figure.pattern;
        ASSERT_TRUE(p.m_simple);
        ASSERT_FALSE(p.m_parts.empty());
        ASSERT_FALSE(p.m_edges.empty());
        // An open simple pattern is found as a focus object at its own position.
        EXPECT_TRUE(figure.segment.findNearestFocusObject({0.0f, 0.0f}, 25.0f) != nullptr);

        // Whichever part is touched, the pattern fires: every edge lit, the nodes shaken.
        figure.touch(p.m_parts.size() - 1, &figure.avatar);
        EXPECT_TRUE(p.m_complete);
        EXPECT_EQ(p.m_lines.size(), p.m_edges.size());
        EXPECT_EQ(p.m_edgesDrawn, static_cast<int32_t>(p.m_edges.size()));
        EXPECT_EQ(figure.avatar.messages, c.toToucher);
        EXPECT_EQ(figure.near->messages, c.toNear);
        EXPECT_EQ(figure.far->messages, c.toFar);
        // The tree ring is counted after a frame, which the test needs before the spawned object
        // shows up in the lists.
        figure.segment.update(kStep);
        EXPECT_EQ(countOfType(figure.segment, kTypeIdToggleTrees), c.treeRings);

        // A touch during the countdown does nothing.
        figure.touch(0, &figure.avatar);
        // No new messages arrive, so the touch during the countdown fired nothing.
        EXPECT_EQ(figure.avatar.messages.size(), c.toToucher.size());

        // 1.25 s later it is reset and fires again; a tree ring found toggles, no second one.
        for (int i = 0; i < 80; ++i)
            figure.segment.update(kStep);
        EXPECT_FALSE(p.m_complete);
        EXPECT_TRUE(p.m_lines.empty());
        EXPECT_EQ(countOfType(figure.segment, AParticleLine::kTypeId), 0u);
        figure.touch(0, &figure.avatar);
        EXPECT_TRUE(p.m_complete);
        EXPECT_EQ(figure.avatar.messages.size(), 2 * c.toToucher.size());
        figure.segment.update(kStep);
        // After the second firing the ring count is unchanged, so the existing ring was toggled
        // rather than a second one spawned.
        EXPECT_EQ(countOfType(figure.segment, kTypeIdToggleTrees), c.treeRings);
    }

    // "speed" without a toucher: lines and the reset, no messages.
    SimpleFigure alone("speed");
    // With no sender the pattern still completes and resets, but no toucher exists to receive
    // messages.
    alone.touch(0, nullptr);
    EXPECT_TRUE(alone.pattern->m_complete);
    for (int i = 0; i < 80; ++i)
        alone.segment.update(kStep);
    EXPECT_FALSE(alone.pattern->m_complete);
}

// [SECTION] The rooms of the data set, the scene cache and a save

namespace {

std::unique_ptr<AWorldSegment> buildRoom(const std::string& file, int32_t seed)
{
    // Wraps the raw pointer from createWorldSegment so the segment is deleted with the pointer. A
    // null result is passed through, and the callers assert against it.
    return std::unique_ptr<AWorldSegment>(createWorldSegment("test", file, seed, 0, false, 0, nullptr));
}

// The scene goes to its cache and comes back, as the streaming does it.
void throughTheCache(std::unique_ptr<AWorldSegment>& segment, const std::string& file)
{
    // The segment is prepared for saving before serializing. Resetting the pointer to the
    // deserialized segment deletes the old one, so any pattern or part pointer taken before is
    // invalid and callers look the pattern up again.
    segment->prepareForSave();
    std::string bytes;
    ASSERT_TRUE(serializeWSToBytes(*segment, bytes));
    segment.reset(deserializeWSFromBytes(bytes, "z", "test", file, "test.srz"));
    ASSERT_NE(segment, nullptr);
    // A zero-length update comes first, then the post-load update, then one frame; the tests copy
    // this order as the way the streaming brings a scene back.
    segment->update(0.0f);
    segment->runPostLoadUpdate();
    segment->update(kStep);
}

// The same touch as in the figures, for a segment not owned by a figure: the sender is set for the
// one message and then cleared.
void touchPart(AWorldSegment& segment, ACPObject* part, AGameObject* by)
{
    segment.setMessageSender(by);
    part->onMessage(kCodeTouch);
    segment.setMessageSender(nullptr);
}

} // namespace

TEST(ComplexPattern, theRoomsBuildTheirPatternsWithoutComplaint)
{
    GameServices services;
    struct Case {
        const char* file;
        bool simple;
        const char* kind;
    };
    const Case cases[] = {
        {kSimpleRoom, true, "speed"},
        {"data/world/world1_1_deer/01_normal/02/deer_bend_rocks.lvl", true, "gravity_rocks"},
        {"data/world/world1_1_deer/01_normal/03/deer_fork_hill.lvl", true, "tree_toggle"},
        {"data/world/master/m_path_boardwalk.lvl", true, "freeze"},
        {"data/world/master/m_cross_marsh.lvl", true, "transform"},
        {"data/world/master/m_cross_ford.lvl", true, "transform_static"},
        {kLargeRoomDeer, false, nullptr},
        {kLargeRoom, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The error log and the pattern manager's usage are both cleared before each room, so a
        // complaint or an earlier build cannot spill into the next room's result.
        fixtures::clearErrorLog();
        services.patterns->resetUsage();
        const auto segment = buildRoom(c.file, 4242);
        ASSERT_NE(segment, nullptr);
        EXPECT_EQ(fixtures::errorLog(), "");
        const AComplexPattern* pattern = findPattern(*segment);
        ASSERT_NE(pattern, nullptr);
        EXPECT_EQ(pattern->m_simple, c.simple);
        if (c.kind != nullptr) {
            EXPECT_EQ(pattern->m_kind, c.kind);
        }
        EXPECT_GE(pattern->m_nodes.size(), 2u);
        EXPECT_EQ(pattern->m_parts.size(), pattern->m_nodes.size());
        EXPECT_FALSE(pattern->m_edges.empty());
        // Only a large pattern counts as unsolved near its own position; a simple pattern never
        // does.
        EXPECT_EQ(segment->isUnsolvedPatternNear(glm::vec2(pattern->m_position)), !c.simple);
    }
}

TEST(ComplexPattern, aLargeRoomIsDrawnThroughTheCacheInEveryStateAndTheSaveKeepsItSolved)
{
    // The slots are set up before the services here, in the opposite order from the gathering
    // test; the solving below records into slot 1.
    savefixtures::TempFolder folder;
    const ASaveSlotEnvironment environment = savefixtures::makeEnvironment(folder);
    const XKServiceScope<ASaveSlotManager> slots(environment);
    slots->loadAllSlots();
    slots->selectSlot(1);
    GameServices services;
    // Stands at the origin and serves only as the sender of touches; it is never part of the
    // segment.
    Toucher avatar({0.0f, 0.0f});
    auto segment = buildRoom(kLargeRoom, 99);
    ASSERT_NE(segment, nullptr);
    segment->runPostLoadUpdate();
    segment->update(kStep);
    AComplexPattern* pattern = findPattern(*segment);
    ASSERT_NE(pattern, nullptr);
    // Name, node count and edge count are taken before the first trip so the restored pattern can
    // be compared against them.
    const std::string name = pattern->getName();
    const size_t nodes = pattern->m_nodes.size();
    const size_t edges = pattern->m_edges.size();
    // At least two edges, because the test draws edge 0 and then starts edge 1.
    ASSERT_GE(edges, 2u);

    // Unsolved: the same nodes, parts again, nothing drawn.
    throughTheCache(segment, kLargeRoom);
    pattern = findPattern(*segment);
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->getName(), name);
    EXPECT_EQ(pattern->m_nodes.size(), nodes);
    EXPECT_EQ(pattern->m_parts.size(), nodes);
    EXPECT_EQ(pattern->m_edges.size(), edges);
    EXPECT_EQ(pattern->m_edgesDrawn, 0);
    EXPECT_EQ(countOfType(*segment, ACPObject::kTypeId), nodes) << "the old parts were not saved";

    // Partly drawn: the drawn edge comes back as a line; a live selection is lost.
    const AComplexPatternEdge first = pattern->m_edges[0];
    touchPart(*segment, pattern->m_parts[static_cast<size_t>(first.start)], &avatar);
    touchPart(*segment, pattern->m_parts[static_cast<size_t>(first.end)], &avatar);
    ASSERT_EQ(pattern->m_edgesDrawn, 1);
    const AComplexPatternEdge second = pattern->m_edges[1];
    // Only the start of the second edge is touched, leaving a live selection for the trip to drop.
    touchPart(*segment, pattern->m_parts[static_cast<size_t>(second.start)], &avatar);
    throughTheCache(segment, kLargeRoom);
    pattern = findPattern(*segment);
    ASSERT_NE(pattern, nullptr);
    EXPECT_TRUE(pattern->m_edges[0].done);
    EXPECT_EQ(pattern->m_edgesDrawn, 1);
    EXPECT_EQ(pattern->m_lines.size(), 1u);
    EXPECT_EQ(pattern->m_selectedPart, nullptr);
    EXPECT_FALSE(pattern->m_complete);
    // The restored pattern appears in the tracked list exactly once, not again for each trip.
    EXPECT_EQ(std::count(segment->m_trackedObjects.begin(), segment->m_trackedObjects.end(), pattern), 1)
        << "on the world map once";

    // Solved in the restored scene, then through the cache before the gathering ended:
    // the action is handed over at once, exactly once.
    const std::string room = segment->getLevelDefinitionName();
    // The loop runs over a copy of the edge vector, since the touches mark edges done in the
    // pattern's own vector. Edges already done are skipped, because touching their ends again
    // would count as a wrong touch.
    for (const AComplexPatternEdge& edge : std::vector<AComplexPatternEdge>(pattern->m_edges)) {
        if (edge.done)
            continue;
        touchPart(*segment, pattern->m_parts[static_cast<size_t>(edge.start)], &avatar);
        touchPart(*segment, pattern->m_parts[static_cast<size_t>(edge.end)], &avatar);
    }
    ASSERT_TRUE(pattern->m_complete);
    EXPECT_TRUE(slots->currentSlot()->isSceneSolved(room)) << "solv=1 records the room";
    // Counted just before the trip, so the four collectables expected afterwards come from the
    // action handed over after the restore.
    const size_t before = countOfType(*segment, kCollectable);
    throughTheCache(segment, kLargeRoom);
    pattern = findPattern(*segment);
    ASSERT_NE(pattern, nullptr);
    EXPECT_TRUE(pattern->m_complete);
    EXPECT_TRUE(pattern->m_actionStarted);
    // Every edge was drawn, so the line count equals the edge count captured before the first
    // trip.
    EXPECT_EQ(pattern->m_lines.size(), edges) << "every drawn edge back as a line";
    for (int i = 0; i < 60 * 3; ++i)
        segment->update(kStep); // the pearls come over two seconds
    EXPECT_EQ(countOfType(*segment, kCollectable), before + 4) << "the reward";

    // The slot keeps the solved room through a save and a load.
    savefixtures::FakeWorld world;
    // The slot is saved through a fake world and read back into a separate slot object with the
    // same environment, so the solved room must come from the disk and not from memory.
    ASSERT_TRUE(slots->currentSlot()->saveToDisk(false, world));
    ASaveSlot loaded("slot1", environment);
    ASSERT_TRUE(loaded.loadFromDisk(&world));
    EXPECT_TRUE(loaded.isSceneSolved(room));

    // Finished: back from the cache once more, nothing runs again.
    throughTheCache(segment, kLargeRoom);
    pattern = findPattern(*segment);
    ASSERT_NE(pattern, nullptr);
    EXPECT_TRUE(pattern->m_actionStarted);
    EXPECT_FALSE(segment->isUnsolvedPatternNear(glm::vec2(pattern->m_position)));
    // Seven seconds cover a 5.25 s gathering plus two seconds of pearls, so a second hand-over
    // would have shown in the count.
    for (int i = 0; i < 60 * 7; ++i)
        segment->update(kStep);
    EXPECT_EQ(countOfType(*segment, kCollectable), before + 4) << "no second reward";
    touchPart(*segment, pattern->m_parts[0], &avatar);
    EXPECT_FALSE(pattern->m_parts[0]->m_selected) << "a finished pattern starts no line";
}

TEST(ComplexPattern, aSimpleRoomComesBackIdleFromTheCacheAndFiresAgain)
{
    GameServices services;
    Toucher avatar({0.0f, 0.0f});
    auto segment = buildRoom(kSimpleRoom, 5);
    ASSERT_NE(segment, nullptr);
    segment->runPostLoadUpdate();
    segment->update(kStep);
    // The same segment makes two trips: first idle, then after firing; the second trip starts from
    // the segment the first one restored.
    for (const bool fired : {false, true}) {
        SCOPED_TRACE(fired ? "fired" : "idle");
        AComplexPattern* pattern = findPattern(*segment);
        ASSERT_NE(pattern, nullptr);
        const size_t nodes = pattern->m_nodes.size();
        if (fired) {
            touchPart(*segment, pattern->m_parts[0], &avatar);
            ASSERT_TRUE(pattern->m_complete);
        }
        throughTheCache(segment, kSimpleRoom);
        pattern = findPattern(*segment);
        ASSERT_NE(pattern, nullptr);
        // A fired simple pattern comes back from the cache idle, with no lines, and fires again on
        // the next touch.
        EXPECT_FALSE(pattern->m_complete);
        EXPECT_TRUE(pattern->m_simple);
        EXPECT_EQ(pattern->m_kind, "speed");
        EXPECT_EQ(pattern->m_nodes.size(), nodes);
        EXPECT_TRUE(pattern->m_lines.empty());
        // Cleared so the comparison covers only the firing after this trip.
        avatar.messages.clear();
        touchPart(*segment, pattern->m_parts[0], &avatar);
        EXPECT_TRUE(pattern->m_complete);
        EXPECT_EQ(avatar.messages, (std::vector<int32_t>{kCodeSpeed, kCodeToucherDone}));
        for (int i = 0; i < 80; ++i)
            segment->update(kStep);
        EXPECT_FALSE(pattern->m_complete);
    }
}

// [SECTION] Mends

TEST(ComplexPattern, aTouchWithoutAToucherLeavesThePartFreeAndNoLine)
{
    GameServices services;
    LargeFigure figure(kSquare, kSquareEdges);
    AComplexPattern& p = *figure.pattern;
    // A touch with no sender neither selects the part nor creates a line.
    figure.touch(0, nullptr);
    EXPECT_FALSE(p.m_parts[0]->m_selected);
    EXPECT_EQ(p.m_parts[0]->m_liveLine, nullptr);
    EXPECT_TRUE(p.m_lines.empty()) << "no orphan line";
    figure.segment.update(kStep);
    EXPECT_EQ(countOfType(figure.segment, AParticleLine::kTypeId), 0u);
    // The part still answers the next touch.
    figure.touch(0, &figure.avatar);
    EXPECT_TRUE(p.m_parts[0]->m_selected);
    EXPECT_EQ(p.m_selectedPart, p.m_parts[0]);
}

namespace {

// A ring of eight nodes, each joined to the next, laid out on a flat scene of the
// seed from the scene's own figure "ring" with the first pool entry (difficulty 4:
// every node draws its own name from the entry).
std::unique_ptr<AWorldSegment> ringScene(int32_t seed, std::vector<glm::vec2>& places)
{
    auto segment = std::make_unique<AWorldSegment>(seed);
    segment->setRect({-2048.0f, -2048.0f, 2048.0f, 2048.0f});
    segmenttest::fillFlatGround(*segment, 8, 8, 512.0f, 64, 25.0f);
    places.clear();
    for (int i = 0; i < 8; ++i) {
        // 0.785398 is about a quarter of pi, so eight steps go once round the circle, each node
        // 600 from the origin.
        const float angle = 0.785398f * static_cast<float>(i);
        places.push_back(600.0f * glm::vec2(std::cos(angle), std::sin(angle)));
        segment->addPatternLocation("ring", "n" + std::to_string(i), places.back(), 1);
    }
    for (int i = 0; i < 8; ++i)
        segment->addPatternPath("ring", "n" + std::to_string(i), "n" + std::to_string((i + 1) % 8));
    auto* pattern = dynamic_cast<AComplexPattern*>(
        AObjectDescManager::instance()->createGameObjectByName("patterncomplex1", {0.0f, 0.0f}, segment.get(), "ring"));
    // The action "x" only has to be some action; "d" is 4, the difficulty at which each node draws
    // its name from the pool entry.
    pattern->parseExtraArg(argsOf({{"fx", "-1"}, {"a", "x"}, {"coi", "1"}, {"d", "4"}}));
    segment->addObject(pattern, true);
    segment->runPostLoadUpdate();
    segment->update(kStep);
    return segment;
}

// Every node the pattern has stands at the place of its layout location, with its
// part; then every edge that has both its nodes is drawn, which completes the
// pattern: an edge to an empty slot can never be drawn and does not hold it back.
void expectNodesAtTheirIndicesAndDrawable(AWorldSegment& segment, AComplexPattern& pattern,
    const std::vector<glm::vec2>& places, size_t missing)
{
    ASSERT_EQ(pattern.m_nodes.size(), places.size());
    ASSERT_EQ(pattern.m_parts.size(), places.size());
    for (size_t i = 0; i < places.size(); ++i) {
        SCOPED_TRACE(i);
        // Exactly the slot at the missing index is empty, in both the node and the part vector;
        // every other index keeps its node.
        EXPECT_EQ(pattern.m_nodes[i] == nullptr, i == missing);
        EXPECT_EQ(pattern.m_parts[i] == nullptr, i == missing);
        if (pattern.m_nodes[i] == nullptr)
            continue;
        // Each remaining node stands within one unit of the place its layout location gave it.
        EXPECT_LT(glm::distance(glm::vec2(pattern.m_nodes[i]->m_position), places[i]), 1.0f);
        EXPECT_EQ(pattern.m_parts[i]->m_node, pattern.m_nodes[i]);
    }
    // True only for an index inside the node vector whose node exists, so edges with a negative,
    // out-of-range or empty end are skipped.
    const auto has = [&](int32_t i) {
        return i >= 0 && static_cast<size_t>(i) < pattern.m_nodes.size() && pattern.m_nodes[static_cast<size_t>(i)];
    };
    Toucher avatar({0.0f, 0.0f});
    // The loop runs over a copy, since drawing marks edges done in the pattern's own vector.
    for (const AComplexPatternEdge& edge : std::vector<AComplexPatternEdge>(pattern.m_edges)) {
        if (edge.done || !has(edge.start) || !has(edge.end))
            continue;
        touchPart(segment, pattern.m_parts[static_cast<size_t>(edge.start)], &avatar);
        touchPart(segment, pattern.m_parts[static_cast<size_t>(edge.end)], &avatar);
    }
    EXPECT_TRUE(pattern.m_complete);
}

} // namespace

// A node object that cannot be made (its pool entry's second name is no descriptor)
// leaves an empty slot: the nodes after it keep their indices, so every edge joins
// the nodes its layout names.
TEST(ComplexPattern, aNodeThatCannotBeMadeLeavesItsSlotEmpty)
{
    GameServices services;
    // A pool file written just for this test. It replaces the loaded pool so that one node name in
    // the large entry cannot be made.
    fixtures::writeText("cp_pool/pattern_base.opl",
        "{\npattern_small\nbushsparse1\n}\n{\npattern_small_hard\nbushsparse1\n}\n"
        "{\npattern_large\n:treeround1,nosuchtree\n}\n{\npattern_large_hard\nbushsparse1\n}\n"
        "{\npattern_deco\ngrass1\n}\n{\npattern_push\nstone_pattern\n}\n{\npattern_destroy\normbunke_pattern\n}\n");
    services.patterns->loadAll(kPatternFolder, "cp_pool/pattern_base.opl");
    // The first seed whose draws make the first node (which the pattern needs) and
    // miss exactly one of the others.
    std::vector<glm::vec2> places;
    // Node draws depend on the seed, so seeds 1 to 199 are tried in turn. A seed is used only if
    // node 0 exists and exactly one of the eight is missing.
    for (int32_t seed = 1; seed < 200; ++seed) {
        auto segment = ringScene(seed, places);
        AComplexPattern* pattern = findPattern(*segment);
        ASSERT_NE(pattern, nullptr);
        const size_t made = static_cast<size_t>(std::count_if(pattern->m_nodes.begin(), pattern->m_nodes.end(),
            [](const AGameObject* node) { return node != nullptr; }));
        if (pattern->m_nodes.empty() || pattern->m_nodes.front() == nullptr || made + 1 != places.size())
            continue;
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        // The first empty slot is the only one, since exactly one node is missing.
        const auto gap = std::find(pattern->m_nodes.begin(), pattern->m_nodes.end(), nullptr);
        expectNodesAtTheirIndicesAndDrawable(*segment, *pattern, places,
            static_cast<size_t>(gap - pattern->m_nodes.begin()));
        // The test stops after the first suitable seed; running out of seeds fails it below.
        return;
    }
    FAIL() << "no seed missed exactly one node";
}

// A saved node name that names nothing in the scene read back (a record of a node
// that is gone, or a damaged name) leaves an empty slot in the pattern rebuilt from
// the record: the cache is written, one name of its node-names text is changed,
// and the file read back.
TEST(ComplexPattern, aSavedNodeMissingOnLoadLeavesItsSlotEmpty)
{
    GameServices services;
    auto segment = buildRoom(kLargeRoom, 99);
    ASSERT_NE(segment, nullptr);
    segment->runPostLoadUpdate();
    segment->update(kStep);
    AComplexPattern* pattern = findPattern(*segment);
    ASSERT_NE(pattern, nullptr);
    // At least three nodes, so index 1 is neither the first nor the last name in the joined text.
    ASSERT_GE(pattern->m_nodes.size(), 3u);
    std::vector<glm::vec2> places;
    for (const AGameObject* node : pattern->m_nodes)
        places.push_back(glm::vec2(node->m_position));
    const size_t missing = 1;
    // The names are found by searching for name plus ":", so the match lands on the whole name of
    // node 1 followed by the separator. It is then overwritten with as many x characters, which
    // keeps the text, and so the serialized content, the same length.
    const std::string names = joinObjectNames(pattern->m_nodes);
    const std::string name = pattern->m_nodes[missing]->getName();
    std::string damaged = names;
    damaged.replace(damaged.find(name + ":"), name.size(), std::string(name.size(), 'x'));

    segment->prepareForSave();
    std::string bytes;
    ASSERT_TRUE(serializeWSToBytes(*segment, bytes));
    // The serialized bytes are compressed. They are decompressed so the names text can be found
    // and replaced, then compressed again for reading back.
    std::string content = fixtures::decompress(bytes);
    const size_t at = content.find(names);
    ASSERT_NE(at, std::string::npos);
    content.replace(at, names.size(), damaged);
    fixtures::clearErrorLog();
    segment.reset(deserializeWSFromBytes(fixtures::compress(content), "z", "test", kLargeRoom, "test.srz"));
    ASSERT_NE(segment, nullptr);
    segment->update(0.0f);
    segment->runPostLoadUpdate();
    segment->update(kStep);
    pattern = findPattern(*segment);
    ASSERT_NE(pattern, nullptr);
    // The pattern logs the missing node once, as 1 of all its nodes, before its slot is left
    // empty.
    EXPECT_EQ(fixtures::countInErrorLog("1 of its " + std::to_string(places.size()) + " nodes are not in the scene"), 1)
        << fixtures::errorLog();
    expectNodesAtTheirIndicesAndDrawable(*segment, *pattern, places, missing);
}

namespace {

// A node object of a list kind the scene has no list for; it notes its deletion.
class StrayNode : public AGameObject {
public:
    // Given the entrance list kind, which this bare segment has no list for, so the segment cannot
    // hold it. The destructor records its deletion through the pointer it was given.
    explicit StrayNode(bool* deleted) : m_deleted(deleted) { m_agot = kAgotEntrance; }
    ~StrayNode() override { *m_deleted = true; }
    bool* m_deleted;
};

} // namespace

TEST(ComplexPattern, aNodeOfNoListIsHeldAndDeletedWithThePattern)
{
    XKServiceScope<AObjectDescManager> registry;
    AWorldSegment segment(79);
    segment.setRect({-2048.0f, -2048.0f, 2048.0f, 2048.0f});
    auto* pattern = dynamic_cast<AComplexPattern*>(
        registry->createGameObjectByName("patterncomplex1", {0.0f, 0.0f}, &segment, "stray"));
    ASSERT_NE(pattern, nullptr);
    segment.addObject(pattern, true);
    bool deleted = false;
    auto* node = new StrayNode(&deleted);
    fixtures::clearErrorLog();
    // The node is refused with a log line, but the pattern keeps the only reference to it.
    EXPECT_FALSE(pattern->addNodeToScene(node));
    EXPECT_NE(fixtures::errorLog().find("AGOT not defined, object ignored."), std::string::npos);
    EXPECT_EQ(node->getRetainCount(), 1) << "held by the pattern alone";
    // Removing the pattern and running a frame deletes the held node along with it.
    segment.removeObject(pattern);
    segment.update(kStep);
    EXPECT_TRUE(deleted);
}

TEST(ComplexPattern, damagedArgumentsAreLoggedAndReadAsTheirDefaults)
{
    GameServices services;
    struct Case {
        std::map<std::string, std::string> args;
        bool simple;
        int32_t difficulty;
        bool countsAsSolved;
        bool logged;
    };
    // An empty set of arguments gives a large pattern with difficulty 0, not counted as solved,
    // and logs nothing. Each damaged value logs and falls back to the same defaults, while "d" of
    // 2 with "solv" of 1 are read as given.
    const Case cases[] = {
        {{}, false, 0, false, false},
        {{{"s", "1"}, {"a", "speed"}}, true, 0, false, false},
        {{{"s", "one"}, {"a", "speed"}}, false, 0, false, true},
        {{{"s", "1"}, {"a", "speed"}, {"d", "hard"}}, true, 0, false, true},
        {{{"s", "1"}, {"a", "speed"}, {"solv", "yes"}}, true, 0, false, true},
        {{{"s", "1"}, {"a", "speed"}, {"coi", "-3"}}, true, 0, false, true},
        {{{"s", "1"}, {"a", "speed"}, {"coi", "x"}}, true, 0, false, true},
        {{{"fx", "later"}}, false, 0, false, true},
        {{{"d", "2"}, {"solv", "1"}}, false, 2, true, false},
    };
    for (const Case& c : cases) {
        // A fresh segment for each case, so no earlier pattern or log line is carried over.
        AWorldSegment segment(80);
        segment.setRect({-2048.0f, -2048.0f, 2048.0f, 2048.0f});
        segmenttest::fillFlatGround(segment, 8, 8, 512.0f, 64, 25.0f);
        auto* pattern = dynamic_cast<AComplexPattern*>(
            services.descriptors->createGameObjectByName("patterncomplex1", {0.0f, 0.0f}, &segment, "args"));
        ASSERT_NE(pattern, nullptr);
        fixtures::clearErrorLog();
        pattern->parseExtraArg(argsOf(c.args));
        const std::string log = fixtures::errorLog();
        EXPECT_EQ(pattern->m_simple, c.simple) << log;
        EXPECT_EQ(pattern->m_difficulty, c.difficulty) << log;
        EXPECT_EQ(pattern->m_countsAsSolved, c.countsAsSolved) << log;
        EXPECT_EQ(!log.empty(), c.logged) << log;
        // Even with damaged arguments the pattern has nodes, and exactly one part for each of
        // them.
        EXPECT_FALSE(pattern->m_nodes.empty()) << "a pattern whatever the damage";
        EXPECT_EQ(pattern->m_parts.size(), pattern->m_nodes.size());
        // The pattern is handed to the segment of this case, which ends with the iteration.
        segment.addObject(pattern, true);
    }
}

TEST(ComplexPattern, damagedRecordFieldsAreLoggedAndReadAsTheirDefaults)
{
    XKServiceScope<AObjectDescManager> registry;
    AWorldSegment segment(81);
    segment.setRect({-2048.0f, -2048.0f, 2048.0f, 2048.0f});
    // The source is never added to a segment, so the test deletes it itself once its record is
    // written.
    auto* source = dynamic_cast<AComplexPattern*>(
        registry->createGameObjectByName("patterncomplex1", {0.0f, 0.0f}, &segment, "rec"));
    ASSERT_NE(source, nullptr);
    // Fields with non-default values, so the intact case proves they come back from the record.
    source->m_kind = "spawn_obj_nr(a,collectable,1)";
    source->m_difficulty = 2;
    source->m_edges = {{0, 1, true}, {1, 2, false}};
    ASceneStringTable strings;
    std::vector<uint8_t> good(AComplexPattern::kRecordSize);
    ASSERT_TRUE(source->serialize(good, strings));
    delete source;

    struct Case {
        const char* about;
        size_t offset;
        std::vector<uint8_t> bytes;
        bool complete;
        bool simple;
        float groundRadius;
        std::string kind;
    };
    // Each case overwrites its bytes at its offset in a copy of the intact record; the intact case
    // overwrites nothing.
    const Case cases[] = {
        {"intact", 0, {}, false, false, 0.0f, "spawn_obj_nr(a,collectable,1)"},
        {"a state of none of 0, 1, 2", 72, {7}, false, false, 0.0f, "spawn_obj_nr(a,collectable,1)"},
        {"a flag byte of 5", 73, {5}, false, true, 0.0f, "spawn_obj_nr(a,collectable,1)"},
        {"a kind past the string table", 64, {0xff, 0xff, 0, 0}, false, false, 0.0f, ""},
        {"a negative ground radius", 68, {0, 0, 0x80, 0xbf}, false, false, 0.0f, "spawn_obj_nr(a,collectable,1)"},
        {"a ground radius of NaN", 68, {0, 0, 0xc0, 0x7f}, false, false, 0.0f, "spawn_obj_nr(a,collectable,1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.about);
        std::vector<uint8_t> record = good;
        std::copy(c.bytes.begin(), c.bytes.end(), record.begin() + static_cast<std::ptrdiff_t>(c.offset));
        fixtures::clearErrorLog();
        AComplexPattern restored;
        ASSERT_TRUE(restored.deserialize(record, strings));
        // A log line is expected exactly when some bytes were overwritten.
        EXPECT_EQ(fixtures::errorLog().empty(), c.bytes.empty()) << fixtures::errorLog();
        EXPECT_EQ(restored.m_complete, c.complete);
        EXPECT_EQ(restored.m_simple, c.simple);
        EXPECT_EQ(restored.m_groundRadius, c.groundRadius);
        EXPECT_EQ(restored.m_kind, c.kind);
    }

    // Edge items that do not read are dropped with a line; the rest are kept.
    AComplexPattern edges;
    // Of the six colon-separated items, 0,1,1 and 1,2,0 are kept. Item 2,3 lacks a field, x,1,0
    // holds a non-number and -1,2,0 a negative index; these three match the returned 3, with the
    // empty item between the two colons not counted.
    EXPECT_EQ(edges.readEdgeText("0,1,1:2,3:x,1,0:1,2,0::-1,2,0"), 3u);
    ASSERT_EQ(edges.m_edges.size(), 2u);
    EXPECT_TRUE(edges.m_edges[0].done);
    EXPECT_EQ(edges.m_edges[1].start, 1);
    // The text is rewritten from the kept edges only, in their order.
    EXPECT_EQ(edges.makeEdgeText(), "0,1,1:1,2,0");

    // A record too short is refused.
    AComplexPattern shortRecord;
    // Only the first 60 bytes of the intact record are passed, and the record is refused.
    EXPECT_FALSE(shortRecord.deserialize(std::span<const uint8_t>(good.data(), 60), strings));
}

// [SECTION] What the tutorial points at

TEST(ComplexPattern, theTutorialPointsAtAnOpenSimplePatternOnly)
{
    GameServices services;
    struct Case {
        const char* about;
        bool simple;
        bool fired;
        bool focused;
    };
    const Case cases[] = {
        {"an open simple pattern", true, false, true},
        {"a fired simple pattern", true, true, false},
        {"a large pattern", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.about);
        AWorldSegment segment(82);
        segment.setRect({-2048.0f, -2048.0f, 2048.0f, 2048.0f});
        // Ground at height 0, matching the 0 radius the focus search below passes.
        segmenttest::fillFlatGround(segment, 8, 8, 512.0f, 64, 0.0f);
        auto* pattern = dynamic_cast<AComplexPattern*>(
            services.descriptors->createGameObjectByName("patterncomplex1", {0.0f, 0.0f}, &segment, "focus"));
        ASSERT_NE(pattern, nullptr);
        // Both flags are set directly before the pattern enters the segment, with no figure drawn
        // or fired.
        pattern->m_simple = c.simple;
        pattern->m_complete = c.fired;
        segment.addObject(pattern, true);
        // Searched from (100, 0), near the pattern at the origin; only the open simple pattern is
        // returned.
        EXPECT_EQ(segment.findNearestFocusObject({100.0f, 0.0f}, 0.0f) == pattern, c.focused);
    }
}

// [SECTION] The object harness

TEST(ComplexPattern, bothClassesPassTheObjectHarness)
{
    XKServiceScope<AObjectDescManager> registry;
    // Every field is given a non-default value so the harness exercises the pattern in its fullest
    // state.
    objectharness::runObjectHarnessFor<AComplexPattern>(
        [&](AWorldSegment& segment, glm::vec2 position, const std::string& name) {
            AGameObject* object = registry->createGameObjectByName("patterncomplex1", position, &segment, name);
            if (auto* pattern = dynamic_cast<AComplexPattern*>(object)) {
                pattern->m_kind = "spawn_obj_nr(a,collectable,2)";
                pattern->m_difficulty = 3;
                pattern->m_complete = true;
                pattern->m_actionStarted = true;
                pattern->m_groundPainted = true;
                pattern->m_groundRadius = 140.0f;
                pattern->m_countsAsSolved = true;
                pattern->m_edges = {{0, 1, true}, {1, 2, true}};
            }
            return object;
        });
    // The part class goes through the harness by its descriptor name alone.
    objectharness::runObjectHarnessForDescriptor("cpobject");
}

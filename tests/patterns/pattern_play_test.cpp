// The pattern kinds a player solves by hand (complex, destroy, water and birds), each
// in a room of the data set that holds one, as the game runs it: the room is built
// from its level with its pools and pattern sets, written to its scene cache file
// and read back as a load does, and then solved by the avatar alone, with its
// animation set as in the game (its walk cycle sets its steps), steered through the
// input state as a player steers it. Its action button touches the parts and the
// flowers, its steps ripple the water, its running touch breaks the ferns and its
// coming near startles the birds; nothing else sends the pattern's objects a message.
// The test only places the avatar where a player would walk to. Every room with a
// water pattern is played in several of its seeds, which shape the pond.
#include "core/file_system.h"
#include "core/random.h"
#include "creatures/bird.h"
#include "objects/avatar.h"
#include "objects/quiet_scene_effects.h"
#include "patterns/complex_pattern.h"
#include "patterns/cp_object.h"
#include "patterns/pattern_birds.h"
#include "patterns/pattern_birds_node.h"
#include "patterns/pattern_destroy.h"
#include "patterns/pattern_water.h"
#include "patterns/support/pattern_rooms.h"
#include "platform/input_state.h"
#include "render/shadow_mgr.h"
#include "scenery/water_lily_flower.h"
#include "support/data_set_files.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace patternrooms;

namespace {

constexpr const char* kZone = "patternplay";
constexpr int32_t kAvatarVariant = 1;
constexpr float kQuarterTurn = 1.5707964f;

// Creatures that would bite, sting or knock the avatar down (wolves, snakes and their
// spit, bee swarms, turtles) leave the room: the puzzle is the test.
constexpr uint16_t kHarmfulTypes[] = {1125, 1129, 1130, 1131, 1132};

glm::vec2 flat(const AGameObject& object)
{
    return {object.m_position.x, object.m_position.y};
}

glm::vec2 unitOr(glm::vec2 v, glm::vec2 fallback)
{
    return glm::length(v) > 1.0f ? glm::normalize(v) : fallback;
}

// The game's services over the data set, a quiet host for the scene effects and the
// avatar with its animation set, which outlives the scenes as in the game.
class PlaySession {
public:
    PlaySession()
    {
        ASceneEffectsHost::install(std::make_unique<QuietSceneEffects>());
        avatar.retain(); // the engine root's reference
        avatar.setup();
        avatar.loadEffects(kAvatarVariant);
    }
    ~PlaySession()
    {
        avatar.release();
        ASceneEffectsHost::destroy();
    }
    PlaySession(const PlaySession&) = delete;
    PlaySession& operator=(const PlaySession&) = delete;

    XKServiceScope<XKInputState> input;
    GameServices services;
    XKServiceScope<XKShadowMgr> shadows;
    AAvatar avatar;
};

// A room of the data set with the session's avatar in it, fresh as after a respawn.
class PlayRoom {
public:
    PlayRoom(PlaySession& session, const std::string& file, int32_t seed)
        : input(session.input)
        , avatar(session.avatar)
        , m_file(file)
    {
        steer({0.0f, 0.0f}, false);
        input->m_actionPressed = false;
        avatar.respawn(true);
        segment.reset(createWorldSegment("room", file, seed, 0, false, 0, nullptr));
        if (segment == nullptr)
            return;
        segment->m_zoneName = kZone;
        segment->placeAvatar(&avatar);
        segment->runPostLoadUpdate();
        run(2); // the birds nodes make their bushes and birds
    }
    PlayRoom(const PlayRoom&) = delete;
    PlayRoom& operator=(const PlayRoom&) = delete;

    // The scene written to its cache file and read back, as leaving the room and a
    // load do; the avatar enters the scene read back.
    bool saveAndLoad()
    {
        segment->prepareForSave();
        if (!serializeWS(*segment))
            return false;
        const std::string scene = segment->m_sceneName;
        segment.reset();
        segment.reset(deserializeWS(kZone, scene, m_file));
        removeFile(sceneCachePath(kZone, scene));
        if (segment == nullptr)
            return false;
        segment->placeAvatar(&avatar);
        segment->update(0.0f);
        segment->runPostLoadUpdate();
        for (const AGameObjectList* list : {&segment->getStaticObjects(), &segment->getDynamicObjects()}) {
            for (AGameObject* object : list->objects()) {
                if (std::find(std::begin(kHarmfulTypes), std::end(kHarmfulTypes), object->m_typeId)
                    != std::end(kHarmfulTypes))
                    segment->removeObject(object);
            }
        }
        run(1);
        return true;
    }

    // The avatar stands still at the point, facing the heading (where a player walks to).
    void stand(glm::vec2 at, float heading)
    {
        steer({0.0f, 0.0f}, false);
        avatar.setPosition({at.x, at.y, segment->getGroundHeight(at)});
        avatar.m_heading = heading;
        avatar.m_targetHeading = heading;
        avatar.m_speed = 0.0f;
        avatar.m_speedBoost = 0.0f;
        segment->m_quadTree.updateObject(&avatar);
    }
    void steer(glm::vec2 stick, bool running)
    {
        input->m_axisX = stick.x;
        input->m_axisY = stick.y;
        input->m_runHeld = running;
    }
    // The action button, and the frame that takes it.
    void press()
    {
        input->m_actionPressed = true;
        run(2);
    }
    void run(int32_t frames)
    {
        for (int32_t i = 0; i < frames; ++i)
            segment->update(kStep);
    }
    // Stays by the pattern (the gathering waits for the avatar) until its action is
    // handed over or the frames run out.
    bool waitForAction(const AGameObject& pattern, const std::function<bool()>& handedOver)
    {
        for (int32_t i = 0; i < 60 * 8 && !handedOver(); ++i) {
            stand(flat(pattern), 0.0f);
            run(1);
        }
        return handedOver();
    }

    XKServiceScope<XKInputState>& input;
    AAvatar& avatar;
    std::unique_ptr<AWorldSegment> segment;

private:
    std::string m_file;
};

// A large complex pattern: every edge drawn by touching the part at each of its
// ends, the avatar standing just outside the figure by the part.
bool drawEveryEdge(PlayRoom& room)
{
    AComplexPattern* pattern = firstOf<AComplexPattern>(*room.segment);
    if (pattern == nullptr || pattern->m_simple)
        return false;
    glm::vec2 centre(0.0f);
    for (const ACPObject* part : pattern->m_parts)
        centre += flat(*part) / static_cast<float>(pattern->m_parts.size());
    const auto touch = [&](int32_t index) {
        const glm::vec2 at = flat(*pattern->m_parts[static_cast<size_t>(index)]);
        room.stand(at + 60.0f * unitOr(at - centre, {1.0f, 0.0f}), 0.0f);
        room.press();
    };
    for (const AComplexPatternEdge& edge : std::vector<AComplexPatternEdge>(pattern->m_edges)) {
        touch(edge.start);
        touch(edge.end);
    }
    return pattern->m_complete
        && room.waitForAction(*pattern, [pattern] { return pattern->m_actionStarted; });
}

// A destroy pattern: the avatar runs the length of every fern edge not yet broken.
bool runThroughEveryFernEdge(PlayRoom& room)
{
    APatternDestroy* pattern = firstOf<APatternDestroy>(*room.segment);
    if (pattern == nullptr || pattern->m_groups.size() != pattern->m_edges.size())
        return false;
    for (size_t i = 0; i < pattern->m_edges.size(); ++i) {
        if (pattern->m_groups[i].lead || pattern->m_groups[i].complete)
            continue;
        const APatternEdge& edge = pattern->m_edges[i];
        const glm::vec2 from(edge.startX, edge.startY);
        const glm::vec2 to(edge.endX, edge.endY);
        const glm::vec2 way = unitOr(to - from, {1.0f, 0.0f});
        room.stand(from - 80.0f * way, std::atan2(way.y, way.x));
        room.steer(way, true);
        for (int32_t frame = 0; frame < 60 * 4 && glm::dot(flat(room.avatar) - to, way) < 40.0f; ++frame)
            room.run(1);
        room.steer({0.0f, 0.0f}, false);
        room.run(30); // the last ferns fade and report
    }
    return pattern->m_solved && room.waitForAction(*pattern, [pattern] { return pattern->m_finished; });
}

// A water pattern as a player plays it: flower by flower, the avatar walks up to it
// and then round it, close by where it floats, pressing the action button about once
// a second. A touch lights a dark flower and the leaves near it and pushes them away a
// little; the steps ripple the water, whose rings keep the flower glowing until it has
// glowed long enough and locks. Whether the pattern was solved and its action handed
// over, and how far any of its flowers floated from its node meanwhile.
struct WaterPlay {
    bool solved = false;
    float farthest = 0.0f; // world units
};

WaterPlay glowEveryFlower(PlayRoom& room)
{
    WaterPlay play;
    APatternWater* pattern = firstOf<APatternWater>(*room.segment);
    if (pattern == nullptr || pattern->m_flowers.empty())
        return play;
    constexpr float kArrival = 70.0f;   // from the flower, where the walk up to it ends
    constexpr float kCircle = 50.0f;    // round the flower, about clear of its body
    constexpr int32_t kPressEvery = 60; // frames
    const AWaterLilyFlower* current = nullptr;
    int32_t sincePress = 0;
    for (int32_t frame = 0; frame < 60 * 120 && !pattern->m_solved; ++frame) {
        AWaterLilyFlower* flower = nullptr;
        for (AWaterLilyFlower* candidate : pattern->m_flowers) {
            play.farthest = std::max(play.farthest, glm::distance(flat(*candidate), candidate->m_home));
            if (flower == nullptr && !candidate->m_done)
                flower = candidate;
        }
        if (flower == nullptr)
            break;
        const glm::vec2 offset = flat(room.avatar) - flat(*flower);
        const glm::vec2 out = unitOr(offset, {1.0f, 0.0f});
        if (flower != current) {
            current = flower;
            room.stand(flat(*flower) + kArrival * out, std::atan2(-out.y, -out.x));
            sincePress = kPressEvery;
        }
        if (++sincePress >= kPressEvery) {
            room.input->m_actionPressed = true;
            sincePress = 0;
        }
        room.steer(unitOr(glm::vec2(-out.y, out.x) + out * ((kCircle - glm::length(offset)) / 20.0f), out), false);
        room.run(1);
    }
    room.steer({0.0f, 0.0f}, false);
    room.run(2);
    play.solved = pattern->m_solved && room.waitForAction(*pattern, [pattern] { return pattern->m_finished; });
    return play;
}

// The level files of the data set that place a water pattern.
std::vector<std::string> waterRooms(AObjectDescManager& descriptors)
{
    std::vector<std::string> rooms;
    for (const std::string& file : fixtures::dataSetLevelFiles()) {
        std::ifstream in(file);
        std::string line;
        bool water = false;
        while (!water && std::getline(in, line)) {
            if (line.rfind("objects=", 0) != 0)
                continue;
            std::stringstream names(line.substr(8));
            std::string name;
            while (!water && std::getline(names, name, ',')) {
                const AGameObjectDesc* desc = descriptors.getObjectDesc(name);
                water = desc != nullptr && desc->m_classId == APatternWater::kClassId;
            }
        }
        if (water)
            rooms.push_back(file);
    }
    return rooms;
}

// A birds pattern: once every bird sits (they take off when their scene is read
// back and come home a few seconds later), the avatar walks up to each in turn; a
// startled bird follows it, so all are in the air at once.
bool startleEveryBird(PlayRoom& room)
{
    APatternBirds* pattern = firstOf<APatternBirds>(*room.segment);
    const std::vector<APatternBirdsNode*> nodes = objectsOf<APatternBirdsNode>(*room.segment);
    if (pattern == nullptr || nodes.empty() || pattern->m_nodes.size() != nodes.size())
        return false;
    const auto sitting = [](const APatternBirdsNode* node) {
        const auto* bird = dynamic_cast<const ABird*>(node->m_bird);
        return bird != nullptr && bird->m_states.hasCurrentState() && bird->m_states.getCurrentStateName() == "rest";
    };
    room.stand(flat(*pattern) + glm::vec2(1500.0f, 0.0f), 0.0f);
    for (int32_t frame = 0; frame < 60 * 30 && !std::all_of(nodes.begin(), nodes.end(), sitting); ++frame)
        room.run(1);
    for (APatternBirdsNode* node : nodes) {
        if (node->m_bird == nullptr)
            return false;
        room.stand(flat(*node->m_bird) + glm::vec2(80.0f, 0.0f), kQuarterTurn * 2.0f);
        for (int32_t frame = 0; frame < 30 && node->m_lastMessage != PatternBirdsRules::kTookOff
             && node->m_lastMessage != PatternBirdsRules::kActivated;
             ++frame)
            room.run(1);
    }
    return pattern->m_activated && room.waitForAction(*pattern, [pattern] { return pattern->m_actionStarted; });
}

} // namespace

TEST(PatternPlay, theAvatarSolvesEachKindInItsRoomAfterASaveAndLoad)
{
    struct Case {
        const char* kind;
        const char* room;
        bool (*solve)(PlayRoom&);
    };
    const Case cases[] = {
        {"complex", "data/world/master/m_end_mud.lvl", drawEveryEdge},
        {"destroy", "data/world/master/m_bend_reeds.lvl", runThroughEveryFernEdge},
        {"birds", "data/world/master/m_minor_birds.lvl", startleEveryBird},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        PlaySession session;
        PlayRoom room(session, c.room, 7);
        ASSERT_NE(room.segment, nullptr) << c.room;
        ASSERT_TRUE(room.saveAndLoad());
        seedRandom(3); // the flights, fades and ripples draw from it: the same in any test order
        EXPECT_TRUE(c.solve(room)) << "solved and its action handed over, in " << c.room;
        room.run(1);
        EXPECT_FALSE(room.segment->getLogicObjects().empty()) << "the action script runs";
    }
}

TEST(PatternPlay, theAvatarSolvesEveryWaterRoomInSeveralSeedsAndItsTouchesOnlyNudgeTheFlowers)
{
    // A touch or a brush of the avatar moves a flower some tens of units, and its spring
    // draws it back to its node; a flower that flies off farther than this leaves the
    // player chasing it across the pond.
    constexpr float kNudge = 100.0f; // world units
    PlaySession session;
    const std::vector<std::string> rooms = waterRooms(*session.services.descriptors);
    EXPECT_GE(rooms.size(), 2u) << "the pool of the deer world's secret room and the master room of lilies";
    for (const std::string& file : rooms) {
        for (int32_t seed = 1; seed <= 5; ++seed) {
            SCOPED_TRACE(file + ", seed " + std::to_string(seed));
            PlayRoom room(session, file, seed);
            ASSERT_NE(room.segment, nullptr);
            ASSERT_TRUE(room.saveAndLoad());
            seedRandom(static_cast<uint32_t>(seed)); // pushes, drifts and ripples draw from it
            const WaterPlay play = glowEveryFlower(room);
            EXPECT_TRUE(play.solved) << "solved and its action handed over";
            EXPECT_LT(play.farthest, kNudge) << "how far a flower floated from its node";
            room.run(1);
            EXPECT_FALSE(room.segment->getLogicObjects().empty()) << "the action script runs";
        }
    }
}

// Travel through the real game flow: the avatar walks into a gate of one room, or
// touches a sphere that leads to another zone; the object reports to the flow, the
// flow runs its loading states against a world manager that loads at once, and the
// avatar arrives in the next room (beside the named gate, which now leads back; or at
// the start of the other zone). Frames run as the main loop runs them: the flow
// first, then, while the world is active, the current segment. Gates that the flow
// makes in play belong to their room from then on.
#include "gameflow/game_flow.h"

#include "core/key_value_map.h"
#include "core/log.h"
#include "core/service.h"
#include "gameflow/support/flow_shell.h"
#include "gameflow/support/quiet_front_end.h"
#include "objects/avatar.h"
#include "objects/object_desc_manager.h"
#include "platform/input_state.h"
#include "render/resource_mgr.h"
#include "scenery/gate.h"
#include "scenery/pyramid3d.h"
#include "scenery/sphere3d.h"
#include "scenery/scene_effects.h"
#include "segment/camera_controller.h"
#include "segment/support/segment_ground.h"
#include "segment/world_segment.h"
#include "streaming/loader_thread.h"
#include "streaming/save_slot_fixtures.h"
#include "streaming/save_slot_manager.h"
#include "worldgen/world_generator.h"
#include "worldgen/world_map.h"
#include "worldgen/world_zone.h"

#include <glm/geometric.hpp>

#include "objects/quiet_scene_effects.h"
#include "support/image_folder_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr float kGround = 25.0f;

using Shell = FlowShell;

// A world manager whose loader finishes every request at once: a scene asked for is
// ready on the next poll, and a save succeeds as it is posted. Its scenes are the
// test's segments.
class InstantWorld final : public AGameFlowWorld {
public:
    bool isLoaderIdle() const override { return true; }
    bool isAwaitedSceneReady() const override { return awaitedReady; }
    bool isAwaitedSceneFailed() const override { return false; }
    bool isSceneLoaded(const std::string&, const std::string&) override { return false; } // nothing ahead
    AWorldSegment* getCurrentSegment() const override { return current; }
    AWorldZone* getCurrentZone() const override { return zone; }
    AWorldZone* getWorldZone(const std::string& name) override
    {
        const auto found = zones.find(name);
        return found != zones.end() ? found->second : nullptr;
    }
    void clearLoadQueues() override {}
    void loadNextScene(const std::string& scene, const std::string& zoneName) override
    {
        requests.push_back(zoneName + "/" + scene);
        awaitedReady = segments.count(zoneName + "/" + scene) != 0;
    }
    void wakeLoader() override {}
    void postStreamScenes() override {}
    void postSaveGame(bool, uint32_t tag, uint32_t slot, const ASaveSnapshot&) override
    {
        if (AGameFlow* flow = AGameFlow::instance())
            flow->onSaveGameResult(ASaveResult{tag, slot, true});
    }
    void postLoadGame() override {}
    void postSaveSettings(bool) override {}
    void postNewWorld() override {}
    void postPreloadEffects(int32_t) override {}
    void queueResetWorld(bool, const std::string&) override {}
    bool setSceneActive(const std::string& scene, const std::string& zoneName) override
    {
        awaitedReady = false;
        const auto found = segments.find(zoneName + "/" + scene);
        current = found != segments.end() ? found->second : nullptr;
        zone = getWorldZone(zoneName);
        return true;
    }
    void setSceneVisited(const std::string&, const std::string&) override {}
    bool getSceneByExit(const std::string&, std::string&, std::string&, std::string&) override { return false; }
    void unloadVisionOutro() override {}

    bool awaitedReady = false;
    std::map<std::string, AWorldSegment*> segments; // "zone/scene"
    std::map<std::string, AWorldZone*> zones; // the loaded zones
    AWorldSegment* current = nullptr;
    AWorldZone* zone = nullptr;
    std::vector<std::string> requests;
};

using Screens = QuietFrontEnd;

// The error lines logged while it lives that contain a text.
struct ErrorLines final : XKErrorLogSink {
    explicit ErrorLines(std::string wanted) : text(std::move(wanted)) { addErrorLogSink(this); }
    ~ErrorLines() { removeErrorLogSink(this); }
    void onErrorLogged(const char* line) override
    {
        if (std::string_view(line).find(text) != std::string_view::npos)
            lines.emplace_back(line);
    }
    std::string text;
    std::vector<std::string> lines;
};

// The gates of a room, wherever they stand in its lists.
std::vector<AGate*> gatesOf(const AWorldSegment& room)
{
    std::vector<AGate*> gates;
    for (const AGameObjectList* list : {&room.getStaticObjects(), &room.getDynamicObjects()}) {
        for (AGameObject* object : list->objects()) {
            if (auto* gate = dynamic_cast<AGate*>(object))
                gates.push_back(gate);
        }
    }
    return gates;
}

// Zone "meadow" with two rooms and zone "forest", left last through its sphere
// "back" in its start room, all on flat ground; the real flow installed as the
// process's flow (the scenery reports to it), and the avatar.
class Travel : public testing::Test {
protected:
    void SetUp() override
    {
        fixtures::defineEngineLayers(*m_resources);
        m_zone.m_name = "meadow";
        m_zone.m_worldMap = &m_map;
        m_world.zones["meadow"] = &m_zone;
        m_forestZone.m_name = "forest";
        m_forestZone.m_worldMap = &m_forestMap;
        m_forestZone.getGenerator().m_lastSphereScene = ".start";
        m_forestZone.getGenerator().m_lastSphereName = "back";
        m_world.zones["forest"] = &m_forestZone;
        struct Room {
            AWorldSegment* segment;
            const char* zone;
            const char* scene;
        };
        for (const Room& room : {Room{&m_first, "meadow", ".start"}, Room{&m_second, "meadow", ".1.0"},
                 Room{&m_forest, "forest", ".start"}}) {
            AWorldSegment& segment = *room.segment;
            segment.setRect({-2048.0f, -2048.0f, 2048.0f, 2048.0f});
            segmenttest::fillFlatGround(segment, 8, 8, 512.0f, 2, kGround);
            segment.setWorldZoneName(room.zone);
            segment.m_sceneName = room.scene;
            segment.setLevelDefinitionName(std::string("data/world/") + room.zone + "/" + (room.scene + 1) + ".lvl");
            m_world.segments[std::string(room.zone) + "/" + room.scene] = &segment;
        }
        m_shell.avatar = &m_avatar;
        m_shell.camera = &m_camera;
        ASceneEffectsHost::install(std::make_unique<QuietSceneEffects>());
        AGameFlow::install(std::make_unique<AGameFlow>(&m_shell, &m_world, std::make_unique<Screens>()));
    }
    void TearDown() override
    {
        AGameFlow::destroy();
        ASceneEffectsHost::destroy();
        for (AWorldSegment* room : {&m_first, &m_second, &m_forest}) {
            room->m_avatar = nullptr;
            room->clear();
        }
    }

    // An object placed as a level's objects block places it: made, its (here empty)
    // extra arguments read, added to its list.
    template <typename T>
    T* make(const char* desc, AWorldSegment& room, glm::vec2 at, const std::string& name)
    {
        AGameObject* made = m_descriptors->createGameObjectByName(desc, at, &room, name);
        EXPECT_NE(made, nullptr) << desc;
        if (made == nullptr)
            return nullptr;
        made->parseExtraArg(XKKeyValueMap());
        room.addObject(made, true);
        room.flushObjectQueues();
        return dynamic_cast<T*>(made);
    }

    // In play in the first room, as after an arrival.
    void playInFirstRoom()
    {
        AGameFlow& flow = *AGameFlow::instance();
        flow.m_zoneName = "meadow";
        flow.m_sceneName = ".start";
        flow.m_entryMode = kEntryDefault;
        flow.onSceneLoaded();
        ASSERT_TRUE(flow.isInState("play"));
        ASSERT_EQ(m_world.current, &m_first);
        ASSERT_EQ(m_first.m_avatar, &m_avatar);
    }

    // One frame as the main loop runs it.
    void frame()
    {
        AGameFlow::instance()->update(kStep);
        if (m_shell.worldActive && m_world.current != nullptr)
            m_world.current->update(kStep);
    }
    bool framesUntil(const std::function<bool()>& done, int limit)
    {
        for (int i = 0; i < limit && !done(); ++i)
            frame();
        return done();
    }

    XKServiceScope<XKResourceMgr> m_resources;
    XKServiceScope<AObjectDescManager> m_descriptors;
    XKServiceScope<XKInputState> m_input;
    Shell m_shell;
    InstantWorld m_world;
    AAvatar m_avatar; // outlives the rooms, which let go of it in TearDown
    AWorldMap m_map;
    AWorldZone m_zone;
    AWorldMap m_forestMap;
    AWorldZone m_forestZone;
    AWorldSegment m_first{21};
    AWorldSegment m_second{22};
    AWorldSegment m_forest{23};
    XKCameraController m_camera;
};

} // namespace

TEST_F(Travel, throughAGateTheAvatarArrivesBesideTheNamedGateOfTheNextRoom)
{
    AGate* exit = make<AGate>("gate", m_first, {-900.0f, 0.0f}, "exit_gate");
    AGate* arrival = make<AGate>("gate", m_second, {300.0f, 300.0f}, "arrival_gate");
    ASSERT_TRUE(exit != nullptr && arrival != nullptr);
    exit->m_destScene = ".1.0";
    exit->m_destGate = "arrival_gate";

    playInFirstRoom();
    AGameFlow& flow = *AGameFlow::instance();

    // A while away from the gate (its arrival cool-down ends), then the avatar steps
    // into it; the frames do the rest.
    m_avatar.setPosition({600.0f, 600.0f, kGround});
    for (int i = 0; i < 90; ++i)
        frame();
    ASSERT_TRUE(flow.isInState("play"));
    m_avatar.setPosition({-880.0f, 0.0f, kGround});
    const bool arrived =
        framesUntil([&] { return m_world.current == &m_second && flow.isInState("play"); }, 600);
    ASSERT_TRUE(arrived) << "still in state " << flow.getStateName();
    EXPECT_EQ(m_world.requests, std::vector<std::string>{"meadow/.1.0"}) << "one load, of the gate's room";
    EXPECT_EQ(flow.m_entryMode, kEntryGate);
    EXPECT_EQ(m_second.m_avatar, &m_avatar);
    EXPECT_EQ(m_first.m_avatar, nullptr);
    // Set down beside the gate (and already on its way out of it).
    const float fromGate = glm::distance(glm::vec2(m_avatar.m_position), glm::vec2(arrival->m_position));
    EXPECT_GE(fromGate, AGate::kLandingDistance - 0.5f);
    EXPECT_LT(fromGate, 2.0f * AGate::kLandingDistance);
    // The arrival gate now leads back to the gate the avatar came through, and its
    // cool-down keeps it from sending the avatar straight back.
    EXPECT_EQ(arrival->m_destScene, ".start");
    EXPECT_EQ(arrival->m_destGate, "exit_gate");
    EXPECT_TRUE(arrival->m_coolingDown);
    for (int i = 0; i < 120; ++i)
        frame();
    EXPECT_TRUE(flow.isInState("play"));
    EXPECT_EQ(m_world.current, &m_second);
    EXPECT_EQ(m_world.requests.size(), 1u);
}

TEST_F(Travel, throughASphereTheAvatarArrivesBesideTheSphereItLastLeftTheOtherZoneBy)
{
    ASphere3d* sphere = make<ASphere3d>("sphere1", m_first, {600.0f, 0.0f}, "portal");
    ASphere3d* back = make<ASphere3d>("sphere1", m_forest, {-500.0f, 200.0f}, "back");
    ASSERT_TRUE(sphere != nullptr && back != nullptr);
    sphere->m_destZone = "forest";
    sphere->m_destScene = ".start";
    playInFirstRoom();
    AGameFlow& flow = *AGameFlow::instance();

    // The avatar touches the sphere; its activation runs in the room's frames.
    m_avatar.setPosition({420.0f, 0.0f, kGround});
    m_first.setMessageSender(&m_avatar);
    sphere->onMessage(ASphere3d::kMessageTouch);
    m_first.setMessageSender(nullptr);
    ASSERT_EQ(sphere->m_kind, SphereState::kActivating);
    const bool arrived =
        framesUntil([&] { return m_world.current == &m_forest && flow.isInState("play"); }, 1200);
    ASSERT_TRUE(arrived) << "still in state " << flow.getStateName() << ", sphere state " << sphere->m_kind;
    EXPECT_EQ(m_world.requests, std::vector<std::string>{"forest/.start"});
    EXPECT_EQ(flow.m_zoneName, "forest");
    EXPECT_EQ(flow.m_entryMode, kEntrySphere);
    EXPECT_EQ(m_world.zone, &m_forestZone);
    EXPECT_EQ(m_forest.m_avatar, &m_avatar);
    // Seated just outside the sphere's trigger.
    EXPECT_LT(glm::distance(glm::vec2(m_avatar.m_position), glm::vec2(back->m_position)),
              ASphere3d::kBlockerRadius + 50.0f)
        << "beside the sphere the zone was last left by";
    EXPECT_EQ(m_first.m_avatar, nullptr);
    EXPECT_EQ(sphere->m_kind, SphereState::kUsed) << "the sphere stays behind as the way back";
}

TEST_F(Travel, gatesMadeInPlayBelongToTheirRoomUntilItGoes)
{
    // The gate the third activated pyramid leaves behind, and the arrival gate that a
    // loaded game puts back into its room: the room is their one holder, through
    // frames and its teardown, which lets go of each exactly once.
    savefixtures::TempFolder folder;
    XKServiceScope<ASaveSlotManager> slots(savefixtures::makeEnvironment(folder));
    slots->loadAllSlots();
    ASaveSlot& slot = *slots->currentSlot();
    AGameFlow& flow = *AGameFlow::instance();
    struct Case {
        const char* name;
        AWorldSegment* room;
        std::function<void()> makeGate;
    };
    const Case kCases[] = {
        {"the third pyramid's gate", &m_first,
            [&] {
                playInFirstRoom();
                APyramid3d* pyramid = make<APyramid3d>("pyramid1", m_first, {500.0f, -300.0f}, "");
                ASSERT_NE(pyramid, nullptr);
                slot.m_playState.m_pyramidCount = kPyramidsForHint - 1;
                flow.onPyramidActivated(pyramid);
                EXPECT_EQ(slot.m_playState.m_pyramidCount, 0);
            }},
        {"a loaded game's arrival gate", &m_second,
            [&] {
                slot.m_gateName = "gate_back";
                slot.m_gateDestinationScene = ".start";
                slot.m_gateDestinationGate = "exit_gate";
                slot.m_gateX = -300.0f;
                slot.m_gateY = 250.0f;
                slot.m_playState.m_positionX = 400.0f;
                slot.m_playState.m_positionY = 400.0f;
                flow.m_zoneName = "meadow";
                flow.m_sceneName = ".1.0";
                flow.m_entryMode = kEntrySavedGame;
                flow.onSceneLoaded();
                ASSERT_TRUE(flow.isInState("play"));
                EXPECT_NE(m_second.findObject("gate_back"), nullptr);
            }},
    };
    for (const Case& c : kCases) {
        ErrorLines releasesAtZero("Release on an object that has retainCount==0");
        c.makeGate();
        const std::vector<AGate*> gates = gatesOf(*c.room);
        ASSERT_EQ(gates.size(), 1u) << c.name;
        EXPECT_EQ(gates[0]->getRetainCount(), 1) << c.name;
        for (int i = 0; i < 30; ++i)
            frame();
        EXPECT_EQ(gates[0]->getRetainCount(), 1) << c.name;
        c.room->m_avatar = nullptr;
        c.room->clear();
        EXPECT_TRUE(gatesOf(*c.room).empty()) << c.name;
        EXPECT_EQ(releasesAtZero.lines, std::vector<std::string>{}) << c.name;
    }
}

// Entrances: the defaults of a link, the facing, arming by the avatar only, firing
// by distance and by direction, the warning near the link line, the arrival
// cooldown that drops exits, disarming, and the scene-cache record (whose unused
// bytes are written as zeros).
#include "objects/entrance.h"

#include "objects/entrance_host.h"
#include "objects/game_object.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"
#include "support/logic_scene.h"
#include "support/object_harness.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using logictest::Mover;

// A step of one 60 Hz frame.
constexpr float kStep = 1.0f / 60.0f;

// Counts what the entrances ask of the game around them.
class Host : public AEntranceHost {
public:
    // Records each exit by pointer, so tests can count the exits and see which entrance fired.
    void onRoomExit(AEntrance& entrance) override { exits.push_back(&entrance); }
    void setFocusArea(const AEntrance& entrance) override { focus = &entrance; ++focusCalls; }
    // The focus is forgotten only when it belongs to this entrance, but clearCalls counts every
    // call.
    void clearFocusArea(const AEntrance& entrance) override
    {
        if (focus == &entrance)
            focus = nullptr;
        ++clearCalls;
    }
    std::vector<AEntrance*> exits;
    const AEntrance* focus = nullptr;
    int focusCalls = 0;
    int clearCalls = 0;
};

struct HostScope {
    Host* host;
    // Installs a fresh Host for the life of the scope and destroys it at the end. The pointer
    // comes from the reference that install returns and must not be used after the scope ends.
    HostScope() : host(&static_cast<Host&>(AEntranceHost::install(std::make_unique<Host>()))) {}
    ~HostScope() { AEntranceHost::destroy(); }
};

// An entrance at the origin of a segment, with the avatar standing somewhere.
struct Scene {
    // Declared first, so the host exists before the entrance is built. Because members are
    // destroyed in reverse order, the host is also still installed while the entrance is
    // destroyed.
    HostScope hosting;
    AWorldSegment segment{5};
    AEntrance entrance;
    Mover avatar{kTypeIdAvatar, {0.0f, 0.0f}};

    // The rect spans 16384 units on each axis, well past the entrance body of radius 2100. The
    // entrance has no direction until a test sets one.
    Scene()
    {
        segment.setRect({-8192.0f, -8192.0f, 8192.0f, 8192.0f});
        // The segment pointers are set by hand instead of through setup, so the entrance and the
        // avatar can reach the segment's message sender.
        entrance.m_segment = &segment;
        avatar.m_segment = &segment;
        entrance.setLinkName("exit_north");
        entrance.setPosition({0.0f, 0.0f, 0.0f});
    }
    Host& host() { return *hosting.host; }
    void avatarAt(glm::vec2 at) { avatar.setPosition({at.x, at.y, 0.0f}); }
};

} // namespace

TEST(Entrance, linkGivesTheTriggerBodyAndTheName)
{
    // A default entrance has no facing, a zero link direction and no name until setLinkName gives
    // it one.
    AEntrance fresh;
    EXPECT_EQ(fresh.m_facingIndex, kFacingNone);
    EXPECT_EQ(fresh.m_linkDirection, glm::vec2(0.0f));
    EXPECT_FALSE(fresh.hasName());

    Scene scene;
    const AEntrance& e = scene.entrance;
    EXPECT_EQ(e.m_typeId, kTypeIdEntrance);
    EXPECT_EQ(e.m_agot, kAgotEntrance);
    EXPECT_EQ(e.m_classId, kClassIdAEntrance);
    EXPECT_EQ(e.m_body.kind, kTrigger);
    EXPECT_EQ(e.m_body.radius, 2100.0f);
    EXPECT_EQ(e.m_body.height, 2000.0f);
    EXPECT_EQ(e.m_body.mass, 10.0f);
    EXPECT_EQ(e.m_aabbRadius, 2100.0f);
    EXPECT_EQ(e.m_linkName, "exit_north");
    EXPECT_STREQ(scene.entrance.getName(), "exit_north");
    EXPECT_FALSE(e.m_hasDirection);
}

TEST(Entrance, facingIsTheQuadrantOfTheLink)
{
    struct Case {
        glm::vec2 direction;
        int32_t facing;
    };
    // The cases run in order on one entrance. The last case has no component beyond 0.9, so it
    // keeps the facing of the case before it; reordering the table would change that expected
    // value.
    const Case kCases[] = {
        {{1.0f, 0.0f}, kFacingPlusX},
        {{0.0f, 1.0f}, kFacingPlusY},
        {{-1.0f, 0.0f}, kFacingMinusX},
        {{0.0f, -1.0f}, kFacingMinusY},
        {{0.95f, 0.31f}, kFacingPlusX},
        {{0.7f, 0.7f}, kFacingPlusX}, // no component beyond 0.9: the facing stays
    };
    AEntrance entrance;
    // A starting direction is set before the loop, so the entrance already has a facing when the
    // first case runs.
    entrance.setDirection({0.0f, -1.0f});
    for (const Case& c : kCases) {
        entrance.setDirection(c.direction);
        EXPECT_TRUE(entrance.m_hasDirection);
        EXPECT_EQ(entrance.m_facingIndex, c.facing) << c.direction.x << "," << c.direction.y;
    }
}

TEST(Entrance, onlyTheAvatarArmsItAndFocusesTheCamera)
{
    Scene scene;
    // A deer inside the trigger neither arms the entrance nor asks the host for focus.
    Mover deer(kTypeIdDeer, {0.0f, 0.0f});
    scene.entrance.onTriggerEnter(&deer);
    EXPECT_FALSE(scene.entrance.m_watching);
    EXPECT_EQ(scene.host().focusCalls, 0);

    scene.entrance.onTriggerEnter(&scene.avatar);
    EXPECT_TRUE(scene.entrance.m_watching);
    EXPECT_EQ(scene.entrance.m_watchedObject, &scene.avatar);
    EXPECT_EQ(scene.host().focus, &scene.entrance);
}

TEST(Entrance, firesByDistanceOrByPassingAlongTheLink)
{
    struct Case {
        const char* label;
        bool directional;
        float bodyRadius;
        glm::vec2 avatar;
        bool fires;
    };
    // Without a direction, distance alone decides. (300, 300) is about 424 from the centre and
    // fires. 450 fires even on a body of radius 100, and 600 does not. With the link pointing
    // along +y, the entrance fires only ahead of the line and inside the body. A point 10 behind,
    // a point on the line at x 400, and a point at 2150, past the radius of 2100, all stay quiet.
    const Case kCases[] = {
        {"near, not directional", false, 2100.0f, {300.0f, 300.0f}, true},
        {"near a small entrance, not directional", false, 100.0f, {0.0f, 450.0f}, true},
        {"beyond 500, not directional", false, 2100.0f, {0.0f, 600.0f}, false},
        {"ahead along the link", true, 2100.0f, {0.0f, 1500.0f}, true},
        {"behind the link, close", true, 2100.0f, {0.0f, -10.0f}, false},
        {"on the link line", true, 2100.0f, {400.0f, 0.0f}, false},
        {"ahead but beyond the body", true, 2100.0f, {0.0f, 2150.0f}, false},
    };
    for (const Case& c : kCases) {
        Scene scene;
        if (c.directional)
            scene.entrance.setDirection({0.0f, 1.0f});
        // The body radius is overridden before arming, so the small entrance case arms and decides
        // with radius 100.
        scene.entrance.m_body.radius = c.bodyRadius;
        scene.avatarAt(c.avatar);
        scene.entrance.onTriggerEnter(&scene.avatar);
        // A single update makes the decision for each case.
        scene.entrance.update(kStep);
        ASSERT_EQ(scene.host().exits.size(), c.fires ? 1u : 0u) << c.label;
        if (c.fires) {
            EXPECT_EQ(scene.host().exits[0], &scene.entrance);
            EXPECT_FALSE(scene.entrance.m_watching) << c.label;
            EXPECT_EQ(scene.entrance.m_watchedObject, nullptr) << c.label;
            // A second update must not send a second exit, because firing disarmed the entrance.
            scene.entrance.update(kStep);
            EXPECT_EQ(scene.host().exits.size(), 1u) << "disarmed after the exit: " << c.label;
        }
        // After that one update, the entrance reports not triggered in every case, whether it
        // fired or not.
        EXPECT_FALSE(scene.entrance.isTriggered()) << c.label;
    }
}

TEST(Entrance, aDirectionalEntranceWarnsTheAvatarNearItsLinkLine)
{
    struct Case {
        glm::vec2 avatar;
        bool warned;
        bool staysArmed;
    };
    // With the link along +y, points up to 300 behind the line and 499 to the side of it are
    // warned. A point 800 behind is not warned but stays armed. A point ahead fires instead. A
    // point past the line's end and outside the body disarms the entrance.
    const Case kCases[] = {
        {{0.0f, -300.0f}, true, true},     // 300 behind the line
        {{1500.0f, -499.0f}, true, true},  // within the line's reach sideways
        {{0.0f, -800.0f}, false, true},
        {{0.0f, 500.0f}, false, false},    // ahead: it fires instead of warning
        {{300.0f, 2500.0f}, false, false}, // past the line's end, outside the body: disarmed
    };
    for (const Case& c : kCases) {
        Scene scene;
        scene.entrance.setDirection({0.0f, 1.0f});
        scene.avatarAt(c.avatar);
        scene.entrance.onTriggerEnter(&scene.avatar);
        scene.entrance.update(kStep);
        // Counts the near-entrance messages that reached the avatar. The sender recorded with the
        // last message must be the entrance itself.
        EXPECT_EQ(scene.avatar.count(kMessageNearEntrance), c.warned ? 1 : 0) << c.avatar.x << "," << c.avatar.y;
        if (c.warned) {
            EXPECT_EQ(scene.avatar.senders.back(), &scene.entrance);
        }
        EXPECT_EQ(scene.entrance.m_watching, c.staysArmed) << c.avatar.x << "," << c.avatar.y;
    }
}

TEST(Entrance, anArrivalDropsExitsUntilItsCooldownRanOut)
{
    Scene scene;
    constexpr float kDt = 0.125f; // exact in binary: the cooldown lasts four updates
    // setArrived arms the entrance on the avatar at once and starts a countdown of 0.5.
    scene.entrance.setArrived(&scene.avatar);
    EXPECT_TRUE(scene.entrance.m_watching);
    EXPECT_EQ(scene.entrance.m_arrivalCountdown, 0.5f);
    // 4 x 0.125 is exactly 0.5, so the countdown reaches exactly 0 after the fourth update. Each
    // of those four updates drops the exit that the avatar at the origin would otherwise cause.
    for (int frame = 0; frame < 4; ++frame) {
        scene.entrance.update(kDt);
        EXPECT_TRUE(scene.host().exits.empty()) << frame;
        EXPECT_TRUE(scene.entrance.m_watching) << "a dropped exit keeps it armed";
    }
    EXPECT_EQ(scene.entrance.m_arrivalCountdown, 0.0f);
    // The fifth update comes after the cooldown has run out, so it fires on distance.
    scene.entrance.update(kDt);
    EXPECT_EQ(scene.host().exits.size(), 1u);
}

TEST(Entrance, disarmsWhenTheAvatarLeavesTheBody)
{
    Scene scene;
    scene.avatarAt({1000.0f, 0.0f});
    scene.entrance.onTriggerEnter(&scene.avatar);
    scene.entrance.update(kStep);
    EXPECT_TRUE(scene.entrance.m_watching) << "inside the body";
    scene.avatarAt({2100.0f, 100.0f}); // still overlapping: 2102 < 2100 + 20
    scene.entrance.update(kStep);
    EXPECT_TRUE(scene.entrance.m_watching);
    // 2200 is past the 2120 sum noted above, so the avatar no longer overlaps the body.
    scene.avatarAt({2200.0f, 0.0f});
    scene.entrance.update(kStep);
    // Leaving the body undoes the arming completely: no watched object, the focus cleared through
    // exactly one clearFocusArea call, and no exit.
    EXPECT_FALSE(scene.entrance.m_watching);
    EXPECT_EQ(scene.entrance.m_watchedObject, nullptr);
    EXPECT_EQ(scene.host().focus, nullptr);
    EXPECT_EQ(scene.host().clearCalls, 1);
    EXPECT_TRUE(scene.host().exits.empty());
}

TEST(Entrance, worksWithoutAHost)
{
    AWorldSegment segment{6};
    AEntrance entrance;
    entrance.m_segment = &segment;
    entrance.setLinkName("exit");
    Mover avatar(kTypeIdAvatar, {0.0f, 100.0f});
    // No host is installed in this test, so the update that fires has nobody to send the exit to
    // and must still disarm.
    entrance.onTriggerEnter(&avatar);
    entrance.update(kStep);
    EXPECT_FALSE(entrance.m_watching) << "fired, with nobody to leave the scene";
}

TEST(Entrance, recordKeepsTheLinkAndWritesZerosWhereItCarriesNothing)
{
    Scene scene;
    AEntrance& e = scene.entrance;
    e.setDirection({-1.0f, 0.0f});
    e.m_solvable = true;
    e.setPosition({120.0f, -40.0f, 15.0f});
    ASceneStringTable strings;
    // The buffer is filled with 0xCD so any byte the serializer skips stays 0xCD. The expected
    // zeros show that it writes those bytes itself.
    std::vector<uint8_t> record(kEntranceRecordSize, 0xCD);
    ASSERT_TRUE(e.serialize(record, strings));
    for (size_t i = 56; i < 64; ++i)
        EXPECT_EQ(record[i], 0) << i;
    // These four bytes are checked for exact single-byte values in the layout.
    EXPECT_EQ(record[72], 1);
    EXPECT_EQ(record[73], 1);
    EXPECT_EQ(record[74], 0);
    EXPECT_EQ(record[75], 0);

    AEntrance restored;
    ASSERT_TRUE(restored.deserialize(record, strings));
    // The link name comes back through the string table that serialize filled.
    EXPECT_EQ(restored.m_linkName, "exit_north");
    EXPECT_EQ(restored.m_linkDirection, glm::vec2(-1.0f, 0.0f));
    EXPECT_TRUE(restored.m_hasDirection);
    EXPECT_TRUE(restored.m_solvable);
    EXPECT_EQ(restored.m_facingIndex, kFacingMinusX);
    EXPECT_EQ(restored.m_classId, kClassIdAEntrance);
    EXPECT_EQ(restored.m_agot, kAgotEntrance);
    EXPECT_EQ(restored.m_position, glm::vec3(120.0f, -40.0f, 15.0f));
    // A restored entrance always starts disarmed.
    EXPECT_FALSE(restored.m_watching);

    // Damaged records are refused, each with one line.
    struct Case {
        const char* label;
        size_t size;
        size_t poke;
        uint8_t value;
    };
    // Each case damages a copy of the good record in one way. poke 0 means the case changes no
    // byte and is damaged by its size alone.
    const Case kCases[] = {
        {"too short", kEntranceRecordSize - 1, 0, 0},
        {"link name past the table", kEntranceRecordSize, 55, 0x7F},
        {"direction not a number", kEntranceRecordSize, 67, 0xFF},
    };
    for (const Case& c : kCases) {
        // Copies the first c.size bytes, so the too-short case lacks only the final byte.
        std::vector<uint8_t> damaged(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(c.size));
        if (c.poke != 0) {
            damaged[c.poke] = c.value;
            // Only the NaN case writes a second byte.
            if (c.poke == 67)
                damaged[66] = 0xC0; // the high bytes of a quiet NaN
        }
        fixtures::clearErrorLog();
        AEntrance target;
        EXPECT_FALSE(target.deserialize(damaged, strings)) << c.label;
        // Each refusal writes exactly one "record skipped" line to the log.
        EXPECT_EQ(fixtures::countInErrorLog("record skipped"), 1) << c.label;
    }
}

TEST(Entrance, passesTheObjectHarness)
{
    objectharness::HarnessOptions options;
    // The harness is given the entrance's record length, which is the size of the buffer the
    // entrance's records use.
    options.recordSize = kEntranceRecordSize;
    objectharness::runObjectHarnessFor<AEntrance>(
        [](AWorldSegment& segment, glm::vec2 position, const std::string&) {
            auto* entrance = new AEntrance();
            entrance->m_segment = &segment;
            entrance->setLinkName("exit_east");
            entrance->setDirection({1.0f, 0.0f});
            // The entrance is set on the segment's ground height at the position the harness
            // chooses, with a direction of +x.
            entrance->setPosition({position.x, position.y, segment.getGroundHeight(position)});
            return static_cast<AGameObject*>(entrance);
        },
        options);
}

// Room info for the world generator: exits turned with the room and checked against
// their names, findable objects at active locations, bounds and scene flags, and the
// same positions as the location resolution of the segment set-up.
#include "core/random.h"
#include "objects/object_classes.h"
#include "segment/level_file.h"
#include "segment/room_info.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Wraps key=value lines in braces, making one record of the level text that `loadFromMemory`
// reads.
std::string block(const std::string& lines)
{
    return "{\n" + lines + "}\n";
}

// Loads the text under a fixed path, which the logged exit messages quote. It then fills a fresh
// `ARoomInfo` for the given seed, turn and mirror.
ARoomInfo fill(const std::string& text, uint32_t seed, int32_t rotation, bool mirror)
{
    AWorldSegmentData level;
    level.loadFromMemory(text, "data/world/test/room.lvl");
    ARoomInfo info;
    level.fillRoomInfo(info, seed, rotation, mirror);
    return info;
}

// A 5120 x 4096 scene with one exit, "left". It runs from lexit at (-2000, 100) to lout at (-2300,
// 100), 300 to its left, so its direction is (-1, 0). The record's sec=1 and vis=1 feed the scene
// flags checked below.
const std::string kExitRoom = block("type=scene\nwidth=5120\nheight=4096\nsec=1\nvis=1\n")
    + block("type=loc\nname=lexit\nt=a\nx=-2000\ny=100\n") + block("type=loc\nname=lout\nt=a\nx=-2300\ny=100\n")
    + block("type=exit\nname=left\nl=lexit\nl2=lout\n");

} // namespace

TEST(RoomInfo, exitsTurnWithTheRoom)
{
    struct Case {
        int32_t rotation;
        bool mirror;
        int32_t direction;
        float dx, dy;
        float x, y;
    };
    // The numbers fit these turns: rotation 1 takes (x, y) to (-y, x), so (-2000, 100) becomes
    // (-100, -2000) and left becomes down (3). Rotation 2 negates both axes. The mirror negates x
    // after the turn, so rotation 3 gives (100, 2000) and mirroring gives (-100, 2000), facing up
    // (1).
    const Case kCases[] = {
        {0, false, 2, -1, 0, -2000, 100},
        {1, false, 3, 0, -1, -100, -2000},
        {0, true, 0, 1, 0, 2000, 100},
        {2, false, 0, 1, 0, 2000, -100},
        {3, true, 1, 0, 1, -100, 2000},
    };
    for (const Case& c : kCases) {
        // Cleared per case so the empty-log check at the end sees only this case's messages.
        fixtures::clearErrorLog();
        const ARoomInfo info = fill(kExitRoom, 17, c.rotation, c.mirror);
        ASSERT_EQ(info.m_exits.size(), 1u);
        const ARoomInfoExit& exit = info.m_exits[0];
        EXPECT_EQ(exit.direction, c.direction) << c.rotation << c.mirror;
        EXPECT_NEAR(exit.directionX, c.dx, 1e-6f) << c.rotation << c.mirror;
        EXPECT_NEAR(exit.directionY, c.dy, 1e-6f) << c.rotation << c.mirror;
        EXPECT_FLOAT_EQ(exit.x, c.x) << c.rotation << c.mirror;
        EXPECT_FLOAT_EQ(exit.y, c.y) << c.rotation << c.mirror;
        EXPECT_EQ(exit.name, "left");
        EXPECT_EQ(fixtures::errorLog(), "") << c.rotation << c.mirror;
    }
}

TEST(RoomInfo, mismatchingExitsAreLoggedAndStillRecorded)
{
    struct Case {
        const char* exit;
        size_t exits;
        int messages;
        float dx, dy;
    };
    // Each case gives the expected exit count, the count of each of the two logged texts, and the
    // expected direction. A wrong name is logged but kept. A missing or zero-length second
    // location leaves the direction (0, 0). An unknown first location drops the exit without a
    // message.
    const Case kCases[] = {
        {"type=exit\nname=up\nl=lexit\nl2=lout\n", 1, 1, -1, 0},   // points left, named up
        {"type=exit\nname=left\nl=lexit\n", 1, 1, 0, 0},            // no "l2": no direction
        {"type=exit\nname=left\nl=lexit\nl2=lexit\n", 1, 1, 0, 0},  // no length: kept as it is
        {"type=exit\nname=left\nl=nowhere\nl2=lout\n", 0, 0, 0, 0}, // no location: no exit
    };
    for (const Case& c : kCases) {
        fixtures::clearErrorLog();
        const ARoomInfo info = fill(block("type=scene\n") + block("type=loc\nname=lexit\nt=a\nx=-2000\n")
                + block("type=loc\nname=lout\nt=a\nx=-2300\n") + block(c.exit),
            3, 0, false);
        EXPECT_EQ(info.m_exits.size(), c.exits) << c.exit;
        EXPECT_EQ(fixtures::countInErrorLog("Exit name and exit dir doesn't match!"), c.messages) << c.exit;
        // The second text carries the path that fill passes to the loader.
        EXPECT_EQ(fixtures::countInErrorLog("Scene data/world/test/room.lvl, exit name"), c.messages) << c.exit;
        if (!info.m_exits.empty()) {
            // Exact comparison holds because the expected values are 0 or -1.
            EXPECT_EQ(info.m_exits[0].directionX, c.dx) << c.exit;
            EXPECT_EQ(info.m_exits[0].directionY, c.dy) << c.exit;
        }
    }
}

TEST(RoomInfo, sceneFlagsRectangleAndBounds)
{
    const ARoomInfo turned = fill(kExitRoom, 1, 1, false);
    // Expected from kExitRoom's sec=1 and vis=1 only.
    EXPECT_EQ(turned.m_sceneFlags, 2u | 8u);
    // The 5120 x 4096 scene turned once gives half-extents of 2048 across and 2560 up.
    EXPECT_EQ(turned.m_roomRect, glm::vec4(-2048, -2560, 2048, 2560)); // 8 x 10 cells, turned
    // The bounds are min x, min y, max x, max y of the turned locations: lexit (-100, -2000) and
    // lout (-100, -2300).
    EXPECT_FLOAT_EQ(turned.m_locationBounds.x, -100.0f);
    EXPECT_FLOAT_EQ(turned.m_locationBounds.y, -2300.0f);
    EXPECT_FLOAT_EQ(turned.m_locationBounds.z, -100.0f);
    EXPECT_FLOAT_EQ(turned.m_locationBounds.w, -2000.0f);

    // 1100 x 700 comes out as 2 x 1 cells of 512, so the half-extents are 512 and 256.
    const ARoomInfo empty = fill(block("type=scene\nwidth=1100\nheight=700\n"), 1, 0, false);
    EXPECT_EQ(empty.m_roomRect, glm::vec4(-512, -256, 512, 256));
    // With no locations, the bounds fall back to the room rectangle.
    EXPECT_EQ(empty.m_locationBounds, empty.m_roomRect);

    // Without a scene record nothing is filled.
    fixtures::clearErrorLog();
    // The preset flags value shows the info is left as it was when the scene record is missing.
    ARoomInfo untouched;
    untouched.m_sceneFlags = 99;
    AWorldSegmentData level;
    level.loadFromMemory(block("type=loc\nname=l1\n"), "none.lvl");
    level.fillRoomInfo(untouched, 1, 0, false);
    EXPECT_EQ(untouched.m_sceneFlags, 99u);
    EXPECT_EQ(fixtures::countInErrorLog("Missing scene info, can't setup world segment! none.lvl\n"), 1);
}

TEST(RoomInfo, findableObjectsStandAtActiveLocations)
{
    // lmaybe has pw=0.5, so whether "maybe" appears depends on the seed. Only records with a
    // parent, placement=area and pattern=once, and without s=1, are expected. Within those, only
    // some object names give entries: "rock" in "kinds" does not. Entries are listed in record
    // order.
    const std::string text = block("type=scene\n") + block("type=loc\nname=lspot\nt=a\nx=300\ny=-400\n")
        + block("type=loc\nname=lmaybe\nt=a\nx=-300\npw=0.5\n")
        + block("type=objects\nname=orb\nobjects=sphere1\nparent=lspot\nplacement=area\npattern=once\n")
        + block("type=objects\nname=maybe\nobjects=sphere1\nparent=lmaybe\nplacement=area\npattern=once\n")
        + block("type=objects\nname=pair\nobjects=sphere1,rhetor\nparent=lspot\nplacement=area\npattern=once\n")
        + block("type=objects\nname=kinds\nobjects=subentrance,pattern_stones,rock\nparent=lspot\nplacement=area\n"
                "pattern=once\n")
        + block("type=objects\nname=plain\nobjects=pattern\nparent=lspot\nplacement=area\npattern=once\ns=1\n")
        + block("type=objects\nname=cx\nobjects=pattern\nparent=lspot\nplacement=area\npattern=once\n")
        + block("type=objects\nname=global\nobjects=sphere1\nplacement=area\npattern=once\n")
        + block("type=objects\nname=ro\nobjects=sphere1\nparent=lspot\nplacement=area\npattern=ro\n")
        + block("type=objects\nname=cell\nobjects=sphere1\nparent=lspot\npattern=once\n");
    // Over seeds 1 to 40, both flags must be set, so lmaybe's probability is seen both ways.
    bool sawMaybe = false;
    bool missedMaybe = false;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        fixtures::clearErrorLog();
        const ARoomInfo info = fill(text, seed, 0, false);
        std::vector<std::pair<std::string, uint16_t>> found;
        bool hasMaybe = false;
        for (const ARoomInfoObject& object : info.m_objects) {
            found.emplace_back(object.name, object.typeId);
            hasMaybe |= object.name == "maybe";
            // "maybe" stands at lmaybe, so only the others are checked against lspot.
            if (object.name != "maybe") {
                EXPECT_EQ(object.x, 300.0f);
                EXPECT_EQ(object.y, -400.0f);
            }
        }
        sawMaybe |= hasMaybe;
        missedMaybe |= !hasMaybe;
        std::vector<std::pair<std::string, uint16_t>> expected = {{"orb", 2050}};
        if (hasMaybe)
            expected.emplace_back("maybe", 2050);
        expected.insert(expected.end(),
            {{"pair", 2050}, {"pair", 1400}, {"kinds", 4203}, {"kinds", 4101}, {"cx", 4099}});
        EXPECT_EQ(found, expected) << seed;
        // A record of several findable names is logged once per such name.
        EXPECT_EQ(fixtures::countInErrorLog("Secret object added as random list"), 4) << seed;
    }
    EXPECT_TRUE(sawMaybe);
    EXPECT_TRUE(missedMaybe);
}

TEST(RoomInfo, positionsMatchTheSegmentsResolution)
{
    // The segment set-up seeds its generator with the room seed, draws the location
    // seed first and resolves with it; the room info must see the same positions.
    const std::string text = block("type=scene\nwidth=6144\nheight=4096\n")
        + block("type=loc\nname=lcentre\no=r;0,6.28;0,0.2\n") + block("type=loc\nname=lexit\nparent=lcentre\nx=0.4\n")
        + block("type=loc\nname=lout\nparent=lexit\nx=0.05\n") + block("type=exit\nname=right\nl=lexit\nl2=lout\n");
    // Three seeds by four turns, mirrored only at rotation 2.
    for (uint32_t seed : {1u, 77u, 123456u}) {
        for (int32_t rotation = 0; rotation < 4; ++rotation) {
            AWorldSegmentData level;
            level.loadFromMemory(text, "room.lvl");
            ARoomInfo info;
            level.fillRoomInfo(info, seed, rotation, rotation == 2);

            // Loaded separately from the same text, so its locations are resolved only by the call
            // below.
            AWorldSegmentData built;
            built.loadFromMemory(text, "room.lvl");
            // The rectangle is taken with axes swapped when the turn swaps them, matching the
            // flags passed to `resolveLocations`.
            const RoomOrientationFlags flags = computeOrientationFlags(rotation, rotation == 2);
            XKRandom segmentRandom(seed);
            // Drawn before resolving so the generator is at the same point in its sequence as in
            // the segment set-up.
            const uint32_t locationSeed = segmentRandom.nextUInt32();
            built.resolveLocations(segmentRandom, locationSeed, built.getScene()->getRoomRectangle(flags.swapAxes),
                flags.swapAxes, flags.mirrorX, flags.mirrorY);
            ASSERT_EQ(info.m_exits.size(), 1u);
            // Exact float equality: both paths must run the same computation.
            EXPECT_EQ(info.m_exits[0].x, built.findLocation("lexit")->m_resolvedX);
            EXPECT_EQ(info.m_exits[0].y, built.findLocation("lexit")->m_resolvedY);
        }
    }
}

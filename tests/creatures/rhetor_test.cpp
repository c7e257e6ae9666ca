// The storyteller in a headless scene over the data set: the object harness, the
// choice of its kind by "rt" and by the room, its reveal from the avatar's touch to
// its end (lines, tint, reward), its line and frame kept inside the camera's view,
// its records in each state, its text given back, its lines made on a thread without
// GL, and the music's view of a resting storyteller.
#include "objects/support/object_harness.h"

#include "creatures/rhetor.h"
#include "creatures/rhetor_text_database.h"
#include "creatures/rhetor_visual.h"
#include "creatures/support/rhetor_fixtures.h"
#include "creatures/support/rhetor_scene.h"
#include "core/key_value_map.h"
#include "gameflow/audio_surroundings.h"
#include "objects/state_machine.h"
#include "render/image.h"
#include "render/image_layer.h"
#include "render/resource_mgr.h"
#include "render/sprite_batch.h"
#include "render/typeface.h"
#include "scenery/gate.h"
#include "scenery/support/portal_scene.h"
#include "streaming/scene_string_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using rhetortest::Args;
using rhetortest::kStep;
using rhetortest::kTellerAt;
using rhetortest::mapOf;
using rhetortest::TellerScene;

constexpr float kPi = 3.14159265f;

// Writes the storyteller into a buffer of ARhetor::kRecordSize bytes and returns it even when
// serialize reports failure; the EXPECT marks the failure without stopping the caller. Text ids go
// into `strings`, so the index stored in the record can be looked up in the same table later.
std::vector<uint8_t> recordOf(const ARhetor& teller, ASceneStringTable& strings)
{
    // Every byte starts as 0xCD rather than zero, so the checks that follow see bytes serialize
    // wrote and not bytes the buffer happened to hold.
    std::vector<uint8_t> record(ARhetor::kRecordSize, 0xCD);
    EXPECT_TRUE(teller.serialize(record, strings));
    return record;
}

// The state code is the four bytes at offset 68, read in host byte order. memcpy avoids an
// unaligned read from the byte buffer. Each record check in this file goes through this offset,
// and the text index sits right after it at 72.
uint32_t stateCodeOf(const std::vector<uint8_t>& record)
{
    uint32_t code = 0;
    std::memcpy(&code, record.data() + 68, sizeof(code));
    return code;
}

} // namespace

// [SECTION] The harness

TEST(RhetorHarness, storytellersOfEveryChoiceRoundTripTheirRecord)
{
    // Each "rt" choice runs the whole harness in a scene of its own, so texts taken from one
    // scene's database never carry over into the next.
    for (const char* rt : {"1", "2", "3"}) {
        SCOPED_TRACE(rt);
        TellerScene scene;
        objectharness::runObjectHarnessFor<ARhetor>(
            [&](AWorldSegment& segment, glm::vec2 position, const std::string& name) -> AGameObject* {
                AGameObject* made = scene.registry->createGameObjectByName("rhetor", position, &segment, name);
                auto* teller = dynamic_cast<ARhetor*>(made);
                if (teller == nullptr)
                    return made;
                // Parsing the extra arguments is what chooses a text and builds its line images;
                // the two checks after it rely on that.
                teller->parseExtraArg(mapOf({{"rt", rt}, {"rs", "3"}, {"solv", "1"}}));
                EXPECT_NE(teller->m_text, nullptr);
                EXPECT_FALSE(teller->m_lineImages.empty());
                return teller;
            });
    }
}

// [SECTION] Kind, size and facing

TEST(Rhetor, theKindComesFromRtOrTheRoom)
{
    struct Case {
        const char* name;
        const char* rt; // null: no "rt"
        uint32_t sceneFlags;
        std::set<int32_t> kinds;
    };
    // Kinds below 32 are the small ones and 32 and above the large ones, so `both` is simply the
    // union of the other two sets.
    const std::set<int32_t> small = {1, 2, 3, 4};
    const std::set<int32_t> large = {32, 33, 34};
    const std::set<int32_t> both = {1, 2, 3, 4, 32, 33, 34};
    // The last case gives an "rt" that is none of 1, 2 or 3 in a room with no flags, and expects
    // the same small kinds as an open room with no "rt" at all.
    const Case kCases[] = {
        {"rt 1: the small kinds", "1", 0, small},
        {"rt 2: the large kinds", "2", kSceneFlagSub, large},
        {"rt 3: either", "3", 0, both},
        {"no rt in a secret room", nullptr, kSceneFlagSecret, large},
        {"no rt in a cave", nullptr, kSceneFlagSub, large},
        {"no rt in an open room", nullptr, kSceneFlagVis, small},
        {"another rt by the room", "9", 0, small},
    };
    // The kind is chosen at random, so each case makes 120 storytellers to make it near certain
    // that every kind of its set shows up at least once.
    constexpr int kTellers = 120;
    for (const Case& c : kCases) {
        scenerytest::Scene scene;
        // The flags are set before any storyteller is made, because the room decides the kind
        // whenever "rt" does not.
        scene.segment.m_flags = c.sceneFlags;
        const AGameObjectDesc* desc = scene.registry->getObjectDesc("rhetor");
        ASSERT_NE(desc, nullptr);
        std::set<int32_t> seen;
        int largeCount = 0;
        for (int i = 0; i < kTellers; ++i) {
            AGameObject* made = scene.registry->createGameObject(desc, kTellerAt, &scene.segment, "");
            auto* teller = dynamic_cast<ARhetor*>(made);
            ASSERT_NE(teller, nullptr) << c.name;
            // Radius and mass are read before parsing, so the 1.5 scaling of large kinds can be
            // checked against them; a radius of 40 would become 60.
            const float radius = teller->m_body.radius;
            const float mass = teller->m_body.mass;
            Args args{{"rs", "0"}};
            if (c.rt != nullptr)
                args["rt"] = c.rt;
            teller->parseExtraArg(mapOf(args));
            const int32_t kind = teller->m_storytellerType;
            seen.insert(kind);
            // Kind 32 and above counts as large, and that single flag drives the size, mass and
            // visual checks below.
            const bool isLarge = kind >= 32;
            largeCount += isLarge ? 1 : 0;
            EXPECT_FLOAT_EQ(teller->m_body.radius, radius * (isLarge ? 1.5f : 1.0f)) << c.name;
            EXPECT_FLOAT_EQ(teller->m_body.mass, mass * (isLarge ? 1.5f : 1.0f)) << c.name;
            EXPECT_EQ(teller->getAmbienceCode(), kind);
            EXPECT_EQ(teller->m_visual->isLarge(), isLarge);
            // The facing of the kind, turned by at most 0.4 pi either way.
            const float base = kind == 2 || kind == 33 ? kPi
                : kind == 3 || kind == 34              ? kPi + 0.2f
                : kind == 4                            ? 1.125f * kPi
                                                       : -0.5f * kPi;
            // atan2 of sine and cosine wraps the difference into the range -pi to pi. For a base
            // of pi and a heading of -pi + 0.1 the raw difference is -2pi + 0.1, which wraps to
            // 0.1 and so counts as close.
            float off = teller->m_heading - base;
            off = std::atan2(std::sin(off), std::cos(off));
            EXPECT_LE(std::fabs(off), 0.4f * kPi + 1e-4f) << c.name << " kind " << kind;
            // Apart from its offset from the base, the heading itself must also stay within -pi to
            // pi, allowing 1e-4 for float rounding.
            EXPECT_GE(teller->m_heading, -kPi - 1e-4f);
            EXPECT_LE(teller->m_heading, kPi + 1e-4f);
            // The storyteller was never handed to the segment as an update object here, so the
            // loop deletes each one itself before making the next.
            delete teller;
        }
        // The set must match exactly: each kind of the case must appear, and no kind from outside
        // it.
        EXPECT_EQ(seen, c.kinds) << c.name;
        // Only the "either" case mixes sizes. With 120 storytellers the large count must lie above
        // 15 and below 60; about three in ten would be around 36.
        if (c.kinds == both) {
            EXPECT_GT(largeCount, kTellers / 8) << "about three in ten are large";
            EXPECT_LT(largeCount, kTellers / 2);
        }
    }
}

// [SECTION] The reveal

TEST(Rhetor, aTouchRevealsEveryLineThenTheTintFadesAndTheRewardStays)
{
    // The scene's text file holds one Wolf section whose entry w1 has three lines split by
    // slashes. That is why three line images and three show-and-hide pairs are expected.
    TellerScene scene("{\nWolf\nw1 first line / second line / third line\n}\n");
    // A blur is set before the reveal so the end can check that the reset of the effects left it
    // at 0.4.
    scene.effects->blur = 0.4f;
    ARhetor* teller = scene.makeTeller({{"rt", "1"}, {"rs", "1"}});
    ASSERT_NE(teller, nullptr);
    teller->m_storytellerType = kRhetorTypeWolf; // the only kind with a text here
    // Taking w1 by id removes it from the free list, so this storyteller owns that text before
    // init builds its lines from it.
    teller->m_text = scene.database().takeTextById(kRhetorTypeWolf, "w1");
    teller->init();
    ASSERT_EQ(teller->m_lineImages.size(), 3u);
    EXPECT_TRUE(teller->isResting());

    // The touch alone must switch the state, send the avatar its message and mark w1 as told in
    // the save slot.
    scene.touch(*teller);
    ASSERT_EQ(teller->getStateName(), "explosion");
    EXPECT_TRUE(scene.avatar.got(kMessageRhetorToAvatar));
    EXPECT_TRUE(scene.slot->isTextSolved("w1"));

    // Step until the storyteller is gone, noting when lines show and hide.
    struct Change {
        // Simulated time of the step at which the line's visibility changed.
        float at;
        bool visible;
        // Index of the line being shown at that change; on a hide it is whatever index was current
        // then.
        int32_t line;
    };
    std::vector<Change> changes;
    float time = 0.0f;
    // Negative values mean "not seen yet"; each is set at most once, or is replaced when a later
    // event arrives.
    float phaseTwoAt = -1.0f;
    float rewardTint = -1.0f;
    int32_t rewardSteps = 0;
    bool bodyGoneDuringBurst = false;
    bool tinted = false;
    bool lineVisible = false;
    // The 60-second cap of simulated time turns a reveal that never reaches "dead" into a failed
    // check instead of an endless loop.
    while (teller->getStateName() != "dead" && time < 60.0f) {
        // Tint and reward flag are sampled before the step, so the step that places the reward can
        // be compared with the tint just before it.
        const float tintBefore = teller->m_tintLevel;
        const bool rewardBefore = teller->m_rewardPlaced;
        scene.segment.update(kStep);
        time += kStep;
        // Start of the line phase; the first line's delay is measured from here.
        if (phaseTwoAt < 0.0f && teller->m_revealPhase == kRevealLine)
            phaseTwoAt = time;
        // Sticky flags: each is set once its condition holds on any single step, even if it holds
        // only briefly.
        bodyGoneDuringBurst = bodyGoneDuringBurst || (!teller->m_bodyVisible && teller->m_revealPhase == kRevealBurst);
        // The tint counts only while the hue blend is on and its amount is above 0.5.
        tinted = tinted || (scene.effects->hueBlendOn && scene.effects->hueAmount > 0.5f);
        // Only edges are recorded, so three lines shown and hidden give exactly six changes in
        // show, hide order.
        if (teller->m_lineVisible != lineVisible) {
            lineVisible = teller->m_lineVisible;
            changes.push_back({time, lineVisible, teller->m_currentLine});
        }
        // The reward must appear on the one step where the tint crosses from at least 0.2 to below
        // 0.2. rewardSteps counts such steps so that placing it twice would show up.
        if (teller->m_rewardPlaced && !rewardBefore) {
            ++rewardSteps;
            rewardTint = tintBefore;
            EXPECT_LT(teller->m_tintLevel, 0.2f);
            EXPECT_GE(tintBefore, 0.2f) << "placed when the tint first drops below 0.2";
        }
    }
    ASSERT_EQ(teller->getStateName(), "dead");
    EXPECT_NE(teller->m_flags & kObjectFlagHidden, 0u);
    EXPECT_TRUE(bodyGoneDuringBurst);
    EXPECT_TRUE(tinted);

    // Line 1 shows 0.9 s into its phase; each later line about 0.66 s after the
    // one before went.
    ASSERT_EQ(changes.size(), 6u);
    // The first show must come 0.9 s after the line phase began, give or take two steps.
    EXPECT_NEAR(changes[0].at - phaseTwoAt, 0.9f, 2.0f * kStep);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(changes[2 * i].visible);
        EXPECT_EQ(changes[2 * i].line, static_cast<int32_t>(i));
        EXPECT_FALSE(changes[2 * i + 1].visible);
    }
    // The gap from a hide to the next show is about 0.66 s, checked for both later lines.
    EXPECT_NEAR(changes[2].at - changes[1].at, 0.66f, 2.0f * kStep);
    EXPECT_NEAR(changes[4].at - changes[3].at, 0.66f, 2.0f * kStep);

    // The reward once, an "always gate" gate; the tint off, the blur left alone.
    EXPECT_EQ(rewardSteps, 1);
    EXPECT_GE(rewardTint, 0.2f);
    // One further step runs before the gates are counted.
    scene.segment.update(kStep);
    EXPECT_EQ(scene.countGates(), 1);
    // The effects are reset once by the call that keeps the blur and never by the full reset,
    // which is why the blur is still 0.4 afterwards.
    EXPECT_EQ(scene.effects->keepBlurResets, 1);
    EXPECT_EQ(scene.effects->resets, 0);
    EXPECT_FALSE(scene.effects->hueBlendOn);
    EXPECT_FLOAT_EQ(scene.effects->blur, 0.4f);
    // Nothing more happens to a dead storyteller.
    scene.touch(*teller);
    EXPECT_EQ(teller->getStateName(), "dead");
    EXPECT_EQ(scene.countGates(), 1);
}

// The game's camera looks straight down from 2600 units over the ground with a 30
// degree field of view in a 16:9 window. With the storyteller in the middle of the
// picture its line shows where it belongs; near an edge or a corner of the picture
// (as by a room's edge, where the camera stops) the line and its frame of particles
// move just as far as keeps them inside.
TEST(Rhetor, theLineAndItsFrameAreDrawnInsideTheView)
{
    // Camera height above the storyteller. At this height half the picture covers about 697 units
    // up and down and about 1238 across, at the storyteller's own height.
    constexpr float kCameraOver = 2600.0f;
    // Half of the 30 degree field, so slopeY = tan(15°) ≈ 0.268 and slopeX = 0.268 × 16/9 ≈ 0.476,
    // both measured per unit of height below the camera.
    const float slopeY = std::tan(15.0f * kPi / 180.0f);
    const float slopeX = slopeY * 16.0f / 9.0f;
    struct Case {
        const char* where;
        glm::vec2 camera; // the picture's centre, from the storyteller
        bool moves;
    };
    // The camera offsets put the storyteller at about -0.75 of the picture for the bottom case,
    // +0.80 for the top case, and at -0.73 across and -0.75 up for the corner case.
    const Case cases[] = {
        {"in the middle", {0.0f, 0.0f}, false},
        {"near the bottom edge", {0.0f, 520.0f}, true},
        {"near the top edge", {0.0f, -560.0f}, true},
        {"near the lower left corner", {900.0f, 520.0f}, true},
    };
    for (const Case& c : cases) {
        // A long line: wrapped into a picture of several rows hanging below its place.
        TellerScene scene("{\nWolf\nw1 Listen, wanderer, to the river that runs under the hills, far from the sun\n}\n");
        scene.resources->getSpriteBatch().init(4096);
        // A long line of text in this scene must wrap into several rows, which makes the line's
        // frame tall enough to reach past the picture's edge in the edge cases.
        ARhetor* teller = scene.makeTeller({{"rt", "1"}, {"rs", "2"}});
        ASSERT_NE(teller, nullptr);
        teller->m_storytellerType = kRhetorTypeWolf;
        teller->m_text = scene.database().takeTextById(kRhetorTypeWolf, "w1");
        teller->init();
        ASSERT_EQ(teller->m_lineImages.size(), 1u);
        const XKImage& line = *teller->m_lineImages.front();
        // More than 200 pixels high is taken as proof that the text wrapped, so there is a tall
        // line to keep inside the view.
        ASSERT_GT(line.m_height, 200) << "a line of several rows";
        ViewFootprint& view = scene.segment.m_viewFootprint;
        // The view footprint is set by hand: the camera is placed relative to the storyteller and
        // the slopes come from the field of view above.
        view.cameraX = teller->m_position.x + c.camera.x;
        view.cameraY = teller->m_position.y + c.camera.y;
        view.cameraHeight = teller->m_position.z + kCameraOver;
        view.slopeX = slopeX;
        view.slopeY = slopeY;

        scene.touch(*teller);
        // At most 300 steps are spent waiting for the first line to appear after the touch.
        for (int i = 0; i < 60 * 5 && !teller->m_lineVisible; ++i)
            scene.segment.update(kStep);
        ASSERT_TRUE(teller->m_lineVisible) << c.where;
        // The line's place in an atlas, as an upload gives it.
        teller->m_lineImages.front()->m_texRect = {0, 0, static_cast<int16_t>(line.m_width),
            static_cast<int16_t>(line.m_height)};
        XKSpriteBatch& batch = scene.resources->getSpriteBatch();
        // The batch is cleared before drawing, so its list holds only what this draw call adds.
        batch.clear();
        teller->draw();

        // Where a point at a height lands in the picture: -1..1 across and up.
        const auto inPicture = [&](glm::vec2 p, float height) {
            const float below = view.cameraHeight - height;
            return glm::vec2((p.x - view.cameraX) / (below * view.slopeX), (p.y - view.cameraY) / (below * view.slopeY));
        };
        int32_t lineQuads = 0;
        for (const XKSpriteQuad* quad : batch.getDrawList()) {
            const XKTexRect& t = quad->texRect;
            // Quads with any other texture rectangle are particles or other parts of the
            // storyteller and are skipped here.
            if (t.uMin != 0 || t.vMin != 0 || t.uMax != line.m_width || t.vMax != line.m_height)
                continue;
            ++lineQuads;
            // Each of the line quad's four corners must land within -1..1 on both axes, after
            // allowing for the depth at which it is drawn.
            for (const glm::vec2 corner : quad->corners) {
                const glm::vec2 at = inPicture(corner, quad->depth);
                EXPECT_LE(std::max(std::fabs(at.x), std::fabs(at.y)), 1.0f)
                    << c.where << ": a corner of the line at (" << at.x << ", " << at.y << ")";
            }
            // The left edge is the smaller x of corners 0 and 2. The place it belongs is the
            // storyteller's x, less half the image width, plus the image's x offset scaled by
            // 1.05. Only the centred case requires that exact place.
            const float left = std::min(quad->corners[0].x, quad->corners[2].x);
            const float belongs =
                teller->m_position.x - 0.5f * static_cast<float>(line.m_width) + line.m_offsetX * 1.05f;
            if (!c.moves) {
                EXPECT_NEAR(left, belongs, 0.01f) << "where it belongs";
            }
        }
        // The line's own particles, each with its middle inside the picture.
        const int32_t particles = teller->m_lineParticles.getActiveCount();
        for (int32_t i = 0; i < particles; ++i) {
            const AParticle& p = teller->m_lineParticles.getActive(i);
            const glm::vec2 at = inPicture({p.x, p.y}, p.depth);
            EXPECT_LE(std::max(std::fabs(at.x), std::fabs(at.y)), 1.0f)
                << c.where << ": a particle at (" << at.x << ", " << at.y << ")";
        }
        // There must be exactly one line quad and more than 20 particles. The line's shift must be
        // zero exactly when the case expects no move.
        EXPECT_EQ(lineQuads, 1) << c.where;
        EXPECT_GT(particles, 20) << c.where;
        EXPECT_EQ(teller->m_lineShift == glm::vec2(0.0f), !c.moves) << c.where;
        batch.clear();
    }
}

TEST(Rhetor, onlyTheAvatarStartsItOnceAndNothingPassesThrough)
{
    TellerScene scene;
    ARhetor* teller = scene.makeTeller({{"rt", "1"}});
    ARhetor* other = scene.makeTeller({{"rt", "1"}}, kTellerAt + glm::vec2(600.0f, 0.0f));
    ASSERT_NE(teller, nullptr);
    ASSERT_NE(other, nullptr);
    // A mover other than the avatar is blocked, and the check right after it shows that it did not
    // start the reveal either.
    EXPECT_FALSE(teller->canPassMovable(other, kStep)) << "another mover";
    EXPECT_TRUE(teller->isResting());
    // The avatar's touch both starts the reveal and is refused passage, so even the avatar cannot
    // walk through.
    EXPECT_FALSE(teller->canPassMovable(&scene.avatar, kStep)) << "the avatar starts it and still does not pass";
    EXPECT_EQ(teller->getStateName(), "explosion");
    // A 0.3 s step moves the timer away from its start, so a restart by a second touch would show
    // as a changed timer.
    scene.segment.update(0.3f);
    const float timer = teller->m_phaseTimer;
    const int32_t phase = teller->m_revealPhase;
    const size_t messages = scene.avatar.messages.size();
    // Timer, phase and the avatar's message count are all unchanged, so a second touch neither
    // restarts nor repeats the reveal.
    teller->canPassMovable(&scene.avatar, kStep);
    EXPECT_EQ(teller->m_phaseTimer, timer) << "a second touch changes nothing";
    EXPECT_EQ(teller->m_revealPhase, phase);
    EXPECT_EQ(scene.avatar.messages.size(), messages);
}

TEST(Rhetor, messageSixEndsItAtOnceWithoutTheTint)
{
    TellerScene scene;
    ARhetor* teller = scene.makeTeller({{"rt", "1"}});
    ASSERT_NE(teller, nullptr);
    // The end message skips the reveal: the storyteller is dead at once with phase done, its body
    // is hidden and the tint was never switched on.
    scene.send(*teller, kMessageRhetorEnd, nullptr);
    EXPECT_EQ(teller->getStateName(), "dead");
    EXPECT_EQ(teller->m_revealPhase, kRevealDone);
    EXPECT_FALSE(teller->m_bodyVisible);
    EXPECT_FALSE(scene.effects->hueBlendOn);
    // A touch after that sends the avatar nothing, because only the first touch of a resting
    // storyteller does.
    scene.touch(*teller);
    EXPECT_EQ(teller->getStateName(), "dead");
    EXPECT_FALSE(scene.avatar.got(kMessageRhetorToAvatar));
}

// [SECTION] Texts back and lines made off the main thread

TEST(Rhetor, aRestingStorytellerGivesItsTextBackWhenItGoes)
{
    TellerScene scene;
    // Gathers the ids now on the Wolf free list. It is called after each change because taking and
    // returning texts change that list.
    const auto freeIds = [&] {
        std::set<std::string> ids;
        for (const ARhetorText* text : scene.database().getFreeList(kRhetorTypeWolf))
            ids.insert(text->id);
        return ids;
    };
    ARhetor* resting = scene.makeTeller({{"rt", "2"}}); // a large kind: its texts are another group
    ARhetor* told = scene.makeTeller({{"rt", "1"}}, kTellerAt + glm::vec2(700.0f, 0.0f));
    ASSERT_NE(resting, nullptr);
    ASSERT_NE(told, nullptr);
    // Both storytellers are forced to the Wolf kind and given t0 and t1 by id, so both texts are
    // off the free list before the removal.
    told->m_storytellerType = kRhetorTypeWolf;
    told->m_text = scene.database().takeTextById(kRhetorTypeWolf, "t0");
    resting->m_storytellerType = kRhetorTypeWolf;
    resting->m_text = scene.database().takeTextById(kRhetorTypeWolf, "t1");
    EXPECT_EQ(freeIds().count("t0") + freeIds().count("t1"), 0u);
    // The touch marks t0 as told; the other storyteller stays resting with t1.
    told->canPassMovable(&scene.avatar, kStep);
    // Both are removed from the segment, and the following update lets the removal take effect.
    // Only a resting storyteller's text goes back to the free list, because a told text stays out
    // of it.
    scene.segment.removeDynamicObject(resting);
    scene.segment.removeDynamicObject(told);
    scene.segment.update(kStep);
    EXPECT_EQ(freeIds().count("t1"), 1u) << "the resting one's text is free again";
    EXPECT_EQ(freeIds().count("t0"), 0u) << "the told one is not";
}

TEST(Rhetor, linesAreMadeOnAThreadWithoutGlAndWrappedByTheirWidth)
{
    // FreeType is initialised before any typeface is asked for. The six layers are then defined,
    // among them the static one that the line images are packed onto.
    initFreeType();
    XKServiceScope<XKResourceMgr> resources;
    for (const auto& [name, index] : {std::pair{"main_char", 1}, {"static", 2}, {"ground", 3}, {"water", 4},
             {"map", 5}, {"gui", 6}})
        resources->defineLayer(name, index);
    XKTypeface* face = resources->getTypeface(kRhetorTypeface, kRhetorTypefaceSize);
    ASSERT_NE(face, nullptr);
    // A word a little wider than 800 pixels, too wide for the narrow wrap.
    std::string word = "m";
    while (face->measureText(word).width < 810.0f)
        word += "m";
    ASSERT_LT(face->measureText(word).width, 890.0f);
    // The height of one row of text, which bounds the height of the one-row short line.
    const float single = face->measureText("Short").height;
    // The measuring face is released here; init asks for the typeface again for itself.
    resources->releaseTypeface(face);

    ARhetorText text;
    text.id = "x";
    text.type = kRhetorTypeWolf;
    // The last line is two such words, each under 890 pixels, so it measures over 1600. A wrap
    // width of 900 then lets each word keep a row of its own, which the two width checks confirm.
    text.lines = {"Short", word + " ab", word + " " + word};
    // This storyteller is made directly rather than by the registry, so init is the only thing
    // that builds its lines.
    ARhetor teller;
    teller.m_text = &text;
    // The loader thread builds storytellers; it has no GL context at all.
    std::thread loader([&] { teller.init(); });
    loader.join();
    ASSERT_EQ(teller.m_lineImages.size(), 3u);
    const std::vector<XKImage*>& packed = resources->getLayer(kLayerStatic)->getPackList();
    // Each line image must appear exactly once on the static layer's pack list.
    for (const XKImage* image : teller.m_lineImages)
        EXPECT_EQ(std::count(packed.begin(), packed.end(), image), 1) << "on the static layer once";
    const XKImage& shortLine = *teller.m_lineImages[0];
    const XKImage& middle = *teller.m_lineImages[1];
    const XKImage& wide = *teller.m_lineImages[2];
    // The short line must be under two rows plus 8 pixels of slack, that is one row.
    EXPECT_LT(static_cast<float>(shortLine.m_height), 2.0f * single + 8.0f);
    EXPECT_LE(middle.m_width, 800) << "between 900 and 1600 the lines wrap at 800";
    EXPECT_GT(middle.m_height, shortLine.m_height);
    EXPECT_GT(wide.m_width, 800) << "from 1600 they wrap at 900, so the word keeps its line";
    EXPECT_LE(wide.m_width, 900);
    teller.m_text = nullptr;
    // A second storyteller in an inner scope adds its three images to the pack list, and
    // destroying it must take exactly those three off again.
    const size_t before = packed.size();
    {
        ARhetor gone;
        gone.m_text = &text;
        gone.init();
        EXPECT_EQ(resources->getLayer(kLayerStatic)->getPackList().size(), before + 3);
    }
    EXPECT_EQ(resources->getLayer(kLayerStatic)->getPackList().size(), before) << "its lines leave the layer with it";
}

// [SECTION] Records

TEST(Rhetor, recordsComeBackByTheirState)
{
    // A record written by a resting storyteller, its state code and text index
    // patched to the case; the slot holds the told texts of the case.
    struct Case {
        const char* name;
        uint32_t state;
        // Id whose string-table index is patched into the record; null writes index 0.
        const char* id; // the record's text, or null
        bool told;      // the slot has told it
        const char* expectedState;
        // "same" expects t3 back, "other" a text other than t3, "none" no text, and "any" only
        // some text.
        const char* expectedText; // "same", "other", "none", "any"
    };
    // "zz" names no text in the database, so the record points at nothing the database can hand
    // back, and any free text will do.
    const Case kCases[] = {
        {"resting", kRhetorStateResting, nullptr, false, "rest", "any"},
        {"mid-speech, its text not told", kRhetorStateSpeaking, "t3", false, "rest", "same"},
        {"mid-speech, its text told meanwhile", kRhetorStateSpeaking, "t3", true, "rest", "other"},
        {"mid-speech, a text that no longer exists", kRhetorStateSpeaking, "zz", false, "rest", "any"},
        {"finished", kRhetorStateFinished, nullptr, false, "dead", "none"},
    };
    for (const Case& c : kCases) {
        TellerScene scene;
        // With "rs" 2 and "solv" 1 the restored storyteller must come back with reward mode 2 and
        // solving its scene, whatever its state.
        ARhetor* teller = scene.makeTeller({{"rt", "1"}, {"rs", "2"}, {"solv", "1"}});
        ASSERT_NE(teller, nullptr);
        teller->m_storytellerType = kRhetorTypeWolf;
        // The hidden flag is set before writing, so the finished case can check that it comes back
        // with the record.
        if (c.state == kRhetorStateFinished)
            teller->m_flags |= kObjectFlagHidden;
        ASceneStringTable strings;
        std::vector<uint8_t> record = recordOf(*teller, strings);
        // The record is always written by a resting storyteller. The state code at 68 and the text
        // index at 72 are then overwritten to build each case.
        ASSERT_EQ(stateCodeOf(record), kRhetorStateResting);
        std::memcpy(record.data() + 68, &c.state, sizeof(c.state));
        const uint32_t index = c.id != nullptr ? strings.getIndex(c.id) : 0u;
        std::memcpy(record.data() + 72, &index, sizeof(index));
        // A told case marks t3 in the slot, and the refresh that follows lets the database see the
        // slot's told texts before the record is read.
        if (c.told)
            scene.slot->markTextSolved(c.id);
        scene.database().refreshSolvedTexts();

        ARhetor restored;
        // The restored storyteller lives on the stack but is bound to the scene's segment while it
        // is read. It is unbound again at the end of the case.
        restored.setSegment(&scene.segment);
        ASSERT_TRUE(restored.deserialize(record, strings)) << c.name;
        EXPECT_EQ(restored.getStateName(), c.expectedState) << c.name;
        EXPECT_EQ(restored.m_storytellerType, kRhetorTypeWolf);
        EXPECT_EQ(restored.m_visualSeed, teller->m_visualSeed);
        EXPECT_EQ(restored.m_rewardMode, 2);
        EXPECT_TRUE(restored.m_solvesScene);
        EXPECT_EQ(restored.m_heading, teller->m_heading);
        const std::string expected = c.expectedText;
        // A finished record gives no text, a placed reward, a hidden body and the hidden flag.
        if (expected == "none") {
            EXPECT_EQ(restored.m_text, nullptr) << c.name;
            EXPECT_TRUE(restored.m_rewardPlaced);
            EXPECT_FALSE(restored.m_bodyVisible);
            EXPECT_NE(restored.m_flags & kObjectFlagHidden, 0u) << "the hidden flag comes with the record";
        } else {
            ASSERT_NE(restored.m_text, nullptr) << c.name;
            if (expected == "same") {
                EXPECT_EQ(restored.m_text->id, "t3") << c.name;
            } else if (expected == "other") {
                EXPECT_NE(restored.m_text->id, "t3") << c.name;
            }
            // Whatever text it came back with must be off the free list, so no other storyteller
            // can take the same text.
            for (const ARhetorText* free : scene.database().getFreeList(kRhetorTypeWolf))
                EXPECT_NE(free, restored.m_text) << c.name << ": its text is taken";
        }
        // What it writes back is what it was read from, but for a text it dropped.
        std::vector<uint8_t> again = recordOf(restored, strings);
        // Written again, every speaking case comes back as resting; only the finished case keeps
        // its finished code.
        EXPECT_EQ(stateCodeOf(again), c.state == kRhetorStateFinished ? kRhetorStateFinished : kRhetorStateResting);
        restored.setSegment(nullptr);
    }
}

TEST(Rhetor, aStorytellerCaughtMidSpeechWritesItsTextAndThenItsEnd)
{
    TellerScene scene;
    ARhetor* teller = scene.makeTeller({{"rt", "1"}, {"rs", "2"}});
    ASSERT_NE(teller, nullptr);
    teller->m_storytellerType = kRhetorTypeWolf;
    teller->m_text = scene.database().takeTextById(kRhetorTypeWolf, "t5");
    teller->init();
    // The touch turns it to speaking, and the record written now carries state speaking with t5's
    // index at offset 72.
    teller->canPassMovable(&scene.avatar, kStep);
    ASceneStringTable strings;
    const std::vector<uint8_t> speaking = recordOf(*teller, strings);
    EXPECT_EQ(stateCodeOf(speaking), kRhetorStateSpeaking);
    uint32_t index = 0;
    std::memcpy(&index, speaking.data() + 72, sizeof(index));
    ASSERT_NE(strings.getString(index), nullptr);
    EXPECT_EQ(*strings.getString(index), "t5");

    // Read back: its text was told at the touch, so it rests with another one.
    ARhetor restored;
    restored.setSegment(&scene.segment);
    ASSERT_TRUE(restored.deserialize(speaking, strings));
    EXPECT_TRUE(restored.isResting());
    ASSERT_NE(restored.m_text, nullptr);
    EXPECT_NE(restored.m_text->id, "t5");
    restored.setSegment(nullptr);

    // The original storyteller is then run for at most 3600 steps until its reward is placed;
    // after that its record reads finished.
    for (int i = 0; i < 60 * 60 && !teller->m_rewardPlaced; ++i)
        scene.segment.update(kStep);
    ASSERT_TRUE(teller->m_rewardPlaced);
    EXPECT_EQ(stateCodeOf(recordOf(*teller, strings)), kRhetorStateFinished);
}

TEST(Rhetor, damagedRecordsAreRefused)
{
    TellerScene scene;
    ARhetor* teller = scene.makeTeller({{"rt", "1"}});
    ASSERT_NE(teller, nullptr);
    ASceneStringTable strings;
    const std::vector<uint8_t> good = recordOf(*teller, strings);
    struct Case {
        const char* name;
        size_t offset;
        uint32_t value;
    };
    // NaN's bit pattern is copied into an integer, so it can be written into the record's bytes
    // like any other value.
    const float nan = std::nanf("");
    uint32_t nanBits = 0;
    std::memcpy(&nanBits, &nan, sizeof(nanBits));
    // A state code of 3 lies beyond the highest code that is read back, which is 2. The facing at
    // byte offset 52 is set to NaN.
    const Case kCases[] = {
        {"a state code beyond 2", 68, 3},
        {"a facing that is no number", 52, nanBits},
    };
    for (const Case& c : kCases) {
        std::vector<uint8_t> record = good;
        std::memcpy(record.data() + c.offset, &c.value, sizeof(c.value));
        ARhetor restored;
        EXPECT_FALSE(restored.deserialize(record, strings)) << c.name;
    }
    ARhetor shortRead;
    // Sixty bytes end before the state code at offset 68, so the read must fail rather than read
    // past the data.
    EXPECT_FALSE(shortRead.deserialize(std::span<const uint8_t>(good.data(), 60), strings));
}

// [SECTION] The music's view

TEST(Rhetor, theMusicFindsRestingStorytellersWithTheirKind)
{
    TellerScene scene;
    ARhetor* teller = scene.makeTeller({{"rt", "2"}});
    ASSERT_NE(teller, nullptr);
    const ASegmentMusicSurroundings surroundings(scene.segment);
    int32_t code = 0;
    // Found at 400 units inside a 1000-unit radius, the code given back is the storyteller's kind.
    // At 1500 units it is not found.
    EXPECT_TRUE(surroundings.findRestingStoryteller(kTellerAt + glm::vec2(400.0f, 0.0f), 1000.0f, code));
    EXPECT_EQ(code, teller->m_storytellerType);
    EXPECT_FALSE(surroundings.findRestingStoryteller(kTellerAt + glm::vec2(1500.0f, 0.0f), 1000.0f, code));
    // Once touched it is speaking rather than resting, and the search skips it even from its own
    // position.
    teller->canPassMovable(&scene.avatar, kStep);
    EXPECT_FALSE(surroundings.findRestingStoryteller(kTellerAt, 1000.0f, code)) << "a speaking storyteller";
}

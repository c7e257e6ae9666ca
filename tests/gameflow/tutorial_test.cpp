// The tutorial's state machine for each hint and input device: waiting for the moment,
// fading in, pulsing until done, fading out, skipping what the player already knows,
// leaving the hinted object, and what is drawn.
#include "gameflow/tutorial.h"

#include "objects/game_object.h"
#include "objects/quad_tree_item.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One 60 Hz frame; run turns seconds into a rounded count of these, so 14.9 s is 894 frames and
// kFrame is one.
constexpr float kFrame = 1.0f / 60.0f;

// Each query answers from a public field the test sets. getRecord gives null when hasAvatar is
// off; projectToClip divides x and y by 1000 with w = 1, so x = 300 lands at clip x 0.3.
class FakeTutorialWorld final : public ATutorialWorld {
public:
    ATutorialRecord* getRecord() override { return hasAvatar ? &record : nullptr; }
    bool isAvatarInSegment() const override { return inSegment; }
    glm::vec3 getAvatarPosition() const override { return avatar; }
    AGameObject* findFocusObject() override { return focus; }
    bool hasRoomToRun() const override { return roomToRun; }
    uint32_t getSegmentFlags() const override { return segmentFlags; }
    bool usesController() const override { return controller; }
    bool isWorldMapShown() const override { return mapShown; }
    glm::vec4 projectToClip(const glm::vec3& p) const override { return {p.x / 1000.0f, p.y / 1000.0f, 0.0f, 1.0f}; }

    ATutorialRecord record;
    bool hasAvatar = true;
    bool inSegment = true;
    glm::vec3 avatar{0.0f};
    AGameObject* focus = nullptr;
    bool roomToRun = true;
    uint32_t segmentFlags = 0;
    bool controller = false;
    bool mapShown = false;
};

struct TutorialFixture {
    TutorialFixture()
    {
        deer.retain(); // the segment's hold
        tutorial.setWorld(&world);
        tutorial.setup();
        tutorial.start();
    }
    // The body runs before any member is destroyed, so reset still sees world and deer.
    ~TutorialFixture() { tutorial.reset(); }
    // Advances the avatar's timers as the avatar does while the tutorial is active.
    void run(float seconds, bool running = false)
    {
        const int frames = static_cast<int>(std::lround(seconds * 60.0f));
        for (int i = 0; i < frames; ++i) {
            // Timers move only while the record is active. Running time builds only on running
            // frames; any other frame zeroes it unless it already reached kTutorialRunDone, so a
            // finished run stays finished while shorter bursts do not add up.
            if (world.record.m_active) {
                world.record.m_sinceStart += kFrame;
                world.record.m_sinceReset += kFrame;
                if (running)
                    world.record.m_running += kFrame;
                else if (world.record.m_running < kTutorialRunDone)
                    world.record.m_running = 0.0f;
            }
            tutorial.update(kFrame);
        }
    }

    FakeTutorialWorld world;
    AGameObject deer;
    ATutorial tutorial;
};

TEST(Tutorial, interactHintRunsThroughItsStates)
{
    TutorialFixture f;
    EXPECT_EQ(f.tutorial.getState(), kTutorialWaiting);
    EXPECT_EQ(f.tutorial.getHint(), kHintInteract);
    EXPECT_TRUE(f.world.record.m_active);
    f.world.focus = &f.deer;
    f.run(14.9f);
    EXPECT_EQ(f.tutorial.getState(), kTutorialWaiting); // not before 15 s
    int frames = 0;
    while (f.tutorial.getState() == kTutorialWaiting && frames < 30) {
        f.run(kFrame);
        ++frames;
    }
    EXPECT_LE(frames, 20); // the focus search runs every 0.2 s
    EXPECT_EQ(f.tutorial.getState(), kTutorialFadeInBase);
    EXPECT_EQ(f.tutorial.getTarget(), &f.deer);
    // The tutorial adds its own retain on the target to the segment's one; the count is back to
    // one once the hint has ended.
    EXPECT_EQ(f.deer.getRetainCount(), 2);
    struct Check {
        float after;
        int32_t state;
    };
    // Base 0.35 s, pause 0.1 s, hint 0.2 s, then pulsing up 0.25 s and down 0.75 s.
    const Check checks[] = {{0.3f, kTutorialFadeInBase}, {0.1f, kTutorialPause},      {0.1f, kTutorialFadeInHint},
                            {0.2f, kTutorialPulseUp},    {0.25f, kTutorialPulseDown}, {0.75f, kTutorialPulseUp}};
    // The checks fall a frame into each state (the state changes on the frame that
    // reaches its time).
    for (const Check& c : checks) {
        f.run(c.after);
        EXPECT_EQ(f.tutorial.getState(), c.state) << c.after;
    }
    // Completing the action is seen on the next update; then a 0.35 s hold, the fade out, and the
    // run hint waiting with no target.
    f.world.record.m_actionDone = true;
    f.run(kFrame);
    EXPECT_EQ(f.tutorial.getState(), kTutorialDoneHold);
    f.run(0.35f);
    EXPECT_EQ(f.tutorial.getState(), kTutorialFadeOut);
    f.run(0.6f);
    EXPECT_EQ(f.tutorial.getState(), kTutorialWaiting);
    EXPECT_EQ(f.tutorial.getHint(), kHintRun);
    EXPECT_EQ(f.tutorial.getTarget(), nullptr);
    EXPECT_EQ(f.deer.getRetainCount(), 1);
}

TEST(Tutorial, skippedHintsAndTheOrder)
{
    struct Case {
        const char* name;
        int32_t startHint;
        int32_t actions;
        float knownRunning;
        bool mapOpened;
        int32_t hintAfter;
        int32_t stateAfter;
    };
    const Case cases[] = {
        {"interacted before", kHintInteract, 1, 0.0f, false, kHintRun, kTutorialWaiting},
        {"ran before", kHintRun, 0, 2.5f, false, kHintMap, kTutorialWaiting},
        {"both known", kHintInteract, 1, 2.5f, false, kHintMap, kTutorialWaiting},
        {"map opened", kHintMap, 0, 0.0f, true, kHintMap, kTutorialOff},
        {"nothing known", kHintRun, 0, 0.0f, false, kHintRun, kTutorialWaiting},
    };
    for (const Case& c : cases) {
        TutorialFixture f;
        f.tutorial.start(c.startHint);
        f.world.record.m_actionCount = c.actions;
        f.world.record.m_running = c.knownRunning;
        f.world.record.m_mapOpened = c.mapOpened;
        // update alone, without run's timers, so whatever changes in these 30 frames comes from
        // the skip checks, not from a hint's moment arriving.
        for (int i = 0; i < 30; ++i)
            f.tutorial.update(kFrame);
        EXPECT_EQ(f.tutorial.getHint(), c.hintAfter) << c.name;
        EXPECT_EQ(f.tutorial.getState(), c.stateAfter) << c.name;
        if (c.mapOpened) {
            EXPECT_FALSE(f.world.record.m_active) << c.name;
            EXPECT_FALSE(f.tutorial.isRunning());
        }
    }
}

TEST(Tutorial, resumedHintsStartTheirClock)
{
    struct Case {
        int32_t saved;
        int32_t hint;
        float sinceStart;
    };
    // Saved values outside 0..2 clamp to the ends: -3 resumes like 0 and 7 like 2. Each hint sets
    // the start clock to its own offset: 15 s for run, 0 for interact, 45 for map.
    for (const Case& c : {Case{0, kHintRun, 15.0f}, Case{1, kHintInteract, 0.0f}, Case{2, kHintMap, 45.0f},
                          Case{7, kHintMap, 45.0f}, Case{-3, kHintRun, 15.0f}}) {
        TutorialFixture f;
        f.tutorial.start(c.saved);
        EXPECT_EQ(f.tutorial.getHint(), c.hint) << c.saved;
        EXPECT_FLOAT_EQ(f.world.record.m_sinceStart, c.sinceStart) << c.saved;
        EXPECT_EQ(f.tutorial.getState(), kTutorialWaiting);
    }
}

TEST(Tutorial, runHintNeedsItsMomentAndTwoSecondsCompleteIt)
{
    TutorialFixture f;
    f.tutorial.start(kHintRun);
    f.world.record.m_sinceStart = 46.0f;
    f.world.record.m_sinceReset = 2.0f;
    f.run(24.0f);
    EXPECT_EQ(f.tutorial.getState(), kTutorialWaiting); // 25 s of waiting first
    // run advanced m_sinceReset along with m_sinceStart, so it is set back to a recently placed
    // avatar before each check.
    f.world.record.m_sinceReset = 2.0f;
    f.world.roomToRun = false;
    f.run(1.5f);
    EXPECT_EQ(f.tutorial.getState(), kTutorialWaiting);
    f.world.roomToRun = true;
    f.world.record.m_sinceReset = 6.0f; // too long since the avatar was placed
    f.run(0.5f);
    EXPECT_EQ(f.tutorial.getState(), kTutorialWaiting);
    f.world.record.m_sinceReset = 2.0f;
    f.run(1.0f);
    EXPECT_GE(f.tutorial.getState(), kTutorialFadeInHint);
    EXPECT_LE(f.tutorial.getState(), kTutorialPulseDown);
    f.run(1.0f);
    // Running one second keeps the pictures up without completing the hint.
    f.run(1.0f, true);
    EXPECT_TRUE(f.tutorial.getState() == kTutorialPulseUp || f.tutorial.getState() == kTutorialPulseDown);
    EXPECT_GE(f.tutorial.m_pulseAlpha, 0.97f);
    EXPECT_FLOAT_EQ(f.tutorial.m_hintAlpha, 1.0f);
    f.run(0.8f, true);
    EXPECT_GE(f.tutorial.getState(), kTutorialDoneHold);
    f.run(1.0f);
    EXPECT_EQ(f.tutorial.getHint(), kHintMap);
    EXPECT_EQ(f.tutorial.getState(), kTutorialWaiting);
}

TEST(Tutorial, mapHintAvoidsBlockedScenesAndRetries)
{
    TutorialFixture f;
    f.tutorial.start(kHintMap);
    f.world.record.m_sinceStart = 71.0f;
    f.world.record.m_sinceReset = 2.0f;
    f.world.segmentFlags = 0x8; // a secret room
    f.run(24.0f);
    // As in the run test, a fresh placement time before each check, so only the segment flags
    // decide whether the hint may show.
    f.world.record.m_sinceReset = 2.0f;
    f.run(1.1f);
    EXPECT_EQ(f.tutorial.getState(), kTutorialWaiting);
    EXPECT_LT(f.tutorial.m_stepTime, 16.0f); // pushed back to 15 s
    f.world.segmentFlags = 0x4;              // a flag that does not forbid it
    f.run(9.0f);
    f.world.record.m_sinceReset = 2.0f;
    f.run(1.1f);
    EXPECT_NE(f.tutorial.getState(), kTutorialWaiting);
    f.run(1.0f);
    f.world.record.m_mapOpened = true;
    f.run(1.0f);
    EXPECT_EQ(f.tutorial.getState(), kTutorialOff); // the last hint ends the tutorial
}

TEST(Tutorial, leavingTheObjectFadesQuickly)
{
    TutorialFixture f;
    f.world.focus = &f.deer;
    f.run(15.5f);
    f.run(1.0f);
    ASSERT_GE(f.tutorial.getState(), kTutorialPulseUp);
    // The deer moves and is no longer the focus, but the tutorial keeps its pointer until the away
    // time runs out; the last position it saw stays in m_targetPos.
    f.deer.m_position = glm::vec3(300.0f, 0.0f, 0.0f); // walked away
    f.world.focus = nullptr;
    int frames = 0;
    while (f.tutorial.getState() != kTutorialQuickFade && frames < 300) {
        f.tutorial.update(kFrame);
        ++frames;
    }
    // The away time grows by one frame's step per 0.1-s check: 19 checks.
    EXPECT_GT(frames, 100);
    EXPECT_EQ(f.tutorial.getState(), kTutorialQuickFade);
    EXPECT_EQ(f.tutorial.getTarget(), nullptr);
    EXPECT_FLOAT_EQ(f.tutorial.m_targetPos.x, 300.0f);
    // The quick fade lasts at most ten frames before the same interact hint waits again.
    for (int i = 0; i < 10; ++i)
        f.tutorial.update(kFrame);
    EXPECT_EQ(f.tutorial.getState(), kTutorialWaiting);
    EXPECT_EQ(f.tutorial.getHint(), kHintInteract);

    // A removed object counts as left at once; an arrival with a target waits again.
    TutorialFixture g;
    g.world.focus = &g.deer;
    g.run(15.5f);
    ASSERT_EQ(g.tutorial.getTarget(), &g.deer);
    // dropTarget goes back to waiting at once, without a fade; half a second later the focus
    // search finds the deer again.
    g.tutorial.dropTarget();
    EXPECT_EQ(g.tutorial.getState(), kTutorialWaiting);
    EXPECT_EQ(g.tutorial.getTarget(), nullptr);
    g.run(0.5f);
    ASSERT_EQ(g.tutorial.getTarget(), &g.deer);
    // Flagged removed and out of focus: within 2.5 s the tutorial no longer points at it.
    g.deer.m_flags |= kObjectFlagRemoved;
    g.world.focus = nullptr;
    g.run(2.5f);
    EXPECT_NE(g.tutorial.getTarget(), &g.deer);
}

TEST(Tutorial, withoutAWorldNothingMoves)
{
    // Never given a world: setup and start still run, and the state stays as start left it.
    ATutorial tutorial;
    tutorial.setup();
    tutorial.start();
    for (int i = 0; i < 100; ++i)
        tutorial.update(kFrame);
    EXPECT_EQ(tutorial.getState(), kTutorialWaiting);
    tutorial.draw(); // nothing to draw with
}

} // namespace

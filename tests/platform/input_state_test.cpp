// Input record: what each key and controller button changes (and nothing else),
// the stick dead zone, latches that survive releases, and the digital axes order.
#include "platform/input_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using BoolField = bool XKInputState::*;

// Pairs a printable name with a pointer to a bool member, so describe can walk the flags
// generically.
struct NamedBool {
    const char* name;
    BoolField field;
};

// describe checks only the flags listed here, so a bool member left out of this table is ignored
// by every whole-record comparison below.
const NamedBool kBoolFields[] = {
    {"left", &XKInputState::m_left},
    {"right", &XKInputState::m_right},
    {"up", &XKInputState::m_up},
    {"down", &XKInputState::m_down},
    {"runHeld", &XKInputState::m_runHeld},
    {"actionPressed", &XKInputState::m_actionPressed},
    {"confirmPressed", &XKInputState::m_confirmPressed},
    {"backPressed", &XKInputState::m_backPressed},
    {"mapPressed", &XKInputState::m_mapPressed},
    {"menuPressed", &XKInputState::m_menuPressed},
    {"padUp", &XKInputState::m_padUp},
    {"padDown", &XKInputState::m_padDown},
    {"padLeft", &XKInputState::m_padLeft},
    {"padRight", &XKInputState::m_padRight},
    {"stickMoved", &XKInputState::m_stickMoved},
    {"menuFromKeyboard", &XKInputState::m_menuFromKeyboard},
    {"systemKeyHeld", &XKInputState::m_systemKeyHeld},
};

// Names of the flags that are set, plus the axes, for whole-record comparisons.
std::string describe(const XKInputState& input)
{
    // std::to_string prints floats with six decimals, so axes compare only to that precision; 0.5f
    // prints as "0.500000".
    std::string text = "axes(" + std::to_string(input.m_axisX) + "," + std::to_string(input.m_axisY) + ")";
    for (const NamedBool& flag : kBoolFields) {
        // Flags are printed in table order, so two records with the same flags give the same text
        // whatever order they were set in.
        if (input.*(flag.field))
            text += std::string(" ") + flag.name;
    }
    return text;
}

// Returns a default record with only the listed flags set to true and the axes left at their
// defaults; withFlags({}) is just a default record.
XKInputState withFlags(std::initializer_list<BoolField> fields)
{
    XKInputState input;
    for (BoolField field : fields)
        input.*field = true;
    return input;
}

} // namespace

// Each key is pressed on a fresh record and the whole record is compared, so an extra flag fails
// the case as surely as a missing one. SDLK_RGUI, SDLK_x and SDLK_u must change nothing, while
// SDLK_LGUI sets only m_systemKeyHeld.
TEST(InputState, keyPressSetsExactlyItsFields)
{
    struct Case {
        SDL_Keycode key;
        std::vector<BoolField> set;
    };
    const Case cases[] = {
        {SDLK_TAB, {&XKInputState::m_mapPressed}},
        {SDLK_RETURN, {&XKInputState::m_actionPressed, &XKInputState::m_confirmPressed}},
        {SDLK_SPACE, {&XKInputState::m_actionPressed, &XKInputState::m_confirmPressed}},
        {SDLK_RETURN2, {&XKInputState::m_actionPressed, &XKInputState::m_confirmPressed}},
        {SDLK_ESCAPE, {&XKInputState::m_menuPressed, &XKInputState::m_menuFromKeyboard}},
        {SDLK_a, {&XKInputState::m_left}},
        {SDLK_LEFT, {&XKInputState::m_left}},
        {SDLK_d, {&XKInputState::m_right}},
        {SDLK_RIGHT, {&XKInputState::m_right}},
        {SDLK_w, {&XKInputState::m_up}},
        {SDLK_UP, {&XKInputState::m_up}},
        {SDLK_s, {&XKInputState::m_down}},
        {SDLK_DOWN, {&XKInputState::m_down}},
        {SDLK_LSHIFT, {&XKInputState::m_runHeld, &XKInputState::m_backPressed}},
        {SDLK_RSHIFT, {&XKInputState::m_runHeld, &XKInputState::m_backPressed}},
        {SDLK_LGUI, {&XKInputState::m_systemKeyHeld}},
        {SDLK_RGUI, {}},
        {SDLK_x, {}},
        {SDLK_u, {}},
    };
    for (const Case& c : cases) {
        XKInputState input;
        input.onKey(c.key, true);
        XKInputState expected;
        for (BoolField field : c.set)
            expected.*field = true;
        // SDL_GetKeyName puts a readable key name into the failure message.
        EXPECT_EQ(describe(input), describe(expected)) << SDL_GetKeyName(c.key);
    }
}

// A release clears only held flags: left, down, run and the system key. Pressed latches such as
// action, confirm, map, menu and back stay set. Releasing A clears left but keeps a right that is
// held at the same time.
TEST(InputState, keyReleaseClearsHeldFlagsButNeverLatches)
{
    struct Case {
        SDL_Keycode key;
        XKInputState before;
        XKInputState after;
    };
    const Case cases[] = {
        // Latches stay for their consumer.
        {SDLK_RETURN, withFlags({&XKInputState::m_actionPressed, &XKInputState::m_confirmPressed}),
            withFlags({&XKInputState::m_actionPressed, &XKInputState::m_confirmPressed})},
        {SDLK_TAB, withFlags({&XKInputState::m_mapPressed}), withFlags({&XKInputState::m_mapPressed})},
        {SDLK_ESCAPE, withFlags({&XKInputState::m_menuPressed, &XKInputState::m_menuFromKeyboard}),
            withFlags({&XKInputState::m_menuPressed, &XKInputState::m_menuFromKeyboard})},
        // Shift release ends running but keeps the back latch.
        {SDLK_LSHIFT, withFlags({&XKInputState::m_runHeld, &XKInputState::m_backPressed}),
            withFlags({&XKInputState::m_backPressed})},
        {SDLK_LGUI, withFlags({&XKInputState::m_systemKeyHeld}), withFlags({})},
        {SDLK_a, withFlags({&XKInputState::m_left, &XKInputState::m_right}), withFlags({&XKInputState::m_right})},
        {SDLK_DOWN, withFlags({&XKInputState::m_down}), withFlags({})},
    };
    for (const Case& c : cases) {
        // The case's record is copied so that the table stays unchanged.
        XKInputState input = c.before;
        input.onKey(c.key, false);
        EXPECT_EQ(describe(input), describe(c.after)) << SDL_GetKeyName(c.key);
    }
}

// A press or release of a direction key zeroes both axes and m_stickMoved; until something sets
// them again the axes read zero. Tab, which is not a direction key, leaves an axis at 0.7.
TEST(InputState, directionKeyClearsAxesAndStickUntilTheLoopRebuildsThem)
{
    for (bool down : {true, false}) {
        XKInputState input;
        input.m_axisX = 0.7f;
        input.m_axisY = -0.4f;
        input.m_stickMoved = true;
        input.onKey(SDLK_w, down);
        EXPECT_EQ(input.m_axisX, 0.0f);
        EXPECT_EQ(input.m_axisY, 0.0f);
        EXPECT_FALSE(input.m_stickMoved);
    }
    XKInputState input;
    input.m_axisX = 0.7f;
    input.onKey(SDLK_TAB, true); // not a direction key: the axes stay
    EXPECT_EQ(input.m_axisX, 0.7f);
}

// Each button is pressed on a fresh record. X, GUIDE and LEFTSTICK change nothing; BACK and START
// both set the menu latch; both shoulders set running.
TEST(InputState, controllerButtonDownSetsExactlyItsFields)
{
    struct Case {
        int button;
        std::vector<BoolField> set;
    };
    const Case cases[] = {
        {SDL_CONTROLLER_BUTTON_A, {&XKInputState::m_runHeld, &XKInputState::m_confirmPressed}},
        {SDL_CONTROLLER_BUTTON_B, {&XKInputState::m_actionPressed, &XKInputState::m_backPressed}},
        {SDL_CONTROLLER_BUTTON_X, {}},
        {SDL_CONTROLLER_BUTTON_Y, {&XKInputState::m_mapPressed}},
        {SDL_CONTROLLER_BUTTON_BACK, {&XKInputState::m_menuPressed}},
        {SDL_CONTROLLER_BUTTON_GUIDE, {}},
        {SDL_CONTROLLER_BUTTON_START, {&XKInputState::m_menuPressed}},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, {}},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, {&XKInputState::m_runHeld}},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, {&XKInputState::m_runHeld}},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, {&XKInputState::m_padUp}},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, {&XKInputState::m_padDown}},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, {&XKInputState::m_padLeft}},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, {&XKInputState::m_padRight}},
    };
    for (const Case& c : cases) {
        XKInputState input;
        input.onControllerButtonDown(c.button);
        XKInputState expected;
        for (BoolField field : c.set)
            expected.*field = true;
        // The button is an int, so its number rather than a name goes into the message.
        EXPECT_EQ(describe(input), describe(expected)) << c.button;
    }
}

// START after Escape clears m_menuFromKeyboard while m_menuPressed stays set, so the flag follows
// the latest menu press.
TEST(InputState, menuButtonMarksTheMenuAsComingFromTheController)
{
    XKInputState input;
    input.onKey(SDLK_ESCAPE, true);
    EXPECT_TRUE(input.m_menuFromKeyboard);
    input.onControllerButtonDown(SDL_CONTROLLER_BUTTON_START);
    EXPECT_FALSE(input.m_menuFromKeyboard);
    EXPECT_TRUE(input.m_menuPressed);
}

// Only the four d-pad buttons zero the axes on release. Releasing A or a shoulder ends running,
// and the confirm, action, back and map latches survive their releases.
TEST(InputState, controllerButtonUpClearsHeldStateOnly)
{
    struct Case {
        int button;
        XKInputState before;
        XKInputState after;
        bool axesCleared;
    };
    const Case cases[] = {
        {SDL_CONTROLLER_BUTTON_A, withFlags({&XKInputState::m_runHeld, &XKInputState::m_confirmPressed}),
            withFlags({&XKInputState::m_confirmPressed}), false},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, withFlags({&XKInputState::m_runHeld}), withFlags({}), false},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, withFlags({&XKInputState::m_runHeld}), withFlags({}), false},
        {SDL_CONTROLLER_BUTTON_B, withFlags({&XKInputState::m_actionPressed, &XKInputState::m_backPressed}),
            withFlags({&XKInputState::m_actionPressed, &XKInputState::m_backPressed}), false},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, withFlags({&XKInputState::m_padUp, &XKInputState::m_stickMoved}),
            withFlags({}), true},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, withFlags({&XKInputState::m_padDown, &XKInputState::m_padUp}),
            withFlags({&XKInputState::m_padUp}), true},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, withFlags({&XKInputState::m_padLeft}), withFlags({}), true},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, withFlags({&XKInputState::m_padRight}), withFlags({}), true},
        {SDL_CONTROLLER_BUTTON_Y, withFlags({&XKInputState::m_mapPressed}), withFlags({&XKInputState::m_mapPressed}),
            false},
    };
    for (const Case& c : cases) {
        XKInputState input = c.before;
        // The axes start at 0.5 so that a clear shows up in describe as 0.000000.
        input.m_axisX = 0.5f;
        input.m_axisY = 0.5f;
        input.onControllerButtonUp(c.button);
        XKInputState expected = c.after;
        expected.m_axisX = c.axesCleared ? 0.0f : 0.5f;
        expected.m_axisY = c.axesCleared ? 0.0f : 0.5f;
        EXPECT_EQ(describe(input), describe(expected)) << c.button;
    }
}

// Raw values are scaled by kStickScale, and the expectations fit one over 32767: 9000 gives
// 0.2746, under 0.3, so it becomes zero, and 10000 gives 0.3052, which is kept. The dead zone
// tests the pair's length, so (25000, 8000) gives sqrt(0.763² + 0.244²) ≈ 0.80, which is kept even
// though y alone is under 0.3, while (6000, 6000) gives 0.259 and is dropped.
TEST(InputState, stickAxesApplyTheDeadZoneToTheirLength)
{
    struct Case {
        int rawX;
        int rawY;
        float axisX;
        float axisY;
        bool stickMoved;
    };
    const Case cases[] = {
        {9000, 0, 0.0f, 0.0f, false},          // 0.2746 < 0.3
        {10000, 0, 0.30519f, 0.0f, true},      // 0.3052
        {-10000, 0, -0.30519f, 0.0f, true},
        {0, 10000, 0.0f, -0.30519f, true},     // y is inverted: stick down is negative
        {0, -32767, 0.0f, 1.0f, true},
        {25000, 8000, 0.76296f, -0.24414f, true}, // y alone is small, but the pair is outside
        {6000, 6000, 0.0f, 0.0f, false},         // length 0.259
    };
    for (const Case& c : cases) {
        XKInputState input;
        // X is set before Y, in the order separate controller events would deliver them.
        input.setAxis(SDL_CONTROLLER_AXIS_LEFTX, c.rawX * kStickScale);
        input.setAxis(SDL_CONTROLLER_AXIS_LEFTY, c.rawY * kStickScale);
        EXPECT_NEAR(input.m_axisX, c.axisX, 1e-4) << c.rawX << "," << c.rawY;
        EXPECT_NEAR(input.m_axisY, c.axisY, 1e-4) << c.rawX << "," << c.rawY;
        // m_stickMoved stays false only in the cases where both axes came out zero.
        EXPECT_EQ(input.m_stickMoved, c.stickMoved) << c.rawX << "," << c.rawY;
    }
}

// Once the left stick has left the dead zone, a return inside it zeroes the axis but keeps
// m_stickMoved. The right stick and the triggers touch neither the axes nor the flag.
TEST(InputState, stickInsideDeadZoneKeepsStickMovedAndOtherAxesAreIgnored)
{
    XKInputState input;
    input.setAxis(SDL_CONTROLLER_AXIS_LEFTX, 0.8f);
    ASSERT_TRUE(input.m_stickMoved);
    input.setAxis(SDL_CONTROLLER_AXIS_LEFTX, 0.1f); // back inside: axes 0, flag kept
    EXPECT_EQ(input.m_axisX, 0.0f);
    EXPECT_TRUE(input.m_stickMoved);

    XKInputState other;
    other.m_axisX = 0.1f; // would be cleared if the dead zone were applied
    for (int axis : {SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY, SDL_CONTROLLER_AXIS_TRIGGERLEFT,
             SDL_CONTROLLER_AXIS_TRIGGERRIGHT}) {
        other.setAxis(axis, 1.0f);
        EXPECT_EQ(other.m_axisX, 0.1f) << axis;
        EXPECT_FALSE(other.m_stickMoved) << axis;
    }
}

// When opposite directions are both held, the later check wins: right beats left, down beats up,
// and the d-pad beats the keys. Up gives +1 on Y and down gives -1. With nothing held the axes
// keep the 0.25 set below.
TEST(InputState, digitalAxesLetTheLaterDirectionWin)
{
    struct Case {
        XKInputState held;
        float axisX;
        float axisY;
    };
    const Case cases[] = {
        {withFlags({&XKInputState::m_left}), -1.0f, 0.25f},
        {withFlags({&XKInputState::m_left, &XKInputState::m_right}), 1.0f, 0.25f},  // right beats left
        {withFlags({&XKInputState::m_up, &XKInputState::m_down}), 0.25f, -1.0f},    // down beats up
        {withFlags({&XKInputState::m_up}), 0.25f, 1.0f},
        {withFlags({&XKInputState::m_right, &XKInputState::m_padLeft}), -1.0f, 0.25f}, // d-pad beats keys
        {withFlags({&XKInputState::m_down, &XKInputState::m_padUp}), 0.25f, 1.0f},
        {withFlags({&XKInputState::m_padRight, &XKInputState::m_padDown}), 1.0f, -1.0f},
        {withFlags({}), 0.25f, 0.25f}, // nothing held: the axes keep their values
    };
    for (const Case& c : cases) {
        XKInputState input = c.held;
        input.m_axisX = 0.25f;
        input.m_axisY = 0.25f;
        input.applyDigitalAxes();
        EXPECT_EQ(input.m_axisX, c.axisX) << describe(c.held);
        EXPECT_EQ(input.m_axisY, c.axisY) << describe(c.held);
    }
}

// Press order does not matter: with D and A both held, right still wins and gives +1. Letting go
// of D leaves left alone, so the axis becomes -1.
TEST(InputState, holdingDThenPressingAEndsRight)
{
    XKInputState input;
    input.onKey(SDLK_d, true);
    input.onKey(SDLK_a, true);
    input.applyDigitalAxes();
    EXPECT_TRUE(input.m_left);
    EXPECT_TRUE(input.m_right);
    EXPECT_EQ(input.m_axisX, 1.0f);
    input.onKey(SDLK_d, false);
    input.applyDigitalAxes();
    EXPECT_EQ(input.m_axisX, -1.0f);
}

// Magnitude is strength times 128: 255 gives 32640, 128 gives 16384, 1 gives 128 and 0 gives 0.
TEST(InputState, rumbleMagnitudesAreStrengthTimes128)
{
    struct Case {
        int strength;
        uint16_t magnitude;
    };
    const Case cases[] = {{255, 32640}, {128, 16384}, {0, 0}, {1, 128}};
    for (const Case& c : cases)
        EXPECT_EQ(rumbleMagnitude(c.strength), c.magnitude) << c.strength;
}

// While the scope lives, instance() returns its record. That record starts equal to a default one,
// with no controller. A rumble without a controller only has to return. The inputKeyDown and
// inputKeyUp helpers are checked to reach the same record.
TEST(InputState, globalRecordStartsAllZeroAndWorksWithoutAController)
{
    const XKServiceScope<XKInputState> input;
    ASSERT_EQ(XKInputState::instance(), input.get());
    EXPECT_EQ(describe(*XKInputState::instance()), describe(XKInputState{}));
    EXPECT_EQ(XKInputState::instance()->m_controller, nullptr);
    rumbleGamepad(255, 128); // no haptic device: nothing happens
    inputKeyDown(SDLK_TAB);
    EXPECT_TRUE(XKInputState::instance()->m_mapPressed);
    inputKeyDown(SDLK_LEFT);
    inputKeyUp(SDLK_LEFT);
    EXPECT_FALSE(XKInputState::instance()->m_left);
}

// [SECTION] Frame batches and menu moves

namespace {

// One step of a scripted input: at a time (SDL ticks), a key or d-pad button
// pressed or let go, or the stick moved; or, with no event, the end of a frame.
struct Step {
    // Event time in SDL ticks; for a frame step, it is the time at which the frame ends.
    uint32_t ms;
    enum Kind { key, pad, stick, frame } kind;
    // Holds an SDL key code for key steps and a controller button for pad steps; stick steps leave
    // it at 0.
    int code = 0;   // key code or button
    bool down = false;
    // Stick position with positive y meaning up; movesOf flips the sign before passing it on.
    float x = 0.0f; // stick
    float y = 0.0f;
};

Step keyAt(uint32_t ms, SDL_Keycode key, bool down) { return {ms, Step::key, key, down}; }
Step padAt(uint32_t ms, int button, bool down) { return {ms, Step::pad, button, down}; }
Step stickAt(uint32_t ms, float x, float y) { return {ms, Step::stick, 0, false, x, y}; }
// A frame step leaves code, down and the stick at their defaults.
Step frameAt(uint32_t ms) { return {ms, Step::frame}; }

// The steps in one frame batch each: every event at its time, the frames' ends at
// theirs; then the moves that wait, as letters (u d l r).
std::string movesOf(const std::vector<Step>& steps)
{
    // Runs every step through one record inside frame batches: a frame step ends the open batch at
    // its time and opens the next one. Moves are collected only after the last step, and
    // takeMenuMove returns false once none are waiting.
    XKInputState input;
    input.beginFrameEvents();
    for (const Step& s : steps) {
        if (s.kind == Step::frame) {
            input.endFrameEvents(s.ms);
            input.beginFrameEvents();
            continue;
        }
        // Each event is stamped before it is applied, so holds and repeats are measured on the
        // events' clock rather than on frame times.
        input.setEventTime(s.ms);
        if (s.kind == Step::key)
            input.onKey(s.code, s.down);
        else if (s.kind == Step::pad && s.down)
            input.onControllerButtonDown(s.code);
        else if (s.kind == Step::pad)
            input.onControllerButtonUp(s.code);
        else {
            input.setAxis(SDL_CONTROLLER_AXIS_LEFTX, s.x);
            // Y is negated because setAxis inverts LEFTY, as the dead-zone cases show: a step y of
            // -0.9 arrives as 0.9 and ends up as axis y -0.9, which reads as down.
            input.setAxis(SDL_CONTROLLER_AXIS_LEFTY, -s.y);
        }
    }
    std::string moves;
    // The start value is never read, because takeMenuMove overwrites it before returning true.
    XKMenuMove move = XKMenuMove::up;
    while (input.takeMenuMove(move))
        moves += "udlr"[static_cast<int>(move)];
    return moves;
}

} // namespace

// Key flags are judged per frame batch: a key pressed and let go inside one batch still reads as
// held in that frame's update and is clear in the next one. A release in frame 2 of a key held
// earlier likewise reads as held in frame 1 only.
TEST(InputState, aKeyPressedAndLetGoWithinOneFrameIsHeldForThatFrameOnly)
{
    // Each case: the events of frame 1 (and of frame 2, "-" for none), and whether
    // the key's flag holds in the updates of frame 1 and of frame 2. The events are
    // key codes, or controller buttons where the case says so.
    struct Case {
        const char* name;
        std::vector<std::pair<int, bool>> frame1;
        std::vector<std::pair<int, bool>> frame2;
        bool XKInputState::*flag;
        bool heldInFrame1;
        bool heldInFrame2;
        bool fromPad = false;
    };
    const Case cases[] = {
        {"a tap between two frames", {{SDLK_LEFT, true}, {SDLK_LEFT, false}}, {}, &XKInputState::m_left, true, false},
        {"pressed, let go in the next frame", {{SDLK_a, true}}, {{SDLK_a, false}}, &XKInputState::m_left, true, false},
        {"tapped, then pressed again", {{SDLK_w, true}, {SDLK_w, false}, {SDLK_w, true}}, {}, &XKInputState::m_up,
            true, true},
        {"a short Shift: one frame of running", {{SDLK_LSHIFT, true}, {SDLK_LSHIFT, false}}, {},
            &XKInputState::m_runHeld, true, false},
        {"held from before, let go", {}, {{SDLK_s, false}}, &XKInputState::m_down, true, false},
        {"a d-pad tap between two frames", {{SDL_CONTROLLER_BUTTON_DPAD_LEFT, true},
                                               {SDL_CONTROLLER_BUTTON_DPAD_LEFT, false}},
            {}, &XKInputState::m_padLeft, true, false, true},
        {"a d-pad tap up", {{SDL_CONTROLLER_BUTTON_DPAD_UP, true}, {SDL_CONTROLLER_BUTTON_DPAD_UP, false}}, {},
            &XKInputState::m_padUp, true, false, true},
        {"d-pad pressed, let go in the next frame", {{SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true}},
            {{SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false}}, &XKInputState::m_padRight, true, false, true},
        {"d-pad tapped, then pressed again", {{SDL_CONTROLLER_BUTTON_DPAD_DOWN, true},
                                                 {SDL_CONTROLLER_BUTTON_DPAD_DOWN, false},
                                                 {SDL_CONTROLLER_BUTTON_DPAD_DOWN, true}},
            {}, &XKInputState::m_padDown, true, true, true},
        {"a short A: one frame of running", {{SDL_CONTROLLER_BUTTON_A, true}, {SDL_CONTROLLER_BUTTON_A, false}}, {},
            &XKInputState::m_runHeld, true, false, true},
        {"a short shoulder press: one frame of running", {{SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true},
                                                             {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false}},
            {}, &XKInputState::m_runHeld, true, false, true},
    };
    for (const Case& c : cases) {
        XKInputState input;
        // m_down starts held as if pressed in an earlier frame, which the "held from before, let
        // go" case relies on.
        input.m_down = true; // held since an earlier frame
        bool held[2] = {};
        float axis[2] = {};
        int frame = 0;
        for (const auto* events : {&c.frame1, &c.frame2}) {
            input.beginFrameEvents();
            for (const auto& [code, down] : *events) {
                if (!c.fromPad)
                    input.onKey(code, down);
                else if (down)
                    input.onControllerButtonDown(code);
                else
                    input.onControllerButtonUp(code);
            }
            // The two frames end at 0 ms and 200 ms.
            input.endFrameEvents(static_cast<uint32_t>(frame) * 200u);
            input.applyDigitalAxes();
            held[frame] = input.*c.flag;
            // The axis is checked only for the left cases: it must be -1 in frame 1 and 0 in frame
            // 2, once nothing holds left any more.
            const bool sideways = c.flag == &XKInputState::m_left || c.flag == &XKInputState::m_padLeft;
            axis[frame] = sideways ? input.m_axisX : input.m_axisY;
            ++frame;
        }
        EXPECT_EQ(held[0], c.heldInFrame1) << c.name;
        EXPECT_EQ(held[1], c.heldInFrame2) << c.name;
        if (c.flag == &XKInputState::m_left || c.flag == &XKInputState::m_padLeft) {
            EXPECT_EQ(axis[0], -1.0f) << c.name << ": the axis follows the held key";
            EXPECT_EQ(axis[1], 0.0f) << c.name;
        }
    }
    // A short Shift inside one batch sets the back latch, and both the release and a new batch
    // leave it set.
    XKInputState shifted;
    shifted.beginFrameEvents();
    shifted.onKey(SDLK_RSHIFT, true);
    shifted.onKey(SDLK_RSHIFT, false);
    shifted.beginFrameEvents();
    EXPECT_TRUE(shifted.m_backPressed) << "the latch stays for its consumer";
}

// A tap gives one move. A held direction gives one move when it is pressed, then repeats at 500,
// 690, 880 ms and so on, so a hold of 1 s gives "uuuu". A 0.4 s press ends before the first repeat
// and gives one move. With left pressed at 0 and down at 100, moves come at 0, 100, 500 and 600,
// giving "ldld" by 650. Frame timing does not change the count: frames every 50 ms give the same
// "uuuu". A 20 s stall is capped at the 16 moves the queue holds. The stick counts as one press
// until it drops below half way, so -0.9, -0.7, -0.2, -0.8 give "dd".
TEST(InputState, menuMovesCountEachPressOnceAndRepeatAHeldDirectionByTheEventsClock)
{
    // The first repeat comes 500 ms after the press, then one every 190 ms.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* moves;
    };
    const Case cases[] = {
        {"a tap within a frame", {keyAt(10, SDLK_DOWN, true), keyAt(90, SDLK_DOWN, false), frameAt(200)}, "d"},
        {"two quick taps", {keyAt(10, SDLK_s, true), keyAt(50, SDLK_s, false), keyAt(110, SDLK_s, true),
                               keyAt(150, SDLK_s, false), frameAt(200)},
            "dd"},
        {"a press of 0.4 s", {keyAt(0, SDLK_UP, true), frameAt(200), keyAt(400, SDLK_UP, false), frameAt(600)}, "u"},
        {"held 1 s, one frame at its end", {keyAt(0, SDLK_UP, true), keyAt(1000, SDLK_UP, false), frameAt(1000)},
            "uuuu"},
        {"held 1 s, frames every 50 ms", {keyAt(0, SDLK_UP, true), frameAt(50), frameAt(500), frameAt(689),
                                             frameAt(690), frameAt(950), keyAt(1000, SDLK_UP, false), frameAt(1100)},
            "uuuu"},
        {"still held at the frame", {keyAt(0, SDLK_RIGHT, true), frameAt(880)}, "rrrr"},
        {"arrow and letter of one direction: one press", {keyAt(0, SDLK_w, true), keyAt(100, SDLK_UP, true),
                                                             keyAt(200, SDLK_w, false), frameAt(600)},
            "uu"},
        {"two directions held", {keyAt(0, SDLK_LEFT, true), keyAt(100, SDLK_DOWN, true), frameAt(650)}, "ldld"},
        {"the d-pad",
            {padAt(0, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true), padAt(80, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false),
                padAt(100, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true), frameAt(700)},
            "lrr"},
        {"the stick past half way, wiggled, let go, pushed again",
            {stickAt(0, 0.0f, -0.9f), stickAt(100, 0.1f, -0.7f), stickAt(200, 0.0f, -0.2f), stickAt(300, 0.0f, -0.8f),
                frameAt(400)},
            "dd"},
        {"the stick inside its dead zone", {stickAt(0, 0.0f, 0.25f), frameAt(900)}, ""},
        {"the stick to a corner (its x reported first)",
            {stickAt(0, 0.8f, 0.8f), stickAt(100, 0.0f, 0.0f), frameAt(200)}, "ru"},
        {"a stall of 20 s: no more than the queue holds", {keyAt(0, SDLK_DOWN, true), frameAt(20000)},
            "dddddddddddddddd"},
        {"held: no repeat before the press's clock", {frameAt(5000), keyAt(5000, SDLK_DOWN, true), frameAt(5400)}, "d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(movesOf(c.steps), c.moves) << c.name;
}

// Clearing drops the waiting moves and stops the held directions from repeating, even 3 s later.
// Down let go and pressed again gives exactly one move, and the still-held up adds none.
TEST(InputState, clearingTheMenuMovesStopsAHeldDirectionUntilItIsPressedAgain)
{
    XKInputState input;
    input.beginFrameEvents();
    input.setEventTime(0);
    input.onKey(SDLK_DOWN, true);
    input.onKey(SDLK_UP, true);
    input.clearMenuMoves();
    EXPECT_EQ(input.waitingMenuMoves(), 0);
    input.endFrameEvents(3000);
    EXPECT_EQ(input.waitingMenuMoves(), 0) << "held through the clear: no repeats";
    input.beginFrameEvents();
    input.setEventTime(3100);
    input.onKey(SDLK_DOWN, false);
    input.setEventTime(3200);
    input.onKey(SDLK_DOWN, true);
    input.endFrameEvents(3300);
    XKMenuMove move = XKMenuMove::up;
    ASSERT_TRUE(input.takeMenuMove(move));
    EXPECT_EQ(move, XKMenuMove::down);
    EXPECT_FALSE(input.takeMenuMove(move));
}

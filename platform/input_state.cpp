// Keyboard and controller rules of the input record, the frame batches of the event
// pump and the menus' moves, the controller opening and the rumble effect.
// Controllers are read through SDL's game-controller mapping, so button and axis
// numbers are the same for every supported pad.
#include "platform/input_state.h"

#include <cmath>
#include <initializer_list>

namespace {

// followStick and countMenuRepeats turn the indices 0 to 3 back into XKMenuMove, so the four moves
// must keep the values 0 to 3; followStick expects them in the order up, down, left, right.
int menuIndex(XKMenuMove move)
{
    return static_cast<int>(move);
}

// Whether the clock time a is at or after b (SDL ticks wrap after 49 days).
bool reached(uint32_t a, uint32_t b)
{
    // The unsigned difference read as signed survives the wrap: with a = 5 and b = 0xFFFFFFF0, a -
    // b is 21, so a counts as reached although it is numerically smaller.
    return static_cast<int32_t>(a - b) >= 0;
}

} // namespace

void XKInputState::clearAxes()
{
    m_axisX = 0.0f;
    m_axisY = 0.0f;
}

// The first switch handles keys that only set one-shot flags or a single held flag. Shift both
// holds run and marks back on its press, and the left system key is followed both ways.
void XKInputState::onKey(SDL_Keycode key, bool down)
{
    switch (key) {
    case SDLK_TAB:
        if (down)
            m_mapPressed = true;
        return;
    case SDLK_RETURN:
    case SDLK_SPACE:
    case SDLK_RETURN2:
        if (down) {
            m_actionPressed = true;
            m_confirmPressed = true;
        }
        return;
    case SDLK_ESCAPE:
        if (down) {
            m_menuPressed = true;
            m_menuFromKeyboard = true;
        }
        return;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        holdKey(kHeldRun, down);
        if (down)
            m_backPressed = true;
        return;
    case SDLK_LGUI:
        m_systemKeyHeld = down;
        return;
    default:
        break;
    }
    // Letter keys keep kMenuSourceLetter and arrows override it before falling through. The same
    // direction therefore has two menu sources, and releasing the arrow while its letter is still
    // down keeps the menu direction held.
    uint16_t held = 0;
    XKMenuMove move = XKMenuMove::up;
    uint8_t source = kMenuSourceLetter;
    switch (key) {
    case SDLK_LEFT:
        source = kMenuSourceArrow;
        [[fallthrough]];
    case SDLK_a:
        held = kHeldLeft;
        move = XKMenuMove::left;
        break;
    case SDLK_RIGHT:
        source = kMenuSourceArrow;
        [[fallthrough]];
    case SDLK_d:
        held = kHeldRight;
        move = XKMenuMove::right;
        break;
    case SDLK_UP:
        source = kMenuSourceArrow;
        [[fallthrough]];
    case SDLK_w:
        held = kHeldUp;
        move = XKMenuMove::up;
        break;
    case SDLK_DOWN:
        source = kMenuSourceArrow;
        [[fallthrough]];
    case SDLK_s:
        held = kHeldDown;
        move = XKMenuMove::down;
        break;
    default:
        return;
    }
    // The menu press or release takes effect at once, even when holdKey defers the held flag's
    // release to the next batch.
    holdKey(held, down);
    if (down)
        pressMenuDirection(move, source);
    else
        releaseMenuDirection(move, source);
    // A direction key changed: the axes are rebuilt from the held flags by the
    // main loop's next applyDigitalAxes.
    clearAxes();
    m_stickMoved = false;
}

// Maps a single bit to its flag. A mask of several bits, or an unknown bit, gives nullptr, so
// callers pass one bit at a time.
bool* XKInputState::heldFlag(uint16_t key)
{
    switch (key) {
    case kHeldLeft: return &m_left;
    case kHeldRight: return &m_right;
    case kHeldUp: return &m_up;
    case kHeldDown: return &m_down;
    case kHeldRun: return &m_runHeld;
    case kHeldPadLeft: return &m_padLeft;
    case kHeldPadRight: return &m_padRight;
    case kHeldPadUp: return &m_padUp;
    case kHeldPadDown: return &m_padDown;
    default: return nullptr;
    }
}

// Returns false only when a release is deferred. For example, if left is pressed and released
// within one batch, the press sets m_left and the bit in m_pressedThisBatch; the release then only
// marks it pending, so that frame still sees left held, and beginFrameEvents clears it.
bool XKInputState::holdKey(uint16_t key, bool down)
{
    if (!down) {
        if (m_inBatch && (m_pressedThisBatch & key) != 0) {
            m_releasePending |= key; // this frame still sees it held; the next batch lets go
            return false;
        }
        clearHeldFlags(key);
        return true;
    }
    m_pressedThisBatch |= key;
    // A new press within the batch cancels a release still pending from earlier in the batch.
    m_releasePending &= static_cast<uint16_t>(~key);
    if (bool* flag = heldFlag(key))
        *flag = true;
    return true;
}

// Walks the single bits from kHeldLeft up to kHeldLast by doubling, so only flags in that range
// are cleared.
void XKInputState::clearHeldFlags(uint16_t keys)
{
    for (uint16_t bit = kHeldLeft; bit <= kHeldLast; bit = static_cast<uint16_t>(bit << 1)) {
        if ((keys & bit) != 0)
            if (bool* flag = heldFlag(bit))
                *flag = false;
    }
}

// The dead zone is radial, on the length of the stick vector. m_stickMoved is only set here; it is
// cleared by key changes, pad releases and deferred releases.
void XKInputState::applyDeadZone()
{
    if (std::sqrt(m_axisX * m_axisX + m_axisY * m_axisY) >= kStickDeadZone)
        m_stickMoved = true;
    else
        clearAxes();
}

// SDL reports Y as positive downward, so it is negated to make up positive. The m_stick copies
// keep the raw stick, because m_axis values are zeroed by the dead zone and overwritten by
// applyDigitalAxes.
void XKInputState::setAxis(int axis, float value)
{
    if (axis == SDL_CONTROLLER_AXIS_LEFTX) {
        m_axisX = value;
        m_stickX = value;
    } else if (axis == SDL_CONTROLLER_AXIS_LEFTY) {
        m_axisY = -value;
        m_stickY = -value;
    } else {
        return;
    }
    applyDeadZone();
    followStick();
}

// Each menu direction counts the stick as one more source. A direction is wanted only outside the
// radial dead zone and past the per-axis threshold, so a diagonal can hold two directions at once.
void XKInputState::followStick()
{
    const bool outside = std::sqrt(m_stickX * m_stickX + m_stickY * m_stickY) >= kStickDeadZone;
    const bool wanted[4] = {outside && m_stickY > kMenuStickThreshold, outside && m_stickY < -kMenuStickThreshold,
        outside && m_stickX < -kMenuStickThreshold, outside && m_stickX > kMenuStickThreshold};
    for (int i = 0; i < 4; ++i) {
        const bool held = (m_menuHeld[i] & kMenuSourceStick) != 0;
        if (wanted[i] && !held)
            pressMenuDirection(static_cast<XKMenuMove>(i), kMenuSourceStick);
        else if (!wanted[i] && held)
            releaseMenuDirection(static_cast<XKMenuMove>(i), kMenuSourceStick);
    }
}

// The d-pad uses its own held flags, separate from the keyboard's, so releasing one never drops
// the other. A holds run and confirms, while B is both action and back.
void XKInputState::onControllerButtonDown(int button)
{
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
        holdKey(kHeldRun, true);
        m_confirmPressed = true;
        break;
    case SDL_CONTROLLER_BUTTON_B:
        m_actionPressed = true;
        m_backPressed = true;
        break;
    case SDL_CONTROLLER_BUTTON_Y:
        m_mapPressed = true;
        break;
    case SDL_CONTROLLER_BUTTON_BACK:
    case SDL_CONTROLLER_BUTTON_START:
        m_menuPressed = true;
        m_menuFromKeyboard = false;
        break;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        holdKey(kHeldRun, true);
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        holdKey(kHeldPadUp, true);
        pressMenuDirection(XKMenuMove::up, kMenuSourcePad);
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        holdKey(kHeldPadDown, true);
        pressMenuDirection(XKMenuMove::down, kMenuSourcePad);
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        holdKey(kHeldPadLeft, true);
        pressMenuDirection(XKMenuMove::left, kMenuSourcePad);
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        holdKey(kHeldPadRight, true);
        pressMenuDirection(XKMenuMove::right, kMenuSourcePad);
        break;
    default:
        break;
    }
}

// A and both shoulders share one run flag, so releasing any of them clears it. pollDevices sets it
// again while another is still down.
void XKInputState::onControllerButtonUp(int button)
{
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        holdKey(kHeldRun, false);
        return;
    default:
        break;
    }
    uint16_t held = 0;
    XKMenuMove move = XKMenuMove::up;
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        held = kHeldPadUp;
        move = XKMenuMove::up;
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        held = kHeldPadDown;
        move = XKMenuMove::down;
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        held = kHeldPadLeft;
        move = XKMenuMove::left;
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        held = kHeldPadRight;
        move = XKMenuMove::right;
        break;
    default:
        return;
    }
    // The menu direction lets go at once; only the held flag may wait for the next batch.
    releaseMenuDirection(move, kMenuSourcePad);
    // A direction held back to the next batch is let go there, with the axes.
    if (holdKey(held, false)) {
        m_stickMoved = false;
        clearAxes();
    }
}

// Later checks win: right over left, down over up, and the d-pad over the keyboard. With left and
// right both held, m_axisX ends at 1. With nothing held, the axes keep whatever the stick left
// there.
void XKInputState::applyDigitalAxes()
{
    if (m_left)
        m_axisX = -1.0f;
    if (m_right)
        m_axisX = 1.0f;
    if (m_up)
        m_axisY = 1.0f;
    if (m_down)
        m_axisY = -1.0f;
    if (m_padLeft)
        m_axisX = -1.0f;
    if (m_padRight)
        m_axisX = 1.0f;
    if (m_padUp)
        m_axisY = 1.0f;
    if (m_padDown)
        m_axisY = -1.0f;
}

// Only ever sets held flags to true; releases come through events. The stick goes through setAxis,
// so the dead zone and the menu's stick source follow it on each poll, and the digital directions
// are then laid over it.
void XKInputState::pollDevices()
{
    if (m_controller != nullptr) {
        setAxis(SDL_CONTROLLER_AXIS_LEFTX,
            SDL_GameControllerGetAxis(m_controller, SDL_CONTROLLER_AXIS_LEFTX) * kStickScale);
        setAxis(SDL_CONTROLLER_AXIS_LEFTY,
            SDL_GameControllerGetAxis(m_controller, SDL_CONTROLLER_AXIS_LEFTY) * kStickScale);
        for (SDL_GameControllerButton button : {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
                 SDL_CONTROLLER_BUTTON_RIGHTSHOULDER}) {
            if (SDL_GameControllerGetButton(m_controller, button) != 0)
                m_runHeld = true;
        }
        if (SDL_GameControllerGetButton(m_controller, SDL_CONTROLLER_BUTTON_DPAD_UP) != 0)
            m_padUp = true;
        if (SDL_GameControllerGetButton(m_controller, SDL_CONTROLLER_BUTTON_DPAD_DOWN) != 0)
            m_padDown = true;
        if (SDL_GameControllerGetButton(m_controller, SDL_CONTROLLER_BUTTON_DPAD_LEFT) != 0)
            m_padLeft = true;
        if (SDL_GameControllerGetButton(m_controller, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) != 0)
            m_padRight = true;
    }
    // Scan codes: the keys at the W, A, S, D positions whatever the layout.
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    if (keys != nullptr) {
        if (keys[SDL_SCANCODE_LEFT] || keys[SDL_SCANCODE_A])
            m_left = true;
        if (keys[SDL_SCANCODE_RIGHT] || keys[SDL_SCANCODE_D])
            m_right = true;
        if (keys[SDL_SCANCODE_UP] || keys[SDL_SCANCODE_W])
            m_up = true;
        if (keys[SDL_SCANCODE_DOWN] || keys[SDL_SCANCODE_S])
            m_down = true;
        if (keys[SDL_SCANCODE_LSHIFT] || keys[SDL_SCANCODE_RSHIFT])
            m_runHeld = true;
    }
    applyDigitalAxes();
}

// [SECTION] Frame batches and menu moves

void XKInputState::beginFrameEvents()
{
    // Applies the releases deferred from the previous batch. The axes are reset only when one of
    // them was a direction, and the next applyDigitalAxes rebuilds them.
    if (m_releasePending != 0) {
        clearHeldFlags(m_releasePending);
        if ((m_releasePending & kHeldDirections) != 0) {
            clearAxes();
            m_stickMoved = false;
        }
    }
    m_releasePending = 0;
    m_pressedThisBatch = 0;
    m_inBatch = true;
}

// Time never goes backward: an earlier stamp is raised to the last one seen. Repeats are counted
// up to that time before it is stored.
void XKInputState::setEventTime(uint32_t ms)
{
    if (m_eventTimeKnown && !reached(ms, m_eventTimeMs))
        ms = m_eventTimeMs;
    countMenuRepeats(ms);
    m_eventTimeMs = ms;
    m_eventTimeKnown = true;
}

void XKInputState::endFrameEvents(uint32_t nowMs)
{
    setEventTime(nowMs);
    m_inBatch = false;
}

// Only the first source to hold a direction queues a move at once and schedules its first repeat
// after kMenuRepeatDelayMs, counted from the last event time. Further sources only add their bit.
void XKInputState::pressMenuDirection(XKMenuMove move, uint8_t source)
{
    const int i = menuIndex(move);
    if (m_menuHeld[i] == 0) {
        queueMenuMove(move);
        m_menuRepeating[i] = true;
        m_menuNextRepeatMs[i] = m_eventTimeMs + kMenuRepeatDelayMs;
    }
    m_menuHeld[i] |= source;
}

// Repeating stops only when the last source lets go.
void XKInputState::releaseMenuDirection(XKMenuMove move, uint8_t source)
{
    const int i = menuIndex(move);
    m_menuHeld[i] &= static_cast<uint8_t>(~source);
    if (m_menuHeld[i] == 0)
        m_menuRepeating[i] = false;
}

// Each round picks the held, repeating direction whose next repeat is due earliest. A tie goes to
// the lower index, since equal times do not replace the choice. Each repeat moves that direction's
// schedule on by one interval, so a gap of several intervals queues several moves.
void XKInputState::countMenuRepeats(uint32_t untilMs)
{
    // The repeats due, earliest first; after a long wait (a stall, a load) no more
    // than a queue's worth is counted.
    for (int counted = 0;; ++counted) {
        int due = -1;
        for (int i = 0; i < 4; ++i) {
            if (m_menuHeld[i] != 0 && m_menuRepeating[i] && reached(untilMs, m_menuNextRepeatMs[i]) &&
                (due < 0 || !reached(m_menuNextRepeatMs[i], m_menuNextRepeatMs[due])))
                due = i;
        }
        if (due < 0)
            return;
        // Once a queue's worth has been counted, every overdue schedule restarts one interval
        // after untilMs instead of catching up.
        if (counted == kMenuMoveCapacity) {
            for (int i = 0; i < 4; ++i) {
                if (reached(untilMs, m_menuNextRepeatMs[i]))
                    m_menuNextRepeatMs[i] = untilMs + kMenuRepeatIntervalMs;
            }
            return;
        }
        queueMenuMove(static_cast<XKMenuMove>(due));
        m_menuNextRepeatMs[due] += kMenuRepeatIntervalMs;
    }
}

// The queue is a ring of kMenuMoveCapacity slots starting at m_menuMoveFirst. When it is full, a
// new move is dropped without notice.
void XKInputState::queueMenuMove(XKMenuMove move)
{
    if (m_menuMoveCount == kMenuMoveCapacity)
        return;
    m_menuMoves[(m_menuMoveFirst + m_menuMoveCount) % kMenuMoveCapacity] = move;
    ++m_menuMoveCount;
}

// Hands out moves in the order they were queued.
bool XKInputState::takeMenuMove(XKMenuMove& move)
{
    if (m_menuMoveCount == 0)
        return false;
    move = m_menuMoves[m_menuMoveFirst];
    m_menuMoveFirst = (m_menuMoveFirst + 1) % kMenuMoveCapacity;
    --m_menuMoveCount;
    return true;
}

// Empties the queue and stops every repeat, but the held bits stay. A direction still held does
// not repeat again until all its sources release and it is pressed anew.
void XKInputState::clearMenuMoves()
{
    m_menuMoveFirst = 0;
    m_menuMoveCount = 0;
    for (bool& repeating : m_menuRepeating)
        repeating = false;
}

// The haptic device is closed before the controller whose joystick it was opened from. The effect
// id is reset because it belonged to the closed device.
void closeGameControllers()
{
    XKInputState* state = XKInputState::instance();
    if (state == nullptr)
        return;
    XKInputState& input = *state;
    if (input.m_haptic != nullptr)
        SDL_HapticClose(input.m_haptic);
    if (input.m_controller != nullptr)
        SDL_GameControllerClose(input.m_controller);
    input.m_haptic = nullptr;
    input.m_controller = nullptr;
    input.m_rumbleEffectId = -1;
}

// Closes any previous controller first, so reopening after a device change opens one anew. The
// haptic handle stays null when SDL cannot open haptics for the pad.
void openGameControllers()
{
    XKInputState* state = XKInputState::instance();
    if (state == nullptr)
        return;
    closeGameControllers();
    XKInputState& input = *state;
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        if (SDL_IsGameController(index) == SDL_FALSE)
            continue;
        input.m_controller = SDL_GameControllerOpen(index);
        if (input.m_controller != nullptr) {
            input.m_haptic = SDL_HapticOpenFromJoystick(SDL_GameControllerGetJoystick(input.m_controller));
            input.m_rumbleEffectId = -1;
        }
        break; // only the first game controller, whether it opened or not
    }
}

uint16_t rumbleMagnitude(int strength)
{
    return static_cast<uint16_t>(strength * kRumbleMagnitudeScale);
}

// The effect is created once and reused. SDL_HapticGetEffectStatus returns 1 while the effect
// plays, so a request during a rumble is dropped. When creation fails, the id stays negative and
// the next call tries again.
void rumbleGamepad(int large, int small)
{
    XKInputState* state = XKInputState::instance();
    if (state == nullptr || state->m_haptic == nullptr)
        return;
    XKInputState& input = *state;
    SDL_Haptic* haptic = input.m_haptic;
    SDL_HapticEffect effect{};
    effect.type = SDL_HAPTIC_LEFTRIGHT;
    effect.leftright.length = kRumbleLengthMs;
    effect.leftright.large_magnitude = rumbleMagnitude(large);
    effect.leftright.small_magnitude = rumbleMagnitude(small);
    if (input.m_rumbleEffectId >= 0) {
        if (SDL_HapticGetEffectStatus(haptic, input.m_rumbleEffectId) == 1)
            return; // a running rumble is neither extended nor replaced
        SDL_HapticUpdateEffect(haptic, input.m_rumbleEffectId, &effect);
        SDL_HapticRunEffect(haptic, input.m_rumbleEffectId, 1);
        return;
    }
    input.m_rumbleEffectId = SDL_HapticNewEffect(haptic, &effect);
    if (input.m_rumbleEffectId >= 0)
        SDL_HapticRunEffect(haptic, input.m_rumbleEffectId, 1);
}

// Key events are ignored while there is no input state.
void inputKeyDown(SDL_Keycode key)
{
    if (XKInputState* input = XKInputState::instance())
        input->onKey(key, true);
}

void inputKeyUp(SDL_Keycode key)
{
    if (XKInputState* input = XKInputState::instance())
        input->onKey(key, false);
}

// Keyboard and controller rules of the input record, the controller opening and
// the rumble effect. Controllers are read through SDL's game-controller mapping,
// so button and axis numbers are the same for every supported pad.
#include "platform/input_state.h"

#include <cmath>
#include <initializer_list>

void XKInputState::clearAxes()
{
    m_axisX = 0.0f;
    m_axisY = 0.0f;
}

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
    case SDLK_a:
    case SDLK_LEFT:
        m_left = down;
        break;
    case SDLK_d:
    case SDLK_RIGHT:
        m_right = down;
        break;
    case SDLK_w:
    case SDLK_UP:
        m_up = down;
        break;
    case SDLK_s:
    case SDLK_DOWN:
        m_down = down;
        break;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        m_runHeld = down;
        if (down)
            m_backPressed = true;
        return;
    case SDLK_LGUI:
        m_systemKeyHeld = down;
        return;
    default:
        return;
    }
    // A direction key changed: the axes are rebuilt from the held flags by the
    // main loop's next applyDigitalAxes.
    clearAxes();
    m_stickMoved = false;
}

void XKInputState::applyDeadZone()
{
    if (std::sqrt(m_axisX * m_axisX + m_axisY * m_axisY) >= kStickDeadZone)
        m_stickMoved = true;
    else
        clearAxes();
}

void XKInputState::setAxis(int axis, float value)
{
    if (axis == SDL_CONTROLLER_AXIS_LEFTX)
        m_axisX = value;
    else if (axis == SDL_CONTROLLER_AXIS_LEFTY)
        m_axisY = -value;
    else
        return;
    applyDeadZone();
}

void XKInputState::onControllerButtonDown(int button)
{
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
        m_runHeld = true;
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
        m_runHeld = true;
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        m_padUp = true;
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        m_padDown = true;
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        m_padLeft = true;
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        m_padRight = true;
        break;
    default:
        break;
    }
}

void XKInputState::onControllerButtonUp(int button)
{
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        m_runHeld = false;
        return;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        m_padUp = false;
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        m_padDown = false;
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        m_padLeft = false;
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        m_padRight = false;
        break;
    default:
        return;
    }
    m_stickMoved = false;
    clearAxes();
}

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

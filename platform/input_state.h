// The one global record of the player's input. The event pump writes key and
// controller events into it, the main loop turns held directions into the two
// movement axes each frame, and consumers read the axes and held flags and clear
// the pressed latches themselves when they act. Main thread only.
#pragma once

#include "core/service.h"

#include <SDL2/SDL.h>

#include <cstdint>

constexpr float kStickDeadZone = 0.3f;            // stick vector length below which both axes read 0
constexpr float kStickScale = 1.0f / 32767.0f;    // raw SDL axis value to -1..1
constexpr uint32_t kRumbleLengthMs = 250;         // one rumble effect, milliseconds
constexpr int kRumbleMagnitudeScale = 128;        // 0..255 strength to SDL's 0..65535 scale

// A process-wide service (created all zero by the engine root).
class XKInputState : public XKService<XKInputState> {
public:
    XKInputState() = default; // all zero

    // Keyboard event: key is an SDL key code (layout dependent).
    void onKey(SDL_Keycode key, bool down);
    // One stick axis: 0 left stick x, 1 left stick y (inverted so that up is positive);
    // other axes are ignored. Applies the dead zone to the pair.
    void setAxis(int axis, float value);
    // SDL game-controller button numbers.
    void onControllerButtonDown(int button);
    void onControllerButtonUp(int button);
    // The held direction keys, then the held d-pad directions, into the axes; later
    // lines win, so right beats left, down beats up and the d-pad beats the keys.
    void applyDigitalAxes();
    // Reads the open controller and the keyboard state directly; only sets flags.
    void pollDevices();

    float m_axisX = 0.0f; // -1..1, right positive
    float m_axisY = 0.0f; // -1..1, up positive
    bool m_left = false;
    bool m_right = false;
    bool m_up = false;
    bool m_down = false;
    bool m_runHeld = false;
    bool m_actionPressed = false;  // latch
    bool m_confirmPressed = false; // latch
    bool m_backPressed = false;    // latch
    bool m_mapPressed = false;     // latch
    bool m_menuPressed = false;    // latch
    bool m_padUp = false;
    bool m_padDown = false;
    bool m_padLeft = false;
    bool m_padRight = false;
    bool m_stickMoved = false;
    bool m_menuFromKeyboard = false;
    bool m_systemKeyHeld = false;
    SDL_GameController* m_controller = nullptr;
    SDL_Haptic* m_haptic = nullptr;
    int m_rumbleEffectId = -1; // the one rumble effect of the open haptic device; -1 until made

private:
    void applyDeadZone();
    void clearAxes();
};

// Closes the open controller and its haptic device, then opens the first joystick
// that SDL knows as a game controller, and its haptic device when it has one.
void openGameControllers();
// Closes the open controller and its haptic device; called before SDL shuts down,
// which would otherwise free them under the record's feet.
void closeGameControllers();
// A 250 ms left-right rumble with strengths 0..255; ignored while one still plays
// or when the controller has no haptics.
void rumbleGamepad(int large, int small);
// Rumble magnitude on SDL's 0..65535 scale for a strength of 0..255.
uint16_t rumbleMagnitude(int strength);
// Forward a key to the global record as pressed or released.
void inputKeyDown(SDL_Keycode key);
void inputKeyUp(SDL_Keycode key);

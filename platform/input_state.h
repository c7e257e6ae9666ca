// The one global record of the player's input. The event pump writes key and
// controller events into it, the main loop turns held directions into the two
// movement axes each frame, and consumers read the axes and held flags and clear
// the pressed latches themselves when they act. The event pump hands a frame's
// events over as one batch: a key or button pressed and let go within one batch counts
// as held for the frame that follows it. The menus read direction presses as moves
// of their own, one per press and a steady repeat while a direction is held, timed
// by the events' own clock so that neither depends on the frame rate. Main thread
// only.
#pragma once

#include "core/service.h"

#include <SDL2/SDL.h>

#include <cstdint>

constexpr float kStickDeadZone = 0.3f;            // stick vector length below which both axes read 0
constexpr float kStickScale = 1.0f / 32767.0f;    // raw SDL axis value to -1..1
constexpr uint32_t kRumbleLengthMs = 250;         // one rumble effect, milliseconds
constexpr int kRumbleMagnitudeScale = 128;        // 0..255 strength to SDL's 0..65535 scale
constexpr uint32_t kMenuRepeatDelayMs = 500;      // a held direction's first repeated menu move, after its press
constexpr uint32_t kMenuRepeatIntervalMs = 190;   // then one more move each interval while it is held
constexpr float kMenuStickThreshold = 0.5f;       // stick deflection along an axis that presses a direction
constexpr int kMenuMoveCapacity = 16;             // menu moves waiting for a menu; later ones are dropped

// A direction pressed for the menus.
enum class XKMenuMove : uint8_t { up, down, left, right };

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

    // A frame's batch of events: the releases held back in the last batch take
    // effect first. Within a batch, a key pressed and let go stays held through the
    // frame after it, so that it counts once however short it was; outside a batch
    // (no event pump) every event acts at once.
    void beginFrameEvents();
    // The clock of the following events: SDL ticks in milliseconds (the event's
    // time stamp). The menu repeats due before it are counted first; a time before
    // the last one given is taken as that one.
    void setEventTime(uint32_t ms);
    // The end of the batch, at the frame's time (SDL ticks): the menu repeats due
    // until then are counted.
    void endFrameEvents(uint32_t nowMs);
    // The oldest menu move not yet taken; false when none waits.
    bool takeMenuMove(XKMenuMove& move);
    // Forgets the waiting menu moves; a direction held now repeats no more until it
    // is let go and pressed again (a menu that opens does not take over a walk).
    void clearMenuMoves();
    int32_t waitingMenuMoves() const { return m_menuMoveCount; }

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
    // Where a held direction comes from; the menus see one press until all let go.
    enum MenuSource : uint8_t {
        kMenuSourceLetter = 1,
        kMenuSourceArrow = 2,
        kMenuSourcePad = 4,
        kMenuSourceStick = 8,
    };
    // Flags that a key or button release held back to the next batch clears.
    enum HeldKey : uint16_t {
        kHeldLeft = 1,
        kHeldRight = 2,
        kHeldUp = 4,
        kHeldDown = 8,
        kHeldRun = 16,
        kHeldPadLeft = 32,
        kHeldPadRight = 64,
        kHeldPadUp = 128,
        kHeldPadDown = 256,
        kHeldLast = kHeldPadDown,
        // The held directions: letting one go clears the axes and the stick's mark.
        kHeldDirections = kHeldLeft | kHeldRight | kHeldUp | kHeldDown | kHeldPadLeft | kHeldPadRight | kHeldPadUp |
            kHeldPadDown,
    };

    void applyDeadZone();
    void clearAxes();
    void pressMenuDirection(XKMenuMove move, uint8_t source);
    void releaseMenuDirection(XKMenuMove move, uint8_t source);
    void followStick();
    void countMenuRepeats(uint32_t untilMs);
    void queueMenuMove(XKMenuMove move);
    // A held key or button: pressed, or let go (at once, or at the next batch when
    // it was pressed in this one). True when its flag changed now.
    bool holdKey(uint16_t key, bool down);
    void clearHeldFlags(uint16_t keys);
    bool* heldFlag(uint16_t key);

    float m_stickX = 0.0f;           // the left stick as its last events left it
    float m_stickY = 0.0f;
    bool m_inBatch = false;          // between beginFrameEvents and endFrameEvents
    uint16_t m_pressedThisBatch = 0; // HeldKey bits pressed since beginFrameEvents
    uint16_t m_releasePending = 0;   // HeldKey bits to clear at the next beginFrameEvents
    uint32_t m_eventTimeMs = 0;
    bool m_eventTimeKnown = false;
    uint8_t m_menuHeld[4] = {};      // MenuSource bits per direction
    bool m_menuRepeating[4] = {};    // the held direction repeats
    uint32_t m_menuNextRepeatMs[4] = {};
    XKMenuMove m_menuMoves[kMenuMoveCapacity] = {};
    int32_t m_menuMoveFirst = 0;
    int32_t m_menuMoveCount = 0;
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

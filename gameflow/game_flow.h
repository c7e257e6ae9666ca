// The top-level game flow. Only the calls that the window, the event pump and the
// engine's start-up, update and frame make exist so far: the start (interface layer,
// analytics session and device events), the name of the current game state (which
// decides whether the frame shows the world), the current state's per-frame
// callback, and the drawing calls, which have no screens to draw yet. The eighteen
// game states, screens, menus and saving grow here with the game-flow subsystem.
#pragma once

#include <functional>
#include <string>

class XKAppHost;

constexpr const char* kFirstGameState = "init";

class AGameFlow {
public:
    using StateCallback = std::function<void(float)>;

    // The host is the application the game runs in (null without one: a quit
    // request then only ends the session's states).
    explicit AGameFlow(XKAppHost* host = nullptr) : m_host(host) {}
    AGameFlow(const AGameFlow&) = delete;
    AGameFlow& operator=(const AGameFlow&) = delete;

    // Registers the game states (none yet) and enters the first one.
    void setupStates() {}
    // Once, last in the engine's start-up: packs and uploads the interface layer,
    // enters "intro", sends the analytics init request, opens the analytics session
    // and queues the device design events (controller, language, screen, GL strings).
    void start();

    // One update step (seconds): the analytics send timer, then the current state's
    // callback.
    void update(float dt);

    // The state whose callback runs each step and whose frame is drawn; the
    // callback may be empty.
    void enterState(const std::string& name, StateCallback callback = {});
    const std::string& getStateName() const { return m_stateName; }

    // The quit request of the window's close button, Alt+F4, Ctrl+Q and the
    // session-end signals. With no live world to save first, it ends the run at once
    // through the host's quit flag.
    void requestQuit();

    // True when the current state consumes a key or controller-button press, which
    // is then not passed to the input state. No state consumes anything yet.
    bool handleKeyPress() { return false; }

    // After the engine has followed a change of the window size.
    void onWindowResized() {}

    // Whether the current state's frame shows the world: play, died, exit, gamemenu,
    // mainmenu, pre_outro and credits do.
    bool isWorldDrawn() const;

    // Drawing into the bound framebuffer: the overlay on the world in play, the
    // full-screen screens, and the interface overlays drawn last.
    void drawTutorial() {}
    void drawScreens() {}
    void drawOverlays() {}

    bool isWorldMapShown() const { return m_worldMapShown; }
    void setWorldMapShown(bool shown) { m_worldMapShown = shown; }
    bool isInputLocked() const { return m_inputLocked; }

private:
    XKAppHost* m_host = nullptr; // not owned
    std::string m_stateName = kFirstGameState;
    StateCallback m_stateCallback;
    bool m_worldMapShown = false; // toggled by the play state
    bool m_inputLocked = false;   // while set, the avatar ignores input
};

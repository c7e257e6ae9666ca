// The top-level game flow. Only the calls that the window, the event pump and the
// engine's frame make exist so far; the game states, screens, menus and saving
// are not built yet, so the flow has no state that consumes input or draws.
#pragma once

class AGameFlow {
public:
    AGameFlow() = default;
    AGameFlow(const AGameFlow&) = delete;
    AGameFlow& operator=(const AGameFlow&) = delete;

    // Registers the game states (none yet) and enters the first one.
    void setupStates() {}
    void start() {}

    // One update step (seconds).
    void update(float dt);

    // The quit request of the window's close button, Alt+F4, Ctrl+Q and the
    // session-end signals. With no live world to save first, it ends the run at once
    // by setting the application's quit flag.
    void requestQuit();

    // True when the current state consumes a key or controller-button press, which
    // is then not passed to the input state. No state consumes anything yet.
    bool handleKeyPress() { return false; }

    // After the engine has followed a change of the window size.
    void onWindowResized() {}

    // Whether the current state's frame shows the world.
    bool isWorldDrawn() const { return false; }

    bool isWorldMapShown() const { return m_worldMapShown; }
    bool isInputLocked() const { return m_inputLocked; }

private:
    bool m_worldMapShown = false; // toggled by the play state
    bool m_inputLocked = false;   // while set, the avatar ignores input
};

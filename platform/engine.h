// The engine root: creates the process-wide managers at start-up and drives each
// frame's update and render. So far it holds only what the main loop and the event
// pump call: the input state and controllers, the game flow, one update step and a
// frame that is cleared and nothing more. The managers, the world and the render
// passes are not created yet.
#pragma once

class AGameFlow;

class XKEngine {
public:
    XKEngine() = default;
    XKEngine(const XKEngine&) = delete;
    XKEngine& operator=(const XKEngine&) = delete;

    // Start-up, once each, in this order, with the GL context current.
    void initManagers();
    void initScene();

    // One update step (seconds).
    void update(float dt);
    // Draws one frame into the default framebuffer; the main loop presents it.
    void renderFrame();
    // After the global window size has changed.
    void resize();

    AGameFlow* getGameFlow() const { return m_gameFlow; }
    bool isWorldActive() const { return m_worldActive; }
    void setWorldActive(bool active) { m_worldActive = active; }

private:
    AGameFlow* m_gameFlow = nullptr; // owned
    bool m_worldActive = true;       // set and cleared by the game states
};

// The one engine root, or null before createEngine and after destroyEngine.
extern XKEngine* g_engine;

void createEngine();
void destroyEngine();

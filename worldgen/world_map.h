// AWorldMap: the map of the visited scenes of one world zone, shown over the world
// when the player opens it. So far only what the engine calls on and reads: its
// per-frame update with the time it has been shown, its drawing (nothing to draw
// yet) and the view rectangle the engine hands it every world frame. Layout,
// markers and the map camera grow here with the world-map subsystem.
#pragma once

#include <glm/vec4.hpp>

class AWorldMap {
public:
    AWorldMap() = default;
    AWorldMap(const AWorldMap&) = delete;
    AWorldMap& operator=(const AWorldMap&) = delete;

    // Per-frame update; while the map is shown (the game flow's world-map flag) the
    // shown time grows by dt, else it is 0. Never waits for the loader thread.
    void update(float dt, bool mapShown);
    // Draws the map into the bound framebuffer.
    void render();

    float m_shownTime = 0.0f;   // s since the map was opened
    glm::vec4 m_viewRect{0.0f}; // min x, min y, max x, max y of the camera's visible ground
    bool m_hasView = false;     // set together with m_viewRect
};

// AOutro: the scripted ending. An ember layer mirrored into an eight-way kaleidoscope,
// five black icosahedra turning in the centre, and the shadow silhouettes of the
// avatar and the animals that grow, turn and cross the screen, moved by a timeline of
// 21 timed steps on the timed-callback queue; at 93 s a last fade to black ends it
// and the game flow is told once.
#pragma once

#include "core/color.h"
#include "gameflow/menu_host.h"

#include <cstdint>
#include <memory>
#include <vector>

class AGameFlow;
class XKPostEffects;

constexpr int32_t kOutroStepCount = 21;
constexpr int32_t kOutroEmberCount = 1024;
constexpr int32_t kOutroTargetWidth = 1400;  // pixels, whatever the window size
constexpr int32_t kOutroTargetHeight = 900;
constexpr float kOutroFadeStart = 93.0f;     // seconds on the queue clock
constexpr float kOutroFadeSpeed = 0.6f;      // final fade per second

class AOutro {
public:
    // Publishes the process-wide pointer that the timeline's steps use.
    AOutro();
    ~AOutro();
    AOutro(const AOutro&) = delete;
    AOutro& operator=(const AOutro&) = delete;

    static AOutro* instance() { return s_instance; }

    void setFlow(AGameFlow* flow);
    void setHost(AFrontEndHost* host) { m_host = host; }

    // Loads the silhouettes, the icosphere, the ember animations, the targets; once.
    void setup();
    // Every time the ending begins: defaults, avatar and camera at the origin, the
    // targets cleared, the timeline rebuilt from a clock of 0.
    void start();
    void update(float dt);
    void draw();
    // Frees what setup loaded; a later ending loads it again.
    void release();
    void resetEffects();
    // Two embers each.
    void spawnEmbers(float size);
    void spawnMixedEmbers();
    // Mixed: each ember draws its own size and may be black.
    void spawnEmberPair(float size, bool mixed);

    bool isSetUp() const { return m_isSetUp; }
    bool isFadingOut() const { return m_fadingOut; }
    float getFadeOut() const { return m_fadeOut; }
    // Seconds on the timeline's clock.
    float getClock() const;
    // The silhouette step that drew last (1..21), or 0 (tests and screenshots).
    int32_t getLastDrawnStep() const { return m_lastDrawnStep; }
    // Steps active on the clock (1-based numbers, in run order).
    std::vector<int32_t> getActiveSteps() const;

    // Where a silhouette step puts its figure when drawn.
    struct Pose {
        int32_t silhouette = -1; // 0..8, -1 none
        Color color{0, 0, 0, 255};
        float x = 0.0f, y = 0.0f, z = 0.0f;
        float rotX = -1.5707963f, rotY = 0.0f, rotZ = 0.0f;
        float scale = 1.0f;
        int32_t frame = -1;      // the frame its silhouette shows; -1 when not loaded
    };
    // Runs the draw callbacks of the active steps without GL and returns their poses.
    std::vector<Pose> collectPoses();
    // The figure layer's hue-blended image that the last draw laid over the screen;
    // 0 without the layered draw (tests and screenshots).
    uint32_t getFigureTexture() const;

    float m_spin = 0.0f;
    float m_trailAlpha = 0.9f;
    float m_emberFade = 90.0f;
    float m_emberBlend = 1.0f;
    float m_emberScale = 0.5f;
    Color m_emberHue{8, 134, 180, 255};
    float m_emberHueBlend = 1.0f;
    float m_emberSat = 3.0f;
    float m_emberLum = 2.0f;
    float m_figureFade = 70.0f;
    float m_figureBlend = 1.0f;
    float m_figureScale = 0.5f;
    Color m_figureHue{8, 134, 180, 255};
    float m_figureHueBlend = 1.0f;
    float m_figureSat = 3.0f;
    float m_figureLum = 2.0f;

    struct Assets; // GL and animation resources, the timeline's cursors

private:
    friend struct AOutroSteps;
    void buildTimeline();
    // The active steps' poses into a list kept for the frames (no allocation).
    const std::vector<Pose>& gatherPoses();
    void drawMeshes(const std::vector<Pose>& poses, bool icosahedra);
    // screen: the framebuffer that was bound when draw began.
    void drawLayered(XKPostEffects& post, uint32_t screen);

    static inline AOutro* s_instance = nullptr;
    AGameFlowHost m_flowHost;
    AFrontEndHost* m_host = &m_flowHost;
    std::unique_ptr<Assets> m_assets;
    bool m_isSetUp = false;
    bool m_fadingOut = false;
    bool m_finished = false; // the flow has been told
    float m_fadeOut = 0.0f;
    int32_t m_lastDrawnStep = 0;
    bool m_holdsBlitter = false;
};

// ATutorial: the three picture hints taught in play, one after the other: interact
// with a nearby animal or object (hint 1), run (hint 0), open the world map (hint 2).
// A hint waits for its moment, fades in, pulses until the player does the thing,
// then fades out. It reads the avatar's tutorial record and the scene through
// ATutorialWorld so that tests can drive it without a world.
#pragma once

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <memory>

class AGameFlow;
class AGameObject;
class XKImageSet;

// The avatar's side of the tutorial: flags it sets and timers it advances while
// m_active is set.
struct ATutorialRecord {
    bool m_active = false;
    bool m_actionDone = false;   // set by the avatar on the hinted interaction
    bool m_mapOpened = false;    // set by the game flow when the world map opens
    int32_t m_actionCount = 0;
    float m_sinceStart = 0.0f;   // seconds since the tutorial started
    float m_running = 0.0f;      // seconds of continuous running (kept once >= 1.75)
    float m_sinceReset = 0.0f;   // seconds since the avatar was last reset
};

enum ATutorialHint : int32_t {
    kHintRun = 0,
    kHintInteract = 1,
    kHintMap = 2,
};

enum ATutorialState : int32_t {
    kTutorialFadeInBase = 0,
    kTutorialPause = 1,
    kTutorialFadeInHint = 2,
    kTutorialPulseUp = 3,
    kTutorialPulseDown = 4,
    kTutorialDone = 5,
    kTutorialDoneHold = 6,
    kTutorialFadeOut = 7,
    kTutorialQuickFade = 10,
    kTutorialWaiting = 128,
    kTutorialOff = 512,
};

// Scene flags that keep the map hint away (sub scene, vision, secret).
constexpr uint32_t kTutorialMapBlockingSceneFlags = 0x1u | 0x2u | 0x8u;
constexpr float kTutorialRunDone = 1.75f;      // seconds of running that complete the run hint
constexpr float kTutorialAwayDistance = 265.0f;
constexpr float kTutorialAwayHeight = 100.0f;

// What the tutorial reads of the world.
class ATutorialWorld {
public:
    virtual ~ATutorialWorld() = default;
    // The avatar's record; null without an avatar.
    virtual ATutorialRecord* getRecord() = 0;
    virtual bool isAvatarInSegment() const = 0;
    virtual glm::vec3 getAvatarPosition() const = 0;
    // The nearest focus object to the avatar in its segment, or null.
    virtual AGameObject* findFocusObject() = 0;
    // The ground cell nearest to the avatar is open with two open neighbours.
    virtual bool hasRoomToRun() const = 0;
    virtual uint32_t getSegmentFlags() const = 0;
    // A game controller is open (pictures by input device).
    virtual bool usesController() const = 0;
    virtual bool isWorldMapShown() const = 0;
    // A world position through the 3D camera's view-projection: (X, Y, Z, W).
    virtual glm::vec4 projectToClip(const glm::vec3& position) const = 0;
};

class ATutorial {
public:
    ATutorial();
    ~ATutorial();
    ATutorial(const ATutorial&) = delete;
    ATutorial& operator=(const ATutorial&) = delete;

    // The game flow the tutorial belongs to.
    void setFlow(AGameFlow* flow) { m_flow = flow; }
    // What the tutorial reads of the avatar and the scene (not owned); without one
    // the tutorial stays where it is and draws nothing.
    void setWorld(ATutorialWorld* world) { m_world = world; }
    ATutorialWorld* getWorld() const { return m_world; }

    // Loads the three image sets once, resets, hint 1.
    void setup();
    void reset();
    // A new game: waiting for hint 1, the avatar's record cleared and active.
    void start();
    // A resumed game whose tutorial was running, at the saved hint.
    void start(int32_t hint);
    // On every arrival in a scene: a hint pointing at an object waits again.
    void dropTarget();
    void update(float dt);
    void draw();

    // Saved progress: running flag and stage.
    bool isRunning() const { return m_state < kTutorialOff; }
    int32_t getHint() const { return m_hint; }
    int32_t getState() const { return m_state; }
    AGameObject* getTarget() const { return m_target; }

    float m_stepTime = 0.0f;
    float m_awayTime = 0.0f;
    float m_checkTime = 0.0f;
    float m_baseAlpha = 0.0f;
    float m_baseTime = 0.0f;
    float m_hintAlpha = 0.0f;
    float m_hintTime = 0.0f;
    float m_pulseAlpha = 0.0f;
    float m_pulseTime = 0.0f;
    glm::vec3 m_targetPos{0.0f};

private:
    void setTarget(AGameObject* target);
    void checkCompletion(ATutorialRecord& record);
    void checkLeftObject(float dt);
    void updateWaiting(float dt, ATutorialRecord& record);
    void updateFadeOut(float dt);
    void drawPicture(XKImageSet* set, int32_t index, float x, float y, float c, float depthOffset, float alpha) const;

    AGameFlow* m_flow = nullptr;                 // not owned
    ATutorialWorld* m_world = nullptr;           // not owned
    XKImageSet* m_controllerImages = nullptr;    // retained
    XKImageSet* m_sharedImages = nullptr;
    XKImageSet* m_keyboardImages = nullptr;
    int32_t m_state = kTutorialOff;
    int32_t m_hint = kHintInteract;
    AGameObject* m_target = nullptr;             // retained
};

// What the game flow asks of the engine root and the application around it, and of
// the world manager, gathered in two small interfaces so that the flow never reaches
// up into app/ and a test can drive every state with fakes. The engine root
// implements AGameFlowShell; AWorldManagerPort forwards AGameFlowWorld to the
// process's world manager.
#pragma once

#include <cstdint>
#include <string>

class AAvatar;
struct ASaveSnapshot;
class AWorldSegment;
class AWorldZone;
class XKCameraController;

class AGameFlowShell {
public:
    // The application's quit flag: the main loop ends after the frame in progress.
    virtual void setQuitFlag() = 0;
    // While set the main loop sleeps 8 ms after each frame (the loading screen).
    virtual void setSleepEachFrame(bool sleep) = 0;
    // Whether the main loop updates the current world segment and the world map.
    virtual bool isWorldActive() const = 0;
    virtual void setWorldActive(bool active) = 0;
    // Post effects: the blur / depth blend amount (0..1) and the neutral reset
    // (blend 0, both colour effects off, factors 1, tint white).
    virtual void setPostBlendAmount(float amount) = 0;
    virtual void resetPostParams() = 0;
    // Radians; wrapped into -pi..pi by the engine.
    virtual void setSunAngle(float angle) = 0;
    // The avatar and the world camera's controller; null without them.
    virtual AAvatar* getAvatar() const = 0;
    virtual XKCameraController* getCameraController() const = 0;
    // A blocking wait of the main thread: clears the window to the packed RGBA colour,
    // presents it and pumps the window's events so that the window stays responsive.
    virtual void presentWaitFrame(uint32_t color) = 0;
    // The game cannot go on (its title world cannot be made): the error message box,
    // then the process ends as a start that failed does. A shell that returns (a
    // test's) leaves the flow to set the quit flag.
    virtual void endWithMessage(const char* title, const char* text) = 0;

protected:
    ~AGameFlowShell() = default;
};

// The world manager as the game flow uses it: posters, the flags it polls and the
// registry queries of the current scene. Main thread only.
class AGameFlowWorld {
public:
    virtual ~AGameFlowWorld() = default;

    virtual bool isLoaderIdle() const = 0;
    virtual bool isAwaitedSceneReady() const = 0;
    // The awaited scene will not come (its load failed; logged by the loader).
    virtual bool isAwaitedSceneFailed() const = 0;
    virtual bool isSceneLoaded(const std::string& sceneName, const std::string& zoneName) = 0;
    virtual AWorldSegment* getCurrentSegment() const = 0;
    virtual AWorldZone* getCurrentZone() const = 0;
    virtual AWorldZone* getWorldZone(const std::string& zoneName) = 0;

    virtual void clearLoadQueues() = 0;
    virtual void loadNextScene(const std::string& sceneName, const std::string& zoneName) = 0;
    virtual void wakeLoader() = 0;
    virtual void postStreamScenes() = 0;
    // A save into the slot (1..4) bound now, carrying what it takes of the main
    // thread's objects; the result comes back with the tag.
    virtual void postSaveGame(bool full, uint32_t tag, uint32_t slot, const ASaveSnapshot& snapshot) = 0;
    virtual void postLoadGame() = 0;
    virtual void postSaveSettings(bool withStatistics) = 0;
    virtual void postNewWorld() = 0;
    virtual void postPreloadEffects(int32_t variant) = 0;
    virtual void queueResetWorld(bool replaceZones, const std::string& zoneName) = 0;
    // Makes the loaded scene current; false when it is no longer loaded (the loader
    // took it out to unload it after the caller saw it loaded).
    virtual bool setSceneActive(const std::string& sceneName, const std::string& zoneName) = 0;
    virtual void setSceneVisited(const std::string& sceneName, const std::string& zoneName) = 0;
    // The scene behind the named exit of the current scene; false when none.
    virtual bool getSceneByExit(const std::string& exitName, std::string& sceneName, std::string& entranceName,
        std::string& zoneName) = 0;
    virtual void unloadVisionOutro() = 0;
};

// Forwards to AWorldManager::instance(); without one every query answers idle,
// not loaded or null and every poster does nothing.
class AWorldManagerPort final : public AGameFlowWorld {
public:
    bool isLoaderIdle() const override;
    bool isAwaitedSceneReady() const override;
    bool isAwaitedSceneFailed() const override;
    bool isSceneLoaded(const std::string& sceneName, const std::string& zoneName) override;
    AWorldSegment* getCurrentSegment() const override;
    AWorldZone* getCurrentZone() const override;
    AWorldZone* getWorldZone(const std::string& zoneName) override;
    void clearLoadQueues() override;
    void loadNextScene(const std::string& sceneName, const std::string& zoneName) override;
    void wakeLoader() override;
    void postStreamScenes() override;
    void postSaveGame(bool full, uint32_t tag, uint32_t slot, const ASaveSnapshot& snapshot) override;
    void postLoadGame() override;
    void postSaveSettings(bool withStatistics) override;
    void postNewWorld() override;
    void postPreloadEffects(int32_t variant) override;
    void queueResetWorld(bool replaceZones, const std::string& zoneName) override;
    bool setSceneActive(const std::string& sceneName, const std::string& zoneName) override;
    void setSceneVisited(const std::string& sceneName, const std::string& zoneName) override;
    bool getSceneByExit(const std::string& exitName, std::string& sceneName, std::string& entranceName,
        std::string& zoneName) override;
    void unloadVisionOutro() override;
};

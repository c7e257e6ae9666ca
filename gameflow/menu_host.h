// The calls that the menus, screens, credits, ending and tutorial make on the game
// flow, gathered in one small interface so that they can be driven by a fake in
// tests. AGameFlowHost forwards each call to the process's game flow.
#pragma once

#include "core/service.h"

#include <cstdint>
#include <string>

class AGameFlow;
class XKPostEffects;

// What the menus ask of the engine root and the application (the render preset, the
// window mode, the dim of the world behind a menu). The engine root installs the one
// shell that forwards to itself; without one these calls do nothing.
class AFrontEndShell : public XKService<AFrontEndShell> {
public:
    virtual ~AFrontEndShell() = default;
    // The render-resolution preset 1..4.
    virtual int32_t getResolutionPreset() const = 0;
    // Applies a preset at once (immediate resize).
    virtual void setResolutionPreset(int32_t preset) = 0;
    virtual bool isFullscreen() const = 0;
    virtual void toggleFullscreen() = 0;
    // The dim of the world behind a menu, 0..1 (the post chain's hue-blend amount).
    virtual void setMenuDim(float amount) = 0;
    // The engine's post-effect chain, whose targets and passes the ending draws its
    // ember layer and kaleidoscope with; null draws the ending without them.
    virtual XKPostEffects* getPostEffects() { return nullptr; }
    // The avatar at the origin and the camera controller snapped onto it (the ending).
    virtual void placeAvatarAtOrigin() {}
};

class AFrontEndHost {
public:
    virtual ~AFrontEndHost() = default;

    // The game flow's quit request.
    virtual void requestQuit() = 0;
    // Restarts the current world from its start (the confirmed "restart_world").
    virtual void requestRestartWorld() = 0;
    // Starts a new game in save slot 1..4.
    virtual void startNewGameInSlot(int32_t slot) = 0;
    // Switches to save slot 1..4; saveFirst when the menu was opened in play.
    virtual void switchSlot(int32_t slot, bool saveFirst) = 0;
    virtual void enterCredits() = 0;
    virtual void leaveCredits() = 0;
    virtual void finishOutro() = 0;
    // The name of the current world zone, empty when none is current.
    virtual std::string getCurrentZoneName() const = 0;
    // The definition name (level file path) of the current world segment, empty when none.
    virtual std::string getCurrentSegmentDefinition() const = 0;
    // The avatar respawns on its segment's respawn point and the camera snaps to it.
    virtual void unstuckAvatar() = 0;
    // Whether the world map is open over play.
    virtual bool isWorldMapShown() const = 0;

    // The engine side (AFrontEndShell by default).
    virtual int32_t getResolutionPreset() const = 0;
    virtual void setResolutionPreset(int32_t preset) = 0;
    virtual bool isFullscreen() const = 0;
    virtual void toggleFullscreen() = 0;
    virtual void setMenuDim(float amount) = 0;
    // Asks the world manager's loader (the one writer of the saves) to write the
    // settings file.
    virtual void postSaveSettings() = 0;
};

// Forwards to a game flow (not owned) and to the process's AFrontEndShell and world
// manager; a null flow makes the flow's calls do nothing.
class AGameFlowHost final : public AFrontEndHost {
public:
    explicit AGameFlowHost(AGameFlow* flow = nullptr) : m_flow(flow) {}
    void setFlow(AGameFlow* flow) { m_flow = flow; }
    AGameFlow* getFlow() const { return m_flow; }

    void requestQuit() override;
    void requestRestartWorld() override;
    void startNewGameInSlot(int32_t slot) override;
    void switchSlot(int32_t slot, bool saveFirst) override;
    void enterCredits() override;
    void leaveCredits() override;
    void finishOutro() override;
    std::string getCurrentZoneName() const override;
    std::string getCurrentSegmentDefinition() const override;
    void unstuckAvatar() override;
    bool isWorldMapShown() const override;
    int32_t getResolutionPreset() const override;
    void setResolutionPreset(int32_t preset) override;
    bool isFullscreen() const override;
    void toggleFullscreen() override;
    void setMenuDim(float amount) override;
    void postSaveSettings() override;

private:
    AGameFlow* m_flow = nullptr; // not owned
};

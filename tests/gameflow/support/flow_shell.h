// The engine root as the game-flow tests see it: the quit flag, the world-active
// flag, the avatar and the camera controller; everything else is dropped.
#pragma once

#include "gameflow/game_flow_shell.h"

#include <cstdint>

class FlowShell final : public AGameFlowShell {
public:
    void setQuitFlag() override { quit = true; }
    void setSleepEachFrame(bool) override {}
    bool isWorldActive() const override { return worldActive; }
    void setWorldActive(bool active) override { worldActive = active; }
    void setPostBlendAmount(float) override {}
    void resetPostParams() override {}
    void setSunAngle(float) override {}
    AAvatar* getAvatar() const override { return avatar; }
    XKCameraController* getCameraController() const override { return camera; }
    void presentWaitFrame(uint32_t) override {}
    void endWithMessage(const char*, const char*) override {}

    bool quit = false;
    bool worldActive = true;
    AAvatar* avatar = nullptr;
    XKCameraController* camera = nullptr;
};

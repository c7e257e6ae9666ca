// A front end whose screens, menus, tutorial, ending and credits do nothing, for
// tests that run the game flow without them. Tests that watch one part override it.
#pragma once

#include "core/color.h"
#include "gameflow/game_flow_front_end.h"

#include <cstdint>

// Named only through a pointer parameter of drawTexture, so a declaration is all this header
// needs.
class XKTexture;

class QuietFrontEnd : public AFlowFrontEnd {
public:
    void setup(AGameFlow*) override {}
    // Every update that returns a result answers false, and isTitleClosed does too, on each call;
    // a test that needs the flow to see one of these finish overrides just that method.
    bool updateIntro(float) override { return false; }
    void drawIntro() override {}
    void updateTitle(float) override {}
    bool isTitleClosed() const override { return false; }
    void resetTitle() override {}
    void beginTitleCloseToMenu() override {}
    void beginTitleCloseToGame() override {}
    void drawTitle() override {}
    void openMainMenuOverTitle() override {}
    void openGameMenu() override {}
    bool updateMenu(float) override { return false; }
    void closeMenu() override {}
    void drawMenu() override {}
    // Fixed white on black, so anything that reads the menu colours gets the same pair on every
    // call.
    Color menuTextColor() const override { return kColorWhite; }
    Color menuBackgroundColor() const override { return kColorBlack; }
    void resetLoadingParticles() override {}
    void updateLoading(float) override {}
    void setLoadingFinishing() override {}
    void resetLoading() override {}
    void drawLoading() override {}
    void updateTutorial(float) override {}
    void drawTutorial() override {}
    void startTutorial() override {}
    void startTutorialAt(int32_t) override {}
    void dropTutorialTarget() override {}
    void startOutro() override {}
    void updateOutro(float) override {}
    void finishOutro() override {}
    void drawOutro() override {}
    void startCredits() override {}
    void updateCredits(float) override {}
    void drawCredits() override {}
    // The drawing primitives ignore all their arguments, a null texture pointer included, so
    // nothing reaches any render target.
    void fill(const Color&, float) override {}
    void fillRect(float, float, float, float, const Color&) override {}
    void drawTexture(float, float, XKTexture*, float, const Color&) override {}
};

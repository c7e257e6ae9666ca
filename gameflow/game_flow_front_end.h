// The front end as the game flow drives it: the tutorial, intro, loading, title
// screens, the menus, the ending and the credits behind one interface, so that the
// flow's states can be tested with a fake. The game's set (made by makeGameFrontEnd)
// holds the seven screen objects by value and forwards to them.
#pragma once

#include "core/color.h"

#include <cstdint>
#include <memory>

class AGameFlow;
class ATutorialWorld;
class XKTexture;

class AFlowFrontEnd {
public:
    virtual ~AFlowFrontEnd() = default;

    // Once from AGameFlow::setupStates: what the title sequence's first frames show
    // (its tiles). The other screens follow through setupNext.
    virtual void setup(AGameFlow* flow) = 0;
    // Sets up the next screen left for later (the title sequence's closing picture,
    // the tutorial, the loading screen, the title, the menus with the title's colour
    // scheme and their texts, in this order); false once every screen is set up,
    // true when this call set one up. Each is a few tens of milliseconds of image loading and
    // text rendering on the GL thread, spread over the title sequence's frames.
    virtual bool setupNext() { return false; }

    // Intro: true once it has finished.
    virtual bool updateIntro(float dt) = 0;
    virtual void drawIntro() = 0;

    // Title screen over the main-menu world.
    virtual void updateTitle(float dt) = 0;
    virtual bool isTitleClosed() const = 0;
    virtual void resetTitle() = 0;
    virtual void beginTitleCloseToMenu() = 0;
    virtual void beginTitleCloseToGame() = 0;
    virtual void drawTitle() = 0;

    // Menus: opening, the per-frame update (true once a close has finished; the
    // text alpha is then back at 1), drawing and the close.
    virtual void openMainMenuOverTitle() = 0;
    virtual void openGameMenu() = 0;
    virtual bool updateMenu(float dt) = 0;
    virtual void closeMenu() = 0;
    virtual void drawMenu() = 0;
    virtual Color menuTextColor() const = 0;
    virtual Color menuBackgroundColor() const = 0;

    // Loading screen.
    virtual void resetLoadingParticles() = 0;
    virtual void updateLoading(float dt) = 0;
    virtual void setLoadingFinishing() = 0;
    virtual void resetLoading() = 0;
    virtual void drawLoading() = 0;

    // Tutorial.
    virtual void updateTutorial(float dt) = 0;
    virtual void drawTutorial() = 0;
    virtual void startTutorial() = 0;
    virtual void startTutorialAt(int32_t hint) = 0;
    virtual void dropTutorialTarget() = 0;
    // What the tutorial reads of the avatar and the scene (not owned; null removes it).
    virtual void setTutorialWorld(ATutorialWorld* /*world*/) {}
    // The tutorial's progress as a save keeps it: whether it runs, and its hint.
    virtual bool isTutorialRunning() const { return false; }
    virtual int32_t getTutorialHint() const { return 0; }

    // Ending and credits.
    virtual void startOutro() = 0;
    virtual void updateOutro(float dt) = 0;
    virtual void finishOutro() = 0;
    virtual void drawOutro() = 0;
    virtual void startCredits() = 0;
    virtual void updateCredits(float dt) = 0;
    virtual void drawCredits() = 0;

    // Full-screen drawing of the flow's own screens (window pixels, y down).
    virtual void fill(const Color& color, float alpha) = 0;
    virtual void fillRect(float x0, float y0, float x1, float y1, const Color& color) = 0;
    virtual void drawTexture(float x, float y, XKTexture* texture, float scale, const Color& color) = 0;
};

// The game's front end.
std::unique_ptr<AFlowFrontEnd> makeGameFrontEnd();

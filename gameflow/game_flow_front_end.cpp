// The game's front end: the seven screen objects the game flow shows.
#include "gameflow/game_flow_front_end.h"

#include "gameflow/credits.h"
#include "gameflow/intro_screen.h"
#include "gameflow/loading_screen.h"
#include "gameflow/menu_controller.h"
#include "gameflow/outro.h"
#include "gameflow/screen_draw.h"
#include "gameflow/title_screen.h"
#include "gameflow/tutorial.h"

namespace {

// Implements the flow's front end by holding the seven screens by value and forwarding each call
// to one of them. Setup is split: setup does the intro at once, and setupNext does the rest one
// step per call.
class AGameFrontEnd final : public AFlowFrontEnd {
public:
    // The blitter is released only if setup acquired it, so an object that was never set up leaves
    // it alone.
    ~AGameFrontEnd() override
    {
        if (m_blitterAcquired)
            releaseScreenBlitter();
    }

    // A repeated setup acquires the blitter only once, but it sets up the intro again and restarts
    // the setupNext sequence.
    void setup(AGameFlow* flow) override
    {
        if (!m_blitterAcquired) {
            acquireScreenBlitter();
            m_blitterAcquired = true;
        }
        m_introScreen.setup();
        m_tutorial.setFlow(flow);
        m_outro.setFlow(flow);
        m_credits.setFlow(flow);
        m_flow = flow;
        m_nextSetup = kSetupSupporters;
    }

    // Runs one step per call and then advances. After setup, five calls return true (supporters,
    // tutorial, loading, title, menus). The sixth call reaches kSetupDone, takes the default
    // branch, returns false and stays there. Before any setup, m_nextSetup is kSetupDone, so the
    // first call already returns false.
    bool setupNext() override
    {
        switch (m_nextSetup) {
        case kSetupSupporters:
            m_introScreen.loadSupportersImage();
            break;
        case kSetupTutorial:
            m_tutorial.setup();
            break;
        case kSetupLoading:
            m_loadingScreen.setup();
            break;
        case kSetupTitle:
            m_titleScreen.setup();
            break;
        // The menus step comes after the title step because it copies the title's colour scheme.
        // setupTexts runs only once that scheme is in place.
        case kSetupMenus:
            m_menu.setup(m_flow);
            m_menu.m_colorScheme = m_titleScreen.getScheme();
            m_menu.setupTexts();
            break;
        default:
            return false;
        }
        // Relies on the enum values being consecutive, with kSetupDone last.
        m_nextSetup = static_cast<ASetupStep>(m_nextSetup + 1);
        return true;
    }

    bool updateIntro(float dt) override
    {
        m_introScreen.update(dt);
        return m_introScreen.isDone();
    }
    void drawIntro() override { m_introScreen.draw(); }

    void updateTitle(float dt) override { m_titleScreen.update(dt); }
    bool isTitleClosed() const override { return m_titleScreen.isClosed(); }
    void resetTitle() override { m_titleScreen.reset(); }
    void beginTitleCloseToMenu() override { m_titleScreen.beginCloseToMenu(); }
    void beginTitleCloseToGame() override { m_titleScreen.beginCloseToGame(); }
    void drawTitle() override { m_titleScreen.draw(); }

    void openMainMenuOverTitle() override
    {
        m_menu.openMainMenu();
        m_menu.m_colorScheme = m_titleScreen.getScheme();
    }
    void openGameMenu() override { m_menu.openGameMenu(); }
    // A close is finished in one of two ways. In title mode the title fade must reach 1; otherwise
    // the dim must fall back to 0. Restoring the text alpha lets the next opening start fully
    // visible.
    bool updateMenu(float dt) override
    {
        m_menu.update(dt);
        const bool closed = m_menu.m_closing &&
            (m_menu.m_titleMode ? m_menu.m_titleFade >= 1.0f : m_menu.m_closeDim <= 0.0f);
        if (closed)
            m_menu.m_textAlpha = 1.0f;
        return closed;
    }
    void closeMenu() override { m_menu.close(); }
    void drawMenu() override { m_menu.draw(); }
    Color menuTextColor() const override { return m_menu.getTextColor(); }
    Color menuBackgroundColor() const override { return m_menu.getBackgroundColor(); }

    void resetLoadingParticles() override { m_loadingScreen.freeParticles(); }
    void updateLoading(float dt) override { m_loadingScreen.update(dt); }
    void setLoadingFinishing() override { m_loadingScreen.setFinishing(true); }
    void resetLoading() override { m_loadingScreen.reset(); }
    void drawLoading() override { m_loadingScreen.draw(); }

    void updateTutorial(float dt) override { m_tutorial.update(dt); }
    void drawTutorial() override { m_tutorial.draw(); }
    void startTutorial() override { m_tutorial.start(); }
    void startTutorialAt(int32_t hint) override { m_tutorial.start(hint); }
    void dropTutorialTarget() override { m_tutorial.dropTarget(); }
    // The tutorial reads the open map from the flow itself.
    void setTutorialWorld(ATutorialWorld* world) override { m_tutorial.setWorld(world); }
    bool isTutorialRunning() const override { return m_tutorial.isRunning(); }
    int32_t getTutorialHint() const override { return m_tutorial.getHint(); }

    // The outro is set up on first use, and later starts reuse that setup.
    void startOutro() override
    {
        if (!m_outro.isSetUp())
            m_outro.setup();
        m_outro.start();
    }
    void updateOutro(float dt) override { m_outro.update(dt); }
    void finishOutro() override { m_outro.release(); }
    void drawOutro() override { m_outro.draw(); }
    void startCredits() override
    {
        // The credits open from the settings page and keep the menu's colours.
        m_credits.m_colorScheme = m_menu.m_colorScheme;
        m_credits.start();
    }
    void updateCredits(float dt) override { m_credits.update(dt); }
    void drawCredits() override { m_credits.draw(); }

    // These three drawing calls go straight to the screen_draw functions and touch no screen
    // object.
    void fill(const Color& color, float alpha) override { screenFill(color, alpha); }
    void fillRect(float x0, float y0, float x1, float y1, const Color& color) override
    {
        screenFillRect(x0, y0, x1, y1, color);
    }
    void drawTexture(float x, float y, XKTexture* texture, float scale, const Color& color) override
    {
        screenDrawTexture(x, y, texture, scale, color);
    }

private:
    // The screens setupNext sets up, in its order.
    enum ASetupStep : int32_t {
        // The first step must be 0 and kSetupDone must stay last, because setupNext steps by
        // adding 1 and treats anything past kSetupMenus as done.
        kSetupSupporters = 0,
        kSetupTutorial,
        kSetupLoading,
        kSetupTitle,
        kSetupMenus,
        kSetupDone,
    };

    // The flow's screens, in the order of its state record.
    ATutorial m_tutorial;
    AIntroScreen m_introScreen;
    ALoadingScreen m_loadingScreen;
    AMenuController m_menu;
    ATitleScreen m_titleScreen;
    AOutro m_outro;
    ACredits m_credits;
    // Stored by setup and passed to the menu controller in the menus step.
    AGameFlow* m_flow = nullptr;
    // Starting at kSetupDone makes setupNext a no-op until setup has run.
    ASetupStep m_nextSetup = kSetupDone;
    // Records whether this object holds the screen blitter, so the destructor releases only what
    // setup acquired.
    bool m_blitterAcquired = false;
};

} // namespace

// The only way outside this file to get an AGameFrontEnd; callers see just the AFlowFrontEnd
// interface.
std::unique_ptr<AFlowFrontEnd> makeGameFrontEnd()
{
    return std::make_unique<AGameFrontEnd>();
}

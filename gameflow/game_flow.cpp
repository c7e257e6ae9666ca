// The game flow's state, quit path and update step.
#include "gameflow/game_flow.h"

#include "core/window_size.h"
#include "gameflow/language_texts.h"
#include "platform/analytics.h"
#include "platform/app_host.h"
#include "platform/input_state.h"
#include "render/gl_state.h"
#include "render/resource_mgr.h"

#include <SDL2/SDL.h>

namespace {

// The game states whose frame shows the world behind their screens.
constexpr const char* kWorldDrawnStates[] = {"play", "died", "exit", "gamemenu", "mainmenu", "pre_outro", "credits"};

} // namespace

void AGameFlow::start()
{
    if (XKResourceMgr* resources = XKResourceMgr::instance())
        resources->packAndUploadGuiLayer();
    enterState("intro");
    XKAnalytics* client = XKAnalytics::instance();
    if (client == nullptr)
        return;
    XKAnalytics& analytics = *client;
    analytics.sendInit();
    analytics.startSession();
    analytics.addDesignEvent("steam", "no");
    const XKInputState* input = XKInputState::instance();
    const bool gamepad = input != nullptr && input->m_controller != nullptr;
    analytics.addDesignEvent("gamepad", gamepad ? "yes" : "no");
    const ALanguageTexts* texts = ALanguageTexts::instance();
    analytics.addDesignEvent("language", texts != nullptr ? texts->getLanguage() : kDefaultLanguage);
    // The screen the game runs on; the window's size when the display cannot say.
    SDL_DisplayMode display{};
    const bool haveDisplay = SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetCurrentDisplayMode(0, &display) == 0;
    const int width = haveDisplay ? display.w : g_windowWidth;
    const int height = haveDisplay ? display.h : g_windowHeight;
    analytics.addDesignEvent("device", "screen", std::to_string(width) + "x" + std::to_string(height));
    analytics.addDesignEvent("device", "gl_vendor", getVendorString());
    analytics.addDesignEvent("device", "gl_version", getVersionString());
    analytics.addDesignEvent("device", "gl_renderer", getRendererString());
    analytics.addDesignEvent("device", "gl_shaderv", getShaderVersionString());
}

void AGameFlow::update(float dt)
{
    if (XKAnalytics* analytics = XKAnalytics::instance())
        analytics->tick(dt);
    if (m_stateCallback)
        m_stateCallback(dt);
}

void AGameFlow::enterState(const std::string& name, StateCallback callback)
{
    m_stateName = name;
    m_stateCallback = std::move(callback);
}

bool AGameFlow::isWorldDrawn() const
{
    for (const char* state : kWorldDrawnStates) {
        if (m_stateName == state)
            return true;
    }
    return false;
}

void AGameFlow::requestQuit()
{
    if (m_host != nullptr)
        m_host->requestQuit();
}

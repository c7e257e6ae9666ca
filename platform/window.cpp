// SDL window, GL context and window-mode operations. The window icon is a PNG of
// the data set handed to SDL.
#include "platform/window.h"

#include "core/log.h"
#include "core/png_decoder.h"
#include "core/window_size.h"

int clampRefreshRate(bool modeRead, int reportedHz)
{
    // For example, a 0 Hz or unread mode gives 60, 144 stays 144, 300 becomes 240 and 15 becomes
    // 20.
    int hz = (modeRead && reportedHz != 0) ? reportedHz : kFallbackRefreshRate;
    if (hz < kMinRefreshRate)
        hz = kMinRefreshRate;
    if (hz > kMaxRefreshRate)
        hz = kMaxRefreshRate;
    return hz;
}

bool XKWindow::initSdl()
{
    // The crash and quit handlers for SIGINT and SIGTERM are installed before SDL
    // starts; SDL must not put its own in their place.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER) < 0) {
        logError("SDL_INIT_VIDEO failure\n");
        return false;
    }
    // The flag is set as soon as SDL is up, so destroy() shuts SDL down even if the window or
    // context later fails.
    m_sdlStarted = true;
    // The core profile asks for GL 3.3. Otherwise a GL 1.2 context is requested with no profile
    // mask.
    if (m_coreProfile) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    } else {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RETAINED_BACKING, 0);
    // A depth buffer is only requested when m_depthBuffer is set; by default the window has none.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, m_depthBuffer ? 24 : 0);
    SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);
    return true;
}

bool XKWindow::create(bool fullscreen)
{
    Uint32 flags = SDL_WINDOW_OPENGL;
    // Desktop fullscreen keeps the desktop's display mode. A windowed start is resizable and
    // maximised, with m_width x m_height as its size before maximising.
    flags |= fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : (SDL_WINDOW_RESIZABLE | SDL_WINDOW_MAXIMIZED);
    m_handle = SDL_CreateWindow(m_title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, m_width, m_height,
        flags);
    if (m_handle == nullptr) {
        logError("SDL_CreateWindow failed\n");
        return false;
    }
    m_fullscreen = fullscreen;
    SDL_SetWindowMinimumSize(m_handle, kMinWindowWidth, kMinWindowHeight);
    m_context = SDL_GL_CreateContext(m_handle);
    // A window whose context failed stays open here; destroy() releases it.
    if (m_context == nullptr) {
        logError("SDL_GL_CreateContext failed\n");
        return false;
    }
    SDL_GL_MakeCurrent(m_handle, m_context);
    // The size is read back because maximising or fullscreen change it from the one requested. The
    // global window size follows the actual one.
    SDL_GetWindowSize(m_handle, &m_width, &m_height);
    g_windowWidth = m_width;
    g_windowHeight = m_height;
    // Vertical sync counts as on only when setting it succeeded and the driver then reports an
    // interval of 1.
    m_vsync = SDL_GL_SetSwapInterval(1) == 0 && SDL_GL_GetSwapInterval() == 1;
    readRefreshRate();
    SDL_ShowCursor(SDL_DISABLE);
    SDL_DisableScreenSaver();
    loadIcon();
    return true;
}

void XKWindow::readRefreshRate()
{
    // The mode is zeroed, so an unread mode carries refresh_rate 0 and clampRefreshRate falls back
    // to 60 Hz either way.
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(m_handle);
    const bool modeRead = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0;
    m_refreshRate = clampRefreshRate(modeRead, mode.refresh_rate);
}

void XKWindow::loadIcon()
{
    XKImageBuffer image;
    if (!loadImageBufferRGBA(image, kWindowIconPath))
        return; // the game runs without an icon
    // Bytes R, G, B, A in memory order, whatever the machine's byte order.
    m_icon = SDL_CreateRGBSurfaceWithFormat(0, image.width, image.height, 32, SDL_PIXELFORMAT_RGBA32);
    if (m_icon == nullptr)
        return;
    // Rows are copied one at a time because the surface's pitch may be wider than width x 4 bytes,
    // while the decoded image rows are packed tightly.
    for (int32_t row = 0; row < image.height; ++row) {
        SDL_memcpy(static_cast<uint8_t*>(m_icon->pixels) + static_cast<size_t>(row) * m_icon->pitch,
            image.pixels + static_cast<size_t>(row) * image.width * 4, static_cast<size_t>(image.width) * 4);
    }
    SDL_SetWindowIcon(m_handle, m_icon);
}

void XKWindow::destroy()
{
    // Fullscreen is left while the window still exists. The context is deleted before its window,
    // and SDL is shut down last. Each handle is zeroed, so a second call does nothing.
    if (m_handle != nullptr && m_fullscreen) {
        SDL_SetWindowFullscreen(m_handle, 0);
        m_fullscreen = false;
    }
    if (m_context != nullptr) {
        SDL_GL_DeleteContext(m_context);
        m_context = nullptr;
    }
    if (m_handle != nullptr) {
        SDL_DestroyWindow(m_handle);
        m_handle = nullptr;
    }
    if (m_sdlStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        m_sdlStarted = false;
    }
    if (m_icon != nullptr) {
        SDL_FreeSurface(m_icon);
        m_icon = nullptr;
    }
}

std::string XKWindow::fullTitle() const
{
    return m_subtitle.empty() ? m_title : m_title + kWindowSubtitleSeparator + m_subtitle;
}

void XKWindow::updateTitle()
{
    if (m_handle != nullptr)
        SDL_SetWindowTitle(m_handle, fullTitle().c_str());
}

void XKWindow::setSubtitle(const std::string& subtitle)
{
    m_subtitle = subtitle;
    updateTitle();
}

void XKWindow::setSize(int32_t width, int32_t height)
{
    // The size is stored even without a window, so a later create() opens at that size.
    m_width = width;
    m_height = height;
    if (m_handle == nullptr)
        return;
    // A maximised window keeps its size on some window managers until restored.
    if ((SDL_GetWindowFlags(m_handle) & SDL_WINDOW_MAXIMIZED) != 0)
        SDL_RestoreWindow(m_handle);
    SDL_SetWindowSize(m_handle, width, height);
}

void XKWindow::setBorderless(bool borderless)
{
    if (m_handle != nullptr)
        SDL_SetWindowBordered(m_handle, borderless ? SDL_FALSE : SDL_TRUE);
}

void XKWindow::maximize()
{
    if (m_handle != nullptr)
        SDL_MaximizeWindow(m_handle);
}

void XKWindow::center()
{
    if (m_handle != nullptr)
        SDL_SetWindowPosition(m_handle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

void XKWindow::raise()
{
    if (m_handle != nullptr)
        SDL_RaiseWindow(m_handle);
}

void XKWindow::swap()
{
    if (m_handle != nullptr)
        SDL_GL_SwapWindow(m_handle);
}

void XKWindow::setFullscreen(bool fullscreen)
{
    if (m_handle == nullptr)
        return;
    // Desktop fullscreen changes no display mode, so switching back and forth leaves the window in
    // place.
    SDL_SetWindowFullscreen(m_handle, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    m_fullscreen = fullscreen;
}

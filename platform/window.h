// The game window: one SDL window with one OpenGL context (3.3 core, double
// buffered, no depth buffer of its own: depth lives in the render targets).
// Fullscreen, borders and size change in place; the window is never re-created.
// Main thread only.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>

constexpr const char* kWindowTitle = "Veldrune";
constexpr const char* kWindowSubtitleSeparator = " :: ";
constexpr const char* kWindowIconPath = "data/gui/icon.png";
constexpr int32_t kBorderedWindowWidth = 1440;    // pixels, Shift+F5 / Shift+F6
constexpr int32_t kBorderedWindowHeight = 900;    // pixels
constexpr int32_t kBorderlessWindowWidth = 1920;  // pixels, F6
constexpr int32_t kBorderlessWindowHeight = 1080; // pixels
constexpr int kMinRefreshRate = 20;                 // Hz
constexpr int kMaxRefreshRate = 240;                // Hz
constexpr int kFallbackRefreshRate = 60;            // Hz, when the display reports none

// The display's refresh rate in Hz as the loop uses it. A mode that could not be
// read, or one that reports 0 Hz (meaning "unknown"), counts as 60 Hz; the result is
// kept within 20..240 Hz.
int clampRefreshRate(bool modeRead, int reportedHz);

class XKWindow {
public:
    XKWindow() = default;
    ~XKWindow() { destroy(); }
    XKWindow(const XKWindow&) = delete;
    XKWindow& operator=(const XKWindow&) = delete;

    // Starts SDL (timer, video, haptics, game controllers) and sets the GL
    // attributes of the context to come. False (one error line) when SDL fails.
    bool initSdl();
    // Creates the window (desktop fullscreen, or maximised and resizable) and its GL
    // context, switches vertical sync on and reads the display's refresh rate.
    // False (one error line) when the window or the context cannot be made.
    bool create(bool fullscreen);
    // Leaves fullscreen, deletes the context, destroys the window, shuts SDL down.
    // Safe to call twice.
    void destroy();

    // The title, or title + " :: " + subtitle when a subtitle is set.
    std::string fullTitle() const;
    void updateTitle();
    void setSubtitle(const std::string& subtitle);

    void setSize(int32_t width, int32_t height);
    void setBorderless(bool borderless);
    void maximize();
    void center();
    void raise();
    void swap();
    void setFullscreen(bool fullscreen);
    int32_t getRefreshRate() const { return m_refreshRate; }
    bool isFullscreen() const { return m_fullscreen; }
    // Whether presenting waits for the display; when not, the main loop paces itself.
    bool hasVsync() const { return m_vsync; }
    bool exists() const { return m_handle != nullptr && m_context != nullptr; }
    SDL_Window* handle() const { return m_handle; }

    SDL_Window* m_handle = nullptr;
    SDL_GLContext m_context = nullptr;
    std::string m_title = kWindowTitle;
    std::string m_subtitle;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_refreshRate = 60; // Hz, 20..240
    bool m_fullscreen = false;
    bool m_coreProfile = true;
    bool m_depthBuffer = false;
    SDL_Surface* m_icon = nullptr;
    bool m_vsync = false;
    bool m_sdlStarted = false;

private:
    void readRefreshRate();
    void loadIcon();
};

// Driving the running game from a test, a soak run or a benchmark: frames are
// stepped through a hook (the application's one-frame call), input arrives only as
// synthetic SDL events, and the window's pixels are read back, written as PNG files
// and checked for blank frames. Knows nothing of the game above the render layer:
// what a frame is and where the avatar stands come in as function objects.
// Header only, so that benchmarks can use it without the test support library.
// Main thread only (the thread of the GL context).
#pragma once

#include "render/gl_state.h"
#include "render/gl_utils.h"

#include <SDL2/SDL.h>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace gamedriver {

constexpr float kStickFull = 32767.0f;          // raw SDL axis value of a full push
constexpr int kStuckFrames = 12;                // frames without progress before a detour
constexpr int kDetourFrames = 8;                // frames of one detour step
constexpr int kBackOffFrames = 3;               // frames of backing away before a detour step
constexpr float kProgressEpsilon = 20.0f;       // world units that count as progress
constexpr double kMostCommonColourShare = 0.8;  // a frame with one colour over this share is blank
constexpr int kMinDistinctColours = 16;         // fewer distinct colours: blank
constexpr double kWaitSeconds = 120.0;          // wall-clock bound of every wait
constexpr int kPauseFrameLimit = 2000;          // frames a walk waits out while the game takes no presses

// One pushed key event (down or up); the key code with its scan code.
inline bool pushKey(SDL_Keycode key, bool down, Uint16 mod = KMOD_NONE)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    event.key.keysym.mod = mod;
    return SDL_PushEvent(&event) == 1;
}

inline bool pushControllerButton(Uint8 button, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    event.cbutton.button = button;
    event.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return SDL_PushEvent(&event) == 1;
}

// The left stick at (x, y), each in -1..1 with y pointing up (the game's +y).
inline bool pushStick(float x, float y)
{
    SDL_Event event{};
    event.type = SDL_CONTROLLERAXISMOTION;
    event.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
    event.caxis.value = static_cast<Sint16>(std::clamp(x, -1.0f, 1.0f) * kStickFull);
    bool ok = SDL_PushEvent(&event) == 1;
    event.caxis.axis = SDL_CONTROLLER_AXIS_LEFTY;
    event.caxis.value = static_cast<Sint16>(std::clamp(-y, -1.0f, 1.0f) * kStickFull);
    ok = SDL_PushEvent(&event) == 1 && ok;
    return ok;
}

// A frame read back from the window: RGBA8, rows from the top.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// The default framebuffer's back buffer, where a frame is drawn before its swap:
// the caller draws the frame again and reads it before anything presents it (what
// a swap leaves behind is undefined). The framebuffer is bound through the
// engine's binding cache, so the next frame's state stays known.
inline Screenshot readBackBuffer(int width, int height)
{
    Screenshot shot;
    if (width <= 0 || height <= 0)
        return shot;
    shot.width = width;
    shot.height = height;
    shot.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    bindDefaultFramebuffer();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, shot.rgba.data());
    // GL counts rows from the bottom.
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> swapped(row);
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* top = shot.rgba.data() + static_cast<size_t>(y) * row;
        uint8_t* bottom = shot.rgba.data() + static_cast<size_t>(height - 1 - y) * row;
        std::copy(top, top + row, swapped.data());
        std::copy(bottom, bottom + row, top);
        std::copy(swapped.data(), swapped.data() + row, bottom);
    }
    return shot;
}

// What a blank-frame check saw: the number of distinct colours (alpha ignored) and
// the share of the most common one.
struct ColourSpread {
    int distinctColours = 0;
    double mostCommonShare = 1.0;
    bool isBlank() const { return distinctColours < kMinDistinctColours || mostCommonShare > kMostCommonColourShare; }
};

inline ColourSpread measureColours(const Screenshot& shot)
{
    ColourSpread spread;
    const size_t pixels = static_cast<size_t>(shot.width) * static_cast<size_t>(shot.height);
    if (pixels == 0 || shot.rgba.size() < pixels * 4)
        return spread;
    std::unordered_map<uint32_t, size_t> counts;
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* p = shot.rgba.data() + i * 4;
        ++counts[static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16];
    }
    size_t most = 0;
    for (const auto& entry : counts)
        most = std::max(most, entry.second);
    spread.distinctColours = static_cast<int>(counts.size());
    spread.mostCommonShare = static_cast<double>(most) / static_cast<double>(pixels);
    return spread;
}

// Writes the frame as an RGBA PNG file; false when the file cannot be written.
inline bool writePng(const std::string& path, const Screenshot& shot)
{
    if (shot.width <= 0 || shot.height <= 0)
        return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (png != nullptr && info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(shot.width), static_cast<png_uint_32>(shot.height), 8,
            PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < shot.height; ++y) {
            png_write_row(png,
                const_cast<png_bytep>(shot.rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(shot.width) * 4));
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

// Steps the game one frame at a time through its hook and keeps the wall-clock
// time of each frame. Every wait has a frame limit, so a game that is stuck ends
// the wait instead of hanging the caller.
class GameDriver {
public:
    // The hook runs one frame and answers whether the game goes on.
    using FrameHook = std::function<bool()>;
    using Condition = std::function<bool()>;
    using Position = std::function<glm::vec2()>;

    explicit GameDriver(FrameHook frame) : m_frame(std::move(frame)) {}

    // One frame; false once the game has ended (then no further frame runs).
    bool step()
    {
        if (m_ended)
            return false;
        const auto begin = std::chrono::steady_clock::now();
        m_ended = !m_frame();
        m_lastFrameSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        ++m_frames;
        return !m_ended;
    }
    // count frames, fewer when the game ends first.
    bool step(int count)
    {
        for (int i = 0; i < count; ++i) {
            if (!step())
                return false;
        }
        return true;
    }
    // Frames until the condition holds (checked before each frame); false when the
    // frame limit, kWaitSeconds of wall-clock time (loading runs on its own thread
    // at its own pace) or the end of the game came first.
    bool stepUntil(const Condition& done, int frameLimit)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kWaitSeconds);
        for (int i = 0; i < frameLimit && std::chrono::steady_clock::now() < deadline; ++i) {
            if (done())
                return true;
            if (!step())
                return done();
        }
        return done();
    }
    // A key pressed, held for holdFrames frames and let go.
    void tapKey(SDL_Keycode key, int holdFrames = 2, Uint16 mod = KMOD_NONE)
    {
        pushKey(key, true, mod);
        step(holdFrames);
        pushKey(key, false, mod);
        step();
    }
    void tapButton(Uint8 button, int holdFrames = 2)
    {
        pushControllerButton(button, true);
        step(holdFrames);
        pushControllerButton(button, false);
        step();
    }

    // Holds the direction keys (W, A, S, D) nearest to the direction (x, y with y
    // up; zero lets every key go). Only changes are pushed.
    void holdDirection(glm::vec2 direction)
    {
        constexpr float kAxisShare = 0.38f; // sin 22.5 degrees: eight directions
        const float length = glm::length(direction);
        const glm::vec2 d = length > 1e-6f ? direction / length : glm::vec2(0.0f);
        const bool want[4] = {d.y > kAxisShare, d.x < -kAxisShare, d.y < -kAxisShare, d.x > kAxisShare};
        constexpr SDL_Keycode kKeys[4] = {SDLK_w, SDLK_a, SDLK_s, SDLK_d};
        for (int i = 0; i < 4; ++i) {
            if (want[i] != m_held[i]) {
                pushKey(kKeys[i], want[i]);
                m_held[i] = want[i];
            }
        }
    }

    // Steers with the direction keys toward the target until arrived() holds,
    // frameLimit frames at most. Where the avatar makes no headway it backs away
    // from the target a little, walks sideways for a while (left and right by
    // turns) and tries again from there: a pocket of rocks on the way is left the
    // way it was entered. While paused() holds (the game takes no presses, as
    // during a save) the keys are let go and pressed again after it, and those
    // frames (kPauseFrameLimit at most) do not count. The keys are let go at the
    // end. True when arrived() held.
    bool walkToward(glm::vec2 target, const Position& position, const Condition& arrived, int frameLimit,
        const Condition& paused = {})
    {
        glm::vec2 best = position();
        int sinceProgress = 0;
        int detour = 0;
        int detourSide = 1;
        bool detourEnded = false;
        int pausedFrames = 0;
        bool done = false;
        for (int walked = 0; walked < frameLimit && !done;) {
            if (arrived()) {
                done = true;
                break;
            }
            if (paused && paused() && pausedFrames < kPauseFrameLimit) {
                ++pausedFrames;
                holdDirection(glm::vec2(0.0f));
                if (!step())
                    break;
                continue;
            }
            ++walked;
            const glm::vec2 here = position();
            if (detourEnded) {
                // Headway counts from where the detour left the avatar.
                best = here;
                detourEnded = false;
            }
            glm::vec2 toward = target - here;
            const float distance = glm::length(toward);
            if (distance < glm::length(target - best) - kProgressEpsilon) {
                best = here;
                sinceProgress = 0;
            } else if (++sinceProgress > kStuckFrames && detour == 0) {
                detour = kBackOffFrames + kDetourFrames;
                detourSide = -detourSide;
                sinceProgress = 0;
            }
            glm::vec2 direction = distance > 1e-3f ? toward / distance : glm::vec2(0.0f);
            if (detour > 0) {
                --detour;
                direction = detour >= kDetourFrames ? -direction
                                                     : glm::vec2(-direction.y, direction.x) * static_cast<float>(detourSide);
                detourEnded = detour == 0;
            }
            holdDirection(direction);
            if (!step()) {
                done = arrived();
                break;
            }
        }
        if (!done)
            done = arrived();
        holdDirection(glm::vec2(0.0f));
        return done;
    }

    int frames() const { return m_frames; }
    bool hasEnded() const { return m_ended; }
    double lastFrameSeconds() const { return m_lastFrameSeconds; }

private:
    FrameHook m_frame;
    bool m_ended = false;
    bool m_held[4] = {false, false, false, false}; // W, A, S, D
    int m_frames = 0;
    double m_lastFrameSeconds = 0.0;
};

} // namespace gamedriver

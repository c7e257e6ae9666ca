// The global window size: the client area of the game window in pixels, read by
// every renderer (viewports, projections, render targets). 1440 x 900 until the
// window exists; the window keeps it current on creation and on every resize.
#pragma once

#include <cstdint>

constexpr int32_t kDefaultWindowWidth = 1440;  // pixels
constexpr int32_t kDefaultWindowHeight = 900;  // pixels
// The smallest window the game lets the player make; its menus and screens keep
// every text in its place down to this size.
constexpr int32_t kMinWindowWidth = 640;       // pixels
constexpr int32_t kMinWindowHeight = 360;      // pixels

extern int32_t g_windowWidth;
extern int32_t g_windowHeight;

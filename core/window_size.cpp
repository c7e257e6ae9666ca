// Storage of the global window size.
#include "core/window_size.h"

int32_t g_windowWidth = kDefaultWindowWidth;
int32_t g_windowHeight = kDefaultWindowHeight;

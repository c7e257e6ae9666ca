// Storage of the global window size.
#include "platform/window_size.h"

int32_t g_windowWidth = kDefaultWindowWidth;
int32_t g_windowHeight = kDefaultWindowHeight;

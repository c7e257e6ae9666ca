// The four interface colour schemes that the title screen, the menus and the credits
// share: a veil tint laid over the world and a text colour. Scheme 1 is also the
// fallback for any number outside 1..4.
#pragma once

#include "core/color.h"

#include <cstdint>

constexpr int32_t kMenuSchemeCount = 4;

// The veil (background tint) of a scheme, alpha 128.
Color getMenuSchemeBackground(int32_t scheme);
// The text colour of a scheme, opaque.
Color getMenuSchemeText(int32_t scheme);

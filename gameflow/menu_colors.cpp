// The interface colour schemes.
#include "gameflow/menu_colors.h"

// Any scheme other than 2, 3 or 4, scheme 1 included, takes the default veil.
Color getMenuSchemeBackground(int32_t scheme)
{
    switch (scheme) {
    case 2: return {61, 0, 62, 128};
    case 3: return {0, 6, 123, 128};
    case 4: return {0, 42, 5, 128};
    default: return {67, 0, 0, 128};
    }
}

// Only schemes 2 and 3 have their own text colour; every other number, 4 included, takes the
// default.
Color getMenuSchemeText(int32_t scheme)
{
    switch (scheme) {
    case 2: return {0, 255, 210, 255};
    case 3: return {0, 255, 162, 255};
    default: return {246, 255, 0, 255};
    }
}

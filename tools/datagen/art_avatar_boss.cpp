// The avatar boss's colour table ("avatar_boss.clr"): the avatar's second figure in
// colours of its own, laid out as the avatar's land row (0 legs and arms, 1 cloak, 2
// head, 3 to 5 shades for its fireflies, 6 its effects, 7 a light), a night-blue cloak
// with pale limbs and silver hair, so that the figure reads as the avatar's double
// once its fade from the avatar's colours is over. Its figure is the avatar's own sit
// animation of either variant.
#include "art_creature_colors.h"
#include "datagen.h"

#include <array>
#include <string>

namespace {

using namespace datagen::art;

constexpr int kColumns = 8;
constexpr int kRows = 2;

constexpr std::array<Rgba, kColumns> kOwn{{
    {214, 220, 236, 255}, // legs and arms
    {40, 58, 138, 255},   // cloak
    {200, 204, 216, 255}, // hair
    {90, 120, 220, 255},  // fireflies: three shades
    {170, 196, 255, 255},
    {240, 226, 150, 255},
    {150, 230, 250, 255}, // effects
    {255, 250, 236, 255}, // light
}};

// The same in every light but the cave's, where it is lifted a little to stay readable.
Rgba avatarBossColor(const std::string& scheme, int column, int row)
{
    Rgba c = kOwn[static_cast<size_t>(column)];
    if (row == 1) // the second row (unused by the game) a shade darker
        c = shadeBy(c, 0.85f);
    if (scheme == "cave_dark")
        c = shadeBy(c, 1.15f);
    return c;
}

const CreatureColorRegistration kAvatarBossTable{{"avatar_boss", 36, 8, kColumns, kRows, avatarBossColor}};

} // namespace

// Colour schemes and colour tables: every ".clr" table names one rectangle, the same
// in every scheme image of data/colors/00_schemes/; a scheme gives the rectangles
// their colours. A new table is one line in kTables and a ramp per scheme. The
// avatar's table is given cell by cell instead: its colours are picked per scheme to
// stand off that scheme's ground, paths, water and shade.
#include "art_common.h"
#include "art_creature_colors.h"
#include "datagen.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

using datagen::art::Rgba;

constexpr int kSchemeWidth = 64;  // pixels
constexpr int kSchemeHeight = 32; // pixels

// A table's rectangle in the scheme image: w colours per palette, h palettes.
struct Table {
    const char* name;
    int x, y, w, h;
};

constexpr std::array<Table, 10> kTables{{
    {"ground", 0, 0, 16, 32}, // 32 bands of ground colours, low to high
    {"ground_slope", 16, 0, 16, 4},
    {"ground_path", 16, 4, 16, 4},
    {"ground_pattern", 16, 8, 16, 4},
    {"ground_pattern2", 16, 12, 16, 4},
    {"ground_water", 16, 16, 8, 1},
    {"stone1", 32, 0, 4, 8},
    {"collectable", 36, 0, 4, 4},
    {"collectable_fruit", 40, 0, 4, 4},
    {"wind", 16, 20, 8, 4}, // wind particles: across by the wind's noise, down by strength
}};

// Colours of one table: corner colours blended across its columns (left to right)
// and rows (top to bottom).
struct Ramp {
    Rgba topLeft, topRight, bottomLeft, bottomRight;
};

// The avatar's palettes: row 0 colours the figure on land, row 1 (avatar_swim.clr)
// the swimming figure. Columns: 0 legs and arms, 1 cloak, 2 head, 3 to 5 shades of
// the three for the figure's random colour, 6 the avatar's own effects, 7 a light.
constexpr Table kAvatarTable{"avatar", 44, 0, 8, 2};
using AvatarPalette = std::array<std::array<Rgba, 8>, 2>;

struct Scheme {
    const char* name;
    std::array<Ramp, kTables.size()> ramps; // in the order of kTables
    AvatarPalette avatar;
};

// clang-format off
const std::array<Scheme, 5> kSchemes{{
    {"afternoon_sunny", {{
        {{196, 186, 128, 255}, {226, 214, 150, 255}, {86, 132, 70, 255}, {120, 162, 88, 255}},   // ground
        {{142, 128, 96, 255}, {176, 160, 118, 255}, {108, 96, 74, 255}, {140, 124, 94, 255}},    // ground_slope
        {{214, 196, 150, 255}, {236, 220, 176, 255}, {190, 170, 126, 255}, {212, 194, 150, 255}}, // ground_path
        {{120, 170, 96, 255}, {160, 198, 112, 255}, {96, 146, 82, 255}, {132, 176, 96, 255}},    // ground_pattern
        {{182, 200, 110, 255}, {214, 224, 136, 255}, {150, 178, 96, 255}, {186, 204, 118, 255}}, // ground_pattern2
        {{64, 128, 160, 255}, {150, 206, 220, 255}, {64, 128, 160, 255}, {150, 206, 220, 255}},  // ground_water
        {{150, 146, 140, 255}, {206, 202, 194, 255}, {120, 124, 132, 255}, {186, 188, 196, 255}}, // stone1
        {{236, 228, 250, 255}, {255, 250, 255, 255}, {214, 236, 250, 255}, {250, 255, 255, 255}}, // collectable
        {{226, 94, 72, 255}, {250, 170, 84, 255}, {206, 64, 96, 255}, {244, 136, 120, 255}},     // collectable_fruit
        {{236, 240, 226, 255}, {250, 252, 240, 255}, {214, 226, 206, 255}, {240, 246, 232, 255}}, // wind
    }},
    // Light yellow-green ground: a crimson cloak, dark limbs and chestnut hair.
    {{{{{56, 48, 84, 255}, {206, 38, 52, 255}, {140, 78, 44, 255}, {150, 28, 40, 255},
        {230, 84, 90, 255}, {96, 88, 132, 255}, {140, 224, 232, 255}, {250, 244, 230, 255}}},
      {{{56, 48, 84, 255}, {214, 44, 58, 255}, {150, 86, 50, 255}, {156, 32, 44, 255},
        {236, 92, 96, 255}, {104, 96, 140, 255}, {150, 230, 236, 255}, {252, 248, 236, 255}}}}}},
    {"evening_calm", {{
        {{150, 128, 140, 255}, {180, 156, 160, 255}, {62, 92, 96, 255}, {86, 118, 112, 255}},    // ground
        {{108, 92, 104, 255}, {138, 118, 128, 255}, {80, 70, 86, 255}, {106, 92, 108, 255}},     // ground_slope
        {{176, 150, 150, 255}, {202, 176, 170, 255}, {150, 126, 130, 255}, {176, 150, 150, 255}}, // ground_path
        {{86, 124, 118, 255}, {112, 150, 136, 255}, {68, 104, 104, 255}, {92, 128, 120, 255}},   // ground_pattern
        {{132, 146, 118, 255}, {160, 170, 136, 255}, {108, 124, 104, 255}, {134, 148, 120, 255}}, // ground_pattern2
        {{44, 70, 112, 255}, {116, 150, 190, 255}, {44, 70, 112, 255}, {116, 150, 190, 255}},    // ground_water
        {{118, 110, 124, 255}, {164, 156, 170, 255}, {96, 94, 114, 255}, {146, 142, 162, 255}},  // stone1
        {{220, 206, 240, 255}, {244, 236, 255, 255}, {196, 214, 244, 255}, {232, 242, 255, 255}}, // collectable
        {{196, 78, 92, 255}, {226, 140, 100, 255}, {176, 56, 110, 255}, {214, 112, 130, 255}},   // collectable_fruit
        {{214, 206, 226, 255}, {236, 230, 246, 255}, {190, 190, 212, 255}, {222, 220, 238, 255}}, // wind
    }},
    // Mauve ground and teal shade: a warmer red cloak, dark limbs, lighter hair.
    {{{{{48, 40, 74, 255}, {232, 72, 52, 255}, {176, 104, 60, 255}, {176, 48, 40, 255},
        {246, 120, 88, 255}, {90, 80, 124, 255}, {150, 230, 236, 255}, {252, 244, 226, 255}}},
      {{{48, 40, 74, 255}, {236, 80, 58, 255}, {184, 112, 66, 255}, {180, 52, 44, 255},
        {248, 128, 96, 255}, {96, 86, 130, 255}, {160, 236, 240, 255}, {254, 248, 232, 255}}}}}},
    {"morning_mist", {{ // the deeper woods and waters: pale, cool green under a grey sky
        {{176, 190, 176, 255}, {200, 212, 198, 255}, {92, 126, 112, 255}, {120, 150, 132, 255}},  // ground
        {{126, 136, 130, 255}, {156, 166, 158, 255}, {96, 104, 102, 255}, {124, 132, 128, 255}},  // ground_slope
        {{206, 212, 200, 255}, {226, 230, 218, 255}, {182, 190, 178, 255}, {204, 210, 198, 255}}, // ground_path
        {{112, 156, 140, 255}, {146, 186, 162, 255}, {90, 134, 120, 255}, {124, 166, 142, 255}},  // ground_pattern
        {{164, 190, 170, 255}, {196, 214, 190, 255}, {140, 168, 150, 255}, {170, 194, 168, 255}}, // ground_pattern2
        {{60, 112, 140, 255}, {140, 192, 210, 255}, {60, 112, 140, 255}, {140, 192, 210, 255}},   // ground_water
        {{140, 146, 150, 255}, {196, 200, 204, 255}, {114, 122, 134, 255}, {176, 182, 194, 255}}, // stone1
        {{232, 236, 252, 255}, {250, 252, 255, 255}, {214, 236, 250, 255}, {250, 255, 255, 255}}, // collectable
        {{214, 88, 96, 255}, {240, 160, 110, 255}, {196, 64, 110, 255}, {232, 130, 140, 255}},    // collectable_fruit
        {{230, 238, 236, 255}, {246, 250, 248, 255}, {210, 224, 222, 255}, {236, 244, 242, 255}}, // wind
    }},
    // Pale green-grey ground: a deep crimson cloak, dark limbs and dark hair.
    {{{{{44, 36, 72, 255}, {196, 28, 58, 255}, {112, 60, 38, 255}, {140, 22, 44, 255},
        {222, 76, 96, 255}, {84, 76, 124, 255}, {120, 214, 226, 255}, {250, 244, 230, 255}}},
      {{{44, 36, 72, 255}, {204, 34, 62, 255}, {122, 68, 42, 255}, {146, 26, 48, 255},
        {228, 84, 102, 255}, {92, 84, 132, 255}, {130, 222, 232, 255}, {252, 248, 236, 255}}}}}},
    {"dusk_ember", {{ // the high crags at dusk: ochre rock and rust, violet shade
        {{190, 140, 100, 255}, {214, 166, 120, 255}, {104, 76, 86, 255}, {132, 98, 100, 255}},    // ground
        {{140, 100, 84, 255}, {170, 126, 104, 255}, {96, 70, 74, 255}, {124, 92, 92, 255}},       // ground_slope
        {{214, 176, 138, 255}, {234, 200, 160, 255}, {188, 150, 120, 255}, {210, 174, 142, 255}}, // ground_path
        {{150, 120, 90, 255}, {180, 150, 110, 255}, {120, 96, 80, 255}, {152, 124, 96, 255}},     // ground_pattern
        {{196, 160, 100, 255}, {222, 188, 124, 255}, {166, 134, 90, 255}, {196, 164, 110, 255}},  // ground_pattern2
        {{56, 76, 120, 255}, {136, 150, 196, 255}, {56, 76, 120, 255}, {136, 150, 196, 255}},     // ground_water
        {{140, 124, 120, 255}, {196, 180, 170, 255}, {110, 100, 110, 255}, {174, 160, 164, 255}}, // stone1
        {{236, 224, 250, 255}, {255, 246, 255, 255}, {216, 228, 250, 255}, {250, 250, 255, 255}}, // collectable
        {{220, 80, 60, 255}, {248, 160, 70, 255}, {200, 56, 80, 255}, {240, 130, 100, 255}},      // collectable_fruit
        {{240, 226, 210, 255}, {252, 242, 230, 255}, {220, 206, 196, 255}, {244, 232, 222, 255}}, // wind
    }},
    // Warm ochre ground: a dark crimson cloak, near-black limbs and pale hair.
    {{{{{34, 28, 60, 255}, {150, 16, 56, 255}, {236, 214, 170, 255}, {110, 14, 44, 255},
        {196, 52, 92, 255}, {70, 62, 110, 255}, {110, 220, 236, 255}, {252, 246, 236, 255}}},
      {{{34, 28, 60, 255}, {158, 20, 60, 255}, {240, 220, 178, 255}, {116, 18, 48, 255},
        {202, 60, 98, 255}, {78, 70, 118, 255}, {120, 228, 240, 255}, {254, 250, 240, 255}}}}}},
    {"cave_dark", {{ // caves: dim, cool stone; water and the avatar stay readable
        {{64, 60, 70, 255}, {86, 80, 92, 255}, {34, 38, 48, 255}, {50, 54, 64, 255}},            // ground
        {{48, 44, 54, 255}, {66, 60, 72, 255}, {30, 28, 36, 255}, {44, 40, 50, 255}},            // ground_slope
        {{92, 84, 90, 255}, {112, 104, 108, 255}, {74, 68, 74, 255}, {94, 86, 92, 255}},         // ground_path
        {{54, 70, 74, 255}, {72, 90, 92, 255}, {40, 54, 60, 255}, {58, 72, 78, 255}},            // ground_pattern
        {{70, 78, 66, 255}, {90, 98, 82, 255}, {54, 62, 54, 255}, {72, 80, 70, 255}},            // ground_pattern2
        {{24, 40, 70, 255}, {70, 110, 150, 255}, {24, 40, 70, 255}, {70, 110, 150, 255}},        // ground_water
        {{92, 90, 100, 255}, {130, 128, 140, 255}, {70, 70, 84, 255}, {110, 110, 126, 255}},     // stone1
        {{200, 214, 250, 255}, {236, 244, 255, 255}, {170, 200, 244, 255}, {220, 236, 255, 255}}, // collectable
        {{186, 70, 88, 255}, {214, 128, 96, 255}, {160, 50, 104, 255}, {200, 100, 124, 255}},    // collectable_fruit
        {{150, 156, 176, 255}, {176, 182, 200, 255}, {126, 132, 156, 255}, {156, 162, 184, 255}}, // wind
    }},
    // Dark stone: everything light, a bright coral cloak.
    {{{{{200, 192, 236, 255}, {255, 98, 72, 255}, {246, 186, 122, 255}, {220, 70, 56, 255},
        {255, 150, 120, 255}, {232, 228, 250, 255}, {150, 236, 244, 255}, {255, 250, 236, 255}}},
      {{{200, 192, 236, 255}, {255, 106, 80, 255}, {248, 192, 130, 255}, {224, 76, 60, 255},
        {255, 156, 126, 255}, {236, 232, 252, 255}, {160, 240, 246, 255}, {255, 252, 240, 255}}}}}},
}};
// clang-format on

Rgba rampColor(const Ramp& ramp, const Table& table, int column, int row)
{
    const float u = table.w > 1 ? static_cast<float>(column) / static_cast<float>(table.w - 1) : 0.0f;
    const float v = table.h > 1 ? static_cast<float>(row) / static_cast<float>(table.h - 1) : 0.0f;
    using datagen::art::mix;
    return mix(mix(ramp.topLeft, ramp.topRight, u), mix(ramp.bottomLeft, ramp.bottomRight, u), v);
}

void generateColors(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path folder = dataRoot / "colors";
    std::vector<Table> tables(kTables.begin(), kTables.end());
    tables.push_back(kAvatarTable);
    for (const datagen::art::CreatureColorTable& table : datagen::art::creatureColorTables())
        tables.push_back({table.name, table.x, table.y, table.w, table.h});
    for (const Table& table : tables) {
        datagen::art::writeMetadata(folder / (std::string(table.name) + ".clr"),
                                    {{"x", std::to_string(table.x)},
                                     {"y", std::to_string(table.y)},
                                     {"w", std::to_string(table.w)},
                                     {"h", std::to_string(table.h)}});
    }
    for (const Scheme& scheme : kSchemes) {
        // Cells outside every table stay a neutral grey, so a stray read is visible
        // but not garish.
        std::vector<uint8_t> pixels(static_cast<size_t>(kSchemeWidth) * kSchemeHeight * 4, 128);
        for (size_t t = 0; t < kTables.size(); ++t) {
            const Table& table = kTables[t];
            for (int row = 0; row < table.h; ++row) {
                for (int column = 0; column < table.w; ++column) {
                    const Rgba c = rampColor(scheme.ramps[t], table, column, row);
                    const size_t at = (static_cast<size_t>(table.y + row) * kSchemeWidth +
                                       static_cast<size_t>(table.x + column)) * 4;
                    pixels[at] = c.r;
                    pixels[at + 1] = c.g;
                    pixels[at + 2] = c.b;
                    pixels[at + 3] = c.a;
                }
            }
        }
        for (int row = 0; row < kAvatarTable.h; ++row) {
            for (int column = 0; column < kAvatarTable.w; ++column) {
                const Rgba c = scheme.avatar[static_cast<size_t>(row)][static_cast<size_t>(column)];
                const size_t at = (static_cast<size_t>(kAvatarTable.y + row) * kSchemeWidth +
                                   static_cast<size_t>(kAvatarTable.x + column)) * 4;
                pixels[at] = c.r;
                pixels[at + 1] = c.g;
                pixels[at + 2] = c.b;
                pixels[at + 3] = c.a;
            }
        }
        for (const datagen::art::CreatureColorTable& table : datagen::art::creatureColorTables()) {
            for (int row = 0; row < table.h; ++row) {
                for (int column = 0; column < table.w; ++column) {
                    const Rgba c = table.color(scheme.name, column, row);
                    const size_t at = (static_cast<size_t>(table.y + row) * kSchemeWidth +
                                       static_cast<size_t>(table.x + column)) * 4;
                    pixels[at] = c.r;
                    pixels[at + 1] = c.g;
                    pixels[at + 2] = c.b;
                    pixels[at + 3] = c.a;
                }
            }
        }
        datagen::writePng(folder / "00_schemes" / (std::string(scheme.name) + ".png"), kSchemeWidth,
                          kSchemeHeight, pixels);
    }
}

} // namespace

namespace datagen::art {

namespace {

std::vector<CreatureColorTable>& registeredCreatureTables()
{
    static std::vector<CreatureColorTable> tables;
    return tables;
}

} // namespace

CreatureColorRegistration::CreatureColorRegistration(const CreatureColorTable& table)
{
    std::vector<CreatureColorTable>& tables = registeredCreatureTables();
    tables.push_back(table);
    std::sort(tables.begin(), tables.end(),
              [](const CreatureColorTable& a, const CreatureColorTable& b) { return std::string(a.name) < b.name; });
}

const std::vector<CreatureColorTable>& creatureColorTables()
{
    return registeredCreatureTables();
}

} // namespace datagen::art

VELDRUNE_DATAGEN("colors", generateColors);

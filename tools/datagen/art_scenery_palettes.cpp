// Colour tables of the scenery (trees, bushes, ferns, ground plants, grass, rocks,
// stones) and their colours in every colour scheme. Each table gets a rectangle in
// a band that this generator adds below whatever the scheme images already hold, so
// the ground's own tables keep their places; one column per layer of the static
// groups the table colours (bottom layer first), one row per palette. Each scheme
// tints the scenery slightly toward its own mean colour, so that a scene's plants
// and rocks belong to its light. Runs after the generators that write the schemes.
#include "art_common.h"
#include "datagen.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using datagen::art::Rgba;

constexpr int kBandWidth = 64;          // pixels: the band's width (the schemes' width or more)
constexpr float kSchemeTint = 0.15f;    // share of the scheme's mean colour in every scenery colour

// A table: its name, colours per palette (w) and palettes (h), and the colours at
// its four corners (first layer / last layer, first row / last row).
struct SceneryTable {
    const char* name;
    int w, h;
    Rgba firstLayerTop, lastLayerTop, firstLayerBottom, lastLayerBottom;
};

// clang-format off
const std::array<SceneryTable, 23> kSceneryTables{{
    // Trees: dark lower boughs, light tips.
    {"treecone", 6, 4, {38, 84, 62, 255}, {132, 188, 116, 255}, {52, 78, 48, 255}, {164, 180, 96, 255}},
    {"treecone_pattern", 6, 2, {46, 74, 96, 255}, {140, 196, 206, 255}, {64, 60, 104, 255}, {176, 160, 220, 255}},
    {"treeround", 5, 4, {96, 70, 52, 255}, {170, 214, 110, 255}, {86, 66, 60, 255}, {236, 196, 96, 255}},
    {"treecone_danger", 5, 3, {70, 40, 58, 255}, {216, 112, 98, 255}, {58, 46, 70, 255}, {196, 86, 140, 255}},
    // Low plants.
    {"groundplant", 2, 6, {70, 120, 64, 255}, {150, 196, 104, 255}, {96, 112, 52, 255}, {214, 170, 92, 255}},
    {"grass", 3, 6, {82, 128, 58, 255}, {176, 210, 112, 255}, {110, 138, 60, 255}, {214, 206, 120, 255}},
    // Bushes.
    {"bushround_pink", 4, 3, {150, 70, 110, 255}, {246, 170, 200, 255}, {132, 60, 120, 255}, {236, 150, 220, 255}},
    {"bushround_green", 4, 3, {46, 100, 56, 255}, {150, 210, 120, 255}, {58, 96, 44, 255}, {178, 206, 96, 255}},
    {"bushround_yellow", 4, 3, {132, 120, 40, 255}, {250, 230, 120, 255}, {140, 100, 36, 255}, {250, 206, 96, 255}},
    {"bushscatter_blue", 4, 3, {48, 76, 126, 255}, {140, 180, 236, 255}, {62, 64, 130, 255}, {166, 160, 240, 255}},
    {"bushround_pattern", 4, 3, {90, 60, 140, 255}, {200, 170, 250, 255}, {60, 90, 140, 255}, {160, 210, 250, 255}},
    {"bushsparse", 4, 3, {78, 96, 60, 255}, {168, 190, 130, 255}, {96, 92, 62, 255}, {196, 186, 128, 255}},
    {"bushjump", 4, 2, {40, 110, 110, 255}, {140, 230, 210, 255}, {50, 100, 130, 255}, {150, 220, 240, 255}},
    {"bushteleport", 4, 2, {96, 50, 130, 255}, {220, 160, 255, 255}, {60, 60, 140, 255}, {180, 190, 255, 255}},
    // Ferns: three layers, dark to light.
    {"ormbunke", 3, 6, {40, 96, 58, 255}, {150, 214, 122, 255}, {70, 100, 40, 255}, {190, 210, 100, 255}},
    {"ormbunke_pattern", 3, 4, {110, 60, 40, 255}, {240, 170, 90, 255}, {120, 50, 70, 255}, {240, 140, 140, 255}},
    {"ormbunke_jump", 3, 2, {36, 104, 96, 255}, {130, 226, 196, 255}, {40, 90, 110, 255}, {140, 210, 230, 255}},
    // Rocks and stones: greys with a little colour.
    {"rock", 3, 6, {104, 100, 104, 255}, {196, 192, 184, 255}, {96, 92, 84, 255}, {186, 178, 160, 255}},
    {"rock_gate", 3, 3, {92, 96, 120, 255}, {180, 186, 214, 255}, {86, 104, 110, 255}, {170, 196, 200, 255}},
    {"rockjump", 3, 2, {110, 90, 80, 255}, {220, 190, 160, 255}, {100, 96, 80, 255}, {210, 200, 150, 255}},
    {"rocksquare", 2, 4, {100, 96, 92, 255}, {170, 166, 158, 255}, {92, 96, 104, 255}, {160, 166, 178, 255}},
    {"rocksquare_top", 2, 4, {132, 128, 120, 255}, {214, 210, 200, 255}, {124, 130, 140, 255}, {206, 212, 224, 255}},
    // The stones of a stones pattern glow until they leave the marked ground; then
    // they blend to "stone1" (the same width, so that the blend can pair the rows).
    {"stone_pattern", 4, 8, {236, 120, 80, 255}, {255, 214, 120, 255}, {120, 110, 236, 255}, {170, 236, 255, 255}},
}};
// clang-format on

// One table's place in the band.
struct Placement {
    int x, y;
};

// Shelf packing, tables in their order: left to right, a new shelf when a table
// would pass the band's width. Returns the band's height.
int placeTables(std::vector<Placement>& places)
{
    int x = 0;
    int y = 0;
    int shelf = 0;
    for (const SceneryTable& table : kSceneryTables) {
        if (x + table.w > kBandWidth) {
            x = 0;
            y += shelf;
            shelf = 0;
        }
        places.push_back({x, y});
        x += table.w;
        shelf = std::max(shelf, table.h);
    }
    return y + shelf;
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// Reads an 8-bit RGBA PNG as the generators write them.
Picture readPng(const std::filesystem::path& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        throw std::runtime_error("cannot read " + path.string());
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Picture picture;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        throw std::runtime_error("libpng failed on " + path.string());
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    picture.width = static_cast<int>(png_get_image_width(png, info));
    picture.height = static_cast<int>(png_get_image_height(png, info));
    picture.rgba.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 4);
    std::vector<png_bytep> rows(static_cast<size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y)
        rows[static_cast<size_t>(y)] = picture.rgba.data() + static_cast<size_t>(y) * picture.width * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return picture;
}

// The mean colour of a picture's opaque pixels (grey for none).
Rgba meanColor(const Picture& picture)
{
    uint64_t sum[3] = {0, 0, 0};
    uint64_t count = 0;
    for (size_t i = 0; i + 3 < picture.rgba.size(); i += 4) {
        if (picture.rgba[i + 3] == 0)
            continue;
        for (int c = 0; c < 3; ++c)
            sum[c] += picture.rgba[i + static_cast<size_t>(c)];
        ++count;
    }
    if (count == 0)
        return {128, 128, 128, 255};
    return {static_cast<uint8_t>(sum[0] / count), static_cast<uint8_t>(sum[1] / count),
        static_cast<uint8_t>(sum[2] / count), 255};
}

Rgba tableColor(const SceneryTable& table, int column, int row)
{
    using datagen::art::mix;
    const float u = table.w > 1 ? static_cast<float>(column) / static_cast<float>(table.w - 1) : 0.0f;
    const float v = table.h > 1 ? static_cast<float>(row) / static_cast<float>(table.h - 1) : 0.0f;
    return mix(mix(table.firstLayerTop, table.lastLayerTop, u), mix(table.firstLayerBottom, table.lastLayerBottom, u),
        v);
}

void generateSceneryPalettes(const std::filesystem::path& dataRoot)
{
    const std::filesystem::path folder = dataRoot / "colors";
    const std::filesystem::path schemeFolder = folder / "00_schemes";
    std::vector<std::filesystem::path> schemes;
    if (std::filesystem::is_directory(schemeFolder)) {
        for (const auto& entry : std::filesystem::directory_iterator(schemeFolder)) {
            if (entry.path().extension() == ".png")
                schemes.push_back(entry.path());
        }
    }
    // Listing order is the file system's; the result must not depend on it.
    std::sort(schemes.begin(), schemes.end());
    if (schemes.empty())
        throw std::runtime_error("no colour scheme to add the scenery colours to in " + schemeFolder.string());

    std::vector<Picture> pictures;
    int bandTop = 0;
    int width = kBandWidth;
    for (const std::filesystem::path& path : schemes) {
        pictures.push_back(readPng(path));
        bandTop = std::max(bandTop, pictures.back().height);
        width = std::max(width, pictures.back().width);
    }
    std::vector<Placement> places;
    const int bandHeight = placeTables(places);

    for (size_t t = 0; t < kSceneryTables.size(); ++t) {
        const SceneryTable& table = kSceneryTables[t];
        datagen::art::writeMetadata(folder / (std::string(table.name) + ".clr"),
            {{"x", std::to_string(places[t].x)},
                {"y", std::to_string(bandTop + places[t].y)},
                {"w", std::to_string(table.w)},
                {"h", std::to_string(table.h)}});
    }

    for (size_t s = 0; s < schemes.size(); ++s) {
        const Picture& old = pictures[s];
        const Rgba tint = meanColor(old);
        const int height = bandTop + bandHeight;
        // The old picture at the top left; what it does not cover is neutral grey,
        // as in the schemes themselves.
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 128);
        for (int y = 0; y < old.height; ++y) {
            std::copy_n(old.rgba.data() + static_cast<size_t>(y) * old.width * 4, static_cast<size_t>(old.width) * 4,
                pixels.data() + static_cast<size_t>(y) * width * 4);
        }
        for (size_t t = 0; t < kSceneryTables.size(); ++t) {
            const SceneryTable& table = kSceneryTables[t];
            for (int row = 0; row < table.h; ++row) {
                for (int column = 0; column < table.w; ++column) {
                    const Rgba c = datagen::art::mix(tableColor(table, column, row), tint, kSchemeTint);
                    const size_t at = (static_cast<size_t>(bandTop + places[t].y + row) * width +
                                          static_cast<size_t>(places[t].x + column)) * 4;
                    pixels[at] = c.r;
                    pixels[at + 1] = c.g;
                    pixels[at + 2] = c.b;
                    pixels[at + 3] = 255;
                }
            }
        }
        datagen::writePng(schemes[s], width, height, pixels);
    }
}

} // namespace

// After "colors" (and any other scheme writer whose name sorts before this one).
VELDRUNE_DATAGEN("scenery_palettes", generateSceneryPalettes);

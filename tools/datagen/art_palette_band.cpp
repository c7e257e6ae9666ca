// The colour-table band of the colour schemes (see art_palette_band.h).
#include "art_palette_band.h"

#include "datagen.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace datagen::art {

namespace {

// The band is at least this wide; the written schemes take the widest of this and every scheme
// picture's width, while the packing below wraps shelves at this value only.
constexpr int kBandWidth = 64; // pixels: the band's width (the schemes' width or more)

// One table's place in the band.
struct Placement {
    // Offsets within the band; appendPaletteBand adds the band's top to y.
    int x, y;
};

// Shelf packing, tables in their order: left to right, a new shelf when a table
// would pass the band's width. Returns the band's height.
int placeTables(std::span<const PaletteTable> tables, std::vector<Placement>& places)
{
    // Example: tables 40x3, 30x2 and 20x4 land at (0,0), then (0,3) because 40 + 30 passes 64,
    // then (30,3); the band is 3 + 4 = 7 rows high.
    int x = 0;
    int y = 0;
    int shelf = 0;
    for (const PaletteTable& table : tables) {
        // A table that ends exactly at the band's width stays on the current shelf.
        if (x + table.w > kBandWidth) {
            x = 0;
            y += shelf;
            shelf = 0;
        }
        places.push_back({x, y});
        x += table.w;
        shelf = std::max(shelf, table.h);
    }
    // The last shelf's tallest table closes the band; no tables give height 0.
    return y + shelf;
}

// Pixels row after row, four bytes each, with no padding between rows.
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
    // libpng jumps back here on any error after this point; the structures and the file are freed
    // before the exception leaves.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        throw std::runtime_error("libpng failed on " + path.string());
    }
    png_init_io(png, file);
    png_read_info(png, info);
    // These requests turn palette, grey, low-depth and 16-bit images, with or without alpha, into
    // 8-bit RGBA, so four bytes per pixel always fits the buffer.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    // Needed after the requests so the image info reflects the converted layout.
    png_read_update_info(png, info);
    picture.width = static_cast<int>(png_get_image_width(png, info));
    picture.height = static_cast<int>(png_get_image_height(png, info));
    picture.rgba.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 4);
    // Row pointers into the single buffer, so libpng writes the rows in place.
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
    // Any pixel with nonzero alpha counts at full weight, half-transparent ones too.
    for (size_t i = 0; i + 3 < picture.rgba.size(); i += 4) {
        if (picture.rgba[i + 3] == 0)
            continue;
        for (int c = 0; c < 3; ++c)
            sum[c] += picture.rgba[i + static_cast<size_t>(c)];
        ++count;
    }
    if (count == 0)
        return {128, 128, 128, 255};
    // Integer division rounds each channel down.
    return {static_cast<uint8_t>(sum[0] / count), static_cast<uint8_t>(sum[1] / count),
        static_cast<uint8_t>(sum[2] / count), 255};
}

Rgba tableColor(const PaletteTable& table, int column, int row)
{
    using datagen::art::mix;
    // A table one cell wide or high keeps u or v at 0; example: w = 5, column 2 gives u = 0.5.
    const float u = table.w > 1 ? static_cast<float>(column) / static_cast<float>(table.w - 1) : 0.0f;
    const float v = table.h > 1 ? static_cast<float>(row) / static_cast<float>(table.h - 1) : 0.0f;
    // Blends along each row's corners first, then between the top and bottom results.
    return mix(mix(table.firstTop, table.lastTop, u), mix(table.firstBottom, table.lastBottom, u),
        v);
}

} // namespace

// All schemes are read before any is written, so the band starts below the tallest scheme and each
// table has the same place in every scheme.
void appendPaletteBand(const std::filesystem::path& dataRoot, std::span<const PaletteTable> tables, float schemeTint)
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
        throw std::runtime_error("no colour scheme to add the colour tables to in " + schemeFolder.string());

    std::vector<Picture> pictures;
    int bandTop = 0;
    // Every scheme is rewritten at this common width.
    int width = kBandWidth;
    for (const std::filesystem::path& path : schemes) {
        pictures.push_back(readPng(path));
        bandTop = std::max(bandTop, pictures.back().height);
        width = std::max(width, pictures.back().width);
    }
    std::vector<Placement> places;
    const int bandHeight = placeTables(tables, places);

    for (size_t t = 0; t < tables.size(); ++t) {
        const PaletteTable& table = tables[t];
        // The ".clr" y is measured from the top of the whole picture, not the band.
        datagen::art::writeMetadata(folder / (std::string(table.name) + ".clr"),
            {{"x", std::to_string(places[t].x)},
                {"y", std::to_string(bandTop + places[t].y)},
                {"w", std::to_string(table.w)},
                {"h", std::to_string(table.h)}});
    }

    for (size_t s = 0; s < schemes.size(); ++s) {
        const Picture& old = pictures[s];
        const Rgba tint = meanColor(old);
        // Every scheme gets the same height, the band under the tallest picture.
        const int height = bandTop + bandHeight;
        // The old picture at the top left; what it does not cover is neutral grey,
        // as in the schemes themselves.
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 128);
        // Narrower or shorter pictures leave grey to their right and between them and the band.
        for (int y = 0; y < old.height; ++y) {
            std::copy_n(old.rgba.data() + static_cast<size_t>(y) * old.width * 4, static_cast<size_t>(old.width) * 4,
                pixels.data() + static_cast<size_t>(y) * width * 4);
        }
        for (size_t t = 0; t < tables.size(); ++t) {
            const PaletteTable& table = tables[t];
            for (int row = 0; row < table.h; ++row) {
                for (int column = 0; column < table.w; ++column) {
                    const Rgba own = tableColor(table, column, row);
                    // Each scheme mixes in its own mean colour, so one table differs per scheme; a
                    // share of 0 or below skips the mix.
                    const Rgba c = schemeTint > 0.0f ? mix(own, tint, schemeTint) : own;
                    const size_t at = (static_cast<size_t>(bandTop + places[t].y + row) * width +
                                          static_cast<size_t>(places[t].x + column)) * 4;
                    pixels[at] = c.r;
                    pixels[at + 1] = c.g;
                    pixels[at + 2] = c.b;
                    // Table cells are always opaque.
                    pixels[at + 3] = 255;
                }
            }
        }
        // The scheme file is replaced in place by the widened picture.
        datagen::writePng(schemes[s], width, height, pixels);
    }
}

} // namespace datagen::art

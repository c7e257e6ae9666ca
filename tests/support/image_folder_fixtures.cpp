// Fixtures for the image-folder resource tests (see image_folder_fixtures.h).
#include "support/image_folder_fixtures.h"

#include "core/key_value_pair.h"
#include "render/image.h"
#include "render/resource_mgr.h"

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <map>

namespace fixtures {

namespace {
// Names map to the layer indices the tests expect; no name maps to 0.
const std::map<std::string, int32_t> kEngineLayers{{"main_char", 1}, {"static", 2}, {"ground", 3},
                                                   {"water", 4},     {"map", 5},    {"gui", 6}};
} // namespace

// Unknown names get 0, which the table never uses as an index.
XKLayerLookup engineLayers()
{
    return [](const std::string& name) -> int32_t {
        const auto it = kEngineLayers.find(name);
        return it == kEngineLayers.end() ? 0 : it->second;
    };
}

void defineEngineLayers(XKResourceMgr& resources)
{
    for (const auto& [name, index] : kEngineLayers)
        resources.defineLayer(name, index);
}

void writePng(const std::string& path, int width, int height, uint32_t rgba)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent);
    // One row is built and written for every line. Byte c is (rgba >> 8c), so 0xFF0000FF gives
    // bytes FF, 00, 00, FF: opaque red.
    std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
    for (int x = 0; x < width; ++x) {
        for (int c = 0; c < 4; ++c)
            row[static_cast<size_t>(x) * 4 + static_cast<size_t>(c)] = static_cast<uint8_t>(rgba >> (8 * c));
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // A file that cannot be opened leaves nothing written, and no error is reported.
    if (file == nullptr)
        return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // On a libpng error, control jumps back here with a nonzero result, and the writing steps are
    // skipped before cleanup.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y)
            png_write_row(png, row.data());
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

XKImage* makeImage(const std::string& name, int width, int height)
{
    // The caller owns the image; deleteImages is the matching release.
    auto* image = new XKImage(width, height);
    image->clearPixels();
    image->m_name = name;
    return image;
}

bool decodeImageFolder(const std::string& folder, std::vector<XKImage*>& images, XKKeyValuePairList& pairs)
{
    // A manager of its own: its folder loader is all that is used, and without a
    // job pool it decodes on this thread.
    XKResourceMgr manager;
    return manager.loadImageFolder(folder, images, pairs);
}

// Clears the vector so no deleted pointer stays in it.
void deleteImages(std::vector<XKImage*>& images)
{
    for (XKImage* image : images)
        delete image;
    images.clear();
}

} // namespace fixtures

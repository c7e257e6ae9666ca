// Entry point of the data-set generator.
#include "datagen.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>

namespace datagen {

namespace {

// A function-local static rather than a namespace-scope map, so the map exists on first use even
// when a Registration in another file is constructed before this file's statics. The std::map
// keeps generators sorted by name, which gives the run order, and registering a name a second time
// replaces the earlier function.
std::map<std::string, GeneratorFn>& registry()
{
    static std::map<std::string, GeneratorFn> generators;
    return generators;
}

// Kept apart from the data generators so that main can run these only when an audio folder is
// given, and only after all of the others.
std::map<std::string, GeneratorFn>& audioRegistry()
{
    static std::map<std::string, GeneratorFn> generators;
    return generators;
}

} // namespace

Registration::Registration(const char* name, GeneratorFn run)
{
    registry()[name] = run;
}

AudioRegistration::AudioRegistration(const char* name, GeneratorFn run)
{
    audioRegistry()[name] = run;
}

// Written next to its place and renamed over it, so an interrupted run never leaves
// a half-written file in the data set.
void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::path temporary = path;
    // The suffix is added to the whole file name, so "credits.dat" is first written as
    // "credits.dat.tmp" in the same folder.
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        // Checked after the flush, so a failed open, write or flush throws before the rename and
        // the finished file stays as it was.
        if (!out)
            throw std::runtime_error("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, path);
}

namespace {

void appendPngBytes(png_structp png, png_bytep data, png_size_t length)
{
    // The I/O pointer is the string handed to png_set_write_fn, so the whole PNG builds up in
    // memory and only the complete image goes through writeFile.
    auto* bytes = static_cast<std::string*>(png_get_io_ptr(png));
    bytes->append(reinterpret_cast<const char*>(data), length);
}

void flushPngBytes(png_structp) {}

} // namespace

void writePng(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& rgba)
{
    if (rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        throw std::runtime_error("pixel buffer does not match the size of " + path.string());
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on any error after this point; the structures are freed and the error
    // becomes an exception that main reports.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng failed on " + path.string());
    }
    png_set_write_fn(png, &bytes, appendPngBytes, flushPngBytes);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
        PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // No time chunk and fixed compression, so output is byte-identical run to run.
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    writeFile(path, bytes);
}

} // namespace datagen

int main(int argc, char** argv)
{
    // Exit code 2 means wrong usage; 1 means a generator threw.
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s DATA_FOLDER [AUDIO_FOLDER]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    try {
        // The first exception stops the whole run, so no later generator runs after a failure.
        for (const auto& [name, run] : datagen::registry()) {
            std::printf("datagen: %s\n", name.c_str());
            run(root);
        }
        if (argc == 3) {
            const std::filesystem::path audioRoot = argv[2];
            for (const auto& [name, run] : datagen::audioRegistry()) {
                std::printf("datagen: %s\n", name.c_str());
                run(audioRoot);
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "datagen: %s\n", error.what());
        return 1;
    }
    return 0;
}

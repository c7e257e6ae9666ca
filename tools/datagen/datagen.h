// The data-set generator: every file under data/ and data_audio/ is written by one
// of the generators registered here, from code and fixed seeds only, so the data
// set is reproducible byte for byte.
// Run: veldrune_datagen <data folder> [<audio folder>] (the audio set only when given).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace datagen {

using GeneratorFn = void (*)(const std::filesystem::path& dataRoot);

// Registers a generator under a name; generators run in name order.
struct Registration {
    Registration(const char* name, GeneratorFn run);
};

#define VELDRUNE_DATAGEN(name, fn) static const ::datagen::Registration kDatagen_##fn(name, fn)

// The same for the generators of the audio folder (data_audio/); they run after the
// others, in name order, with the audio folder as their root.
struct AudioRegistration {
    AudioRegistration(const char* name, GeneratorFn run);
};

#define VELDRUNE_DATAGEN_AUDIO(name, fn) static const ::datagen::AudioRegistration kDatagenAudio_##fn(name, fn)

// Writes an 8-bit RGBA PNG (rows top to bottom); creates missing folders.
void writePng(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& rgba);
// Writes a text or binary file as given; creates missing folders.
void writeFile(const std::filesystem::path& path, const std::string& bytes);

} // namespace datagen

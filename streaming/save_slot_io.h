// Shared pieces of the files that survive between runs (save files, settings,
// achievements): bounded string reads, the check of names that a save file hands
// to path building, and the in-memory compression that precedes every atomic
// write. Relies on the compressed streams of core/.
#pragma once

#include "core/deflate_writer.h"
#include "core/inflate_reader.h"

#include <cstdint>
#include <functional>
#include <string>

constexpr uint32_t kSaveNameMaxBytes = 255;   // bytes: names, ids and keys in save and settings files
constexpr uint32_t kSaveTextMaxBytes = 4096;  // bytes: any other string of those files

// Reads a u32 length and that many bytes, refusing (false, the reader left as it
// is) a length above maxBytes before anything is allocated.
bool readBoundedString(InflateReader& reader, std::string& text, uint32_t maxBytes);

// What the next key of a keyed file gave.
enum class AKeyRead {
    key,    // a key was read
    end,    // the data ended cleanly where a key would begin
    failed, // the data broke off inside the key, or is damaged
};
// Reads the key of the next entry. The data may end only where an entry ends:
// one byte is read first, so that a stream that is over there is told apart from
// one cut inside the key.
AKeyRead readEntryKey(InflateReader& reader, std::string& key);

// A world zone name as it reaches "data/world/" + name and the cache file names:
// 1 to kSaveNameMaxBytes bytes of letters, digits, "_", "-" and ".", and neither
// "." nor "..".
bool isSafeZoneName(const std::string& name);
// A scene name: grid names (".3.4", ".start"), special rooms ("_x") and fixed
// scenes below "data/world/" ("zone/room"): one or more zone-name components
// joined by "/", with no empty, "." or ".." component and no leading "/".
bool isSafeSceneName(const std::string& name);

// Compresses what fill writes into bytes (a zlib stream at level 9). False when
// the compressor fails (it logs why) or fill answers false.
bool compressToMemory(const std::string& sourceName, const std::function<bool(DeflateWriter&)>& fill,
                      std::string& bytes);

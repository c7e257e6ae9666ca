// The player's settings: current save slot, graphics quality, volumes and the
// fullscreen flag, and the file "settings.dat" that keeps them with the user id.
// The record is stored as it is (20 bytes, little-endian) inside the file, so its
// layout must not change.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

constexpr const char* kSettingsFileName = "settings.dat"; // in the preference folder
constexpr const char* kSettingsTag = "settings";
constexpr uint32_t kSettingsRecordBytes = 20;
constexpr uint64_t kSettingsFileMaxBytes = 64u << 10; // bytes; the file the game writes is far smaller

constexpr int32_t kDefaultSaveSlot = 1;
constexpr int32_t kDefaultGraphicsQuality = 2; // resolution preset 1..4 (2: 1440 x 900)
constexpr float kDefaultMusicVolume = 1.0f;    // 0..1
constexpr float kDefaultSfxVolume = 1.0f;      // 0..1
constexpr int32_t kDefaultFullscreen = 1;      // 0 windowed, 1 desktop fullscreen

struct AGameSettings {
    int32_t m_currentSlot = kDefaultSaveSlot;             // 1..4
    int32_t m_graphicsQuality = kDefaultGraphicsQuality; // 1..4
    float m_musicVolume = kDefaultMusicVolume;           // 0..1
    float m_sfxVolume = kDefaultSfxVolume;               // 0..1
    int32_t m_fullscreen = kDefaultFullscreen;           // 0 or 1

    // Brings every field into its valid range; a volume that is not a number becomes 0.
    // Each field that was out of its range logs one line naming its key, the value
    // read and the file (sourceName).
    void clamp(const std::string& sourceName);
};

static_assert(sizeof(AGameSettings) == 20, "the settings record is part of the settings file");

// Reads the content of "settings.dat": the tag "settings", the user id (a UUID as
// text) and the record, of which min(stored length, 20) bytes are read over the
// defaults. False, with both outputs untouched, when the tag is missing or other,
// the user id is no UUID, or the data is damaged or cut short.
bool readSettingsFile(std::istream& in, const std::string& sourceName, AGameSettings& settings, std::string& userId);
// The bytes of "settings.dat" for the settings and the user id; false when the
// compressor fails (logged).
bool encodeSettingsFile(const AGameSettings& settings, const std::string& userId, const std::string& sourceName,
                        std::string& bytes);

// The player's settings: current save slot, graphics quality, volumes and the
// fullscreen flag. The record is stored as it is (20 bytes, little-endian) inside
// the settings file, so its layout must not change.
#pragma once

#include <cstdint>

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
    void clamp();
};

static_assert(sizeof(AGameSettings) == 20, "the settings record is part of the settings file");

// Range rules of the settings record, applied after it has been read from disk,
// and the layout of "settings.dat".
#include "streaming/game_settings.h"

#include "core/log.h"
#include "core/uuid.h"
#include "streaming/save_slot_io.h"

#include <algorithm>
#include <cstdio>

namespace {

// One line for a field that the file held outside its range: the key, the value
// read, the value kept and the file.
void logClamped(const char* key, const std::string& read, const std::string& kept, const std::string& sourceName)
{
    logError("Settings value out of range, set to %s: %s=%s in %s\n", kept.c_str(), key, read.c_str(),
             sourceName.c_str());
}

void clampRange(int32_t& value, int32_t low, int32_t high, const char* key, const std::string& sourceName)
{
    const int32_t kept = value < low ? low : (value > high ? high : value);
    if (kept != value)
        logClamped(key, std::to_string(value), std::to_string(kept), sourceName);
    value = kept;
}

std::string volumeText(float volume)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(volume));
    return text;
}

void clampVolume(float& volume, const char* key, const std::string& sourceName)
{
    float kept = volume;
    if (!(volume >= 0.0f)) // also catches a value that is not a number
        kept = 0.0f;
    else if (volume > 1.0f)
        kept = 1.0f;
    if (kept != volume) // true for a value that is not a number, false for -0
        logClamped(key, volumeText(volume), volumeText(kept), sourceName);
    volume = kept;
}

} // namespace

void AGameSettings::clamp(const std::string& sourceName)
{
    clampRange(m_currentSlot, 1, 4, "current_slot", sourceName);
    clampRange(m_graphicsQuality, 1, 4, "graphics_quality", sourceName);
    clampVolume(m_musicVolume, "music_volume", sourceName);
    clampVolume(m_sfxVolume, "sfx_volume", sourceName);
    clampRange(m_fullscreen, 0, 1, "fullscreen", sourceName);
}

bool readSettingsFile(std::istream& in, const std::string& sourceName, AGameSettings& settings, std::string& userId)
{
    InflateReader reader(in, sourceName);
    std::string tag;
    std::string id;
    uint32_t length = 0;
    if (!readBoundedString(reader, tag, kSaveNameMaxBytes) || tag != kSettingsTag
        || !readBoundedString(reader, id, kSaveNameMaxBytes) || !isUuidString(id) || !reader.readValue(length))
        return false;
    AGameSettings read;
    if (!reader.decompress(&read, std::min(length, kSettingsRecordBytes)) || reader.hasFailed())
        return false;
    settings = read;
    userId = std::move(id);
    return true;
}

bool encodeSettingsFile(const AGameSettings& settings, const std::string& userId, const std::string& sourceName,
                        std::string& bytes)
{
    return compressToMemory(sourceName, [&](DeflateWriter& out) {
        return out.writeString(kSettingsTag) && out.writeString(userId) && out.writeValue(kSettingsRecordBytes)
            && out.compressBuffer(&settings, kSettingsRecordBytes);
    }, bytes);
}

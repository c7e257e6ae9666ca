// Range rules of the settings record, applied after it has been read from disk,
// and the layout of "settings.dat".
#include "streaming/game_settings.h"

#include "core/uuid.h"
#include "streaming/save_slot_io.h"

#include <algorithm>

namespace {

int32_t clampRange(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : (value > high ? high : value);
}

float clampVolume(float volume)
{
    if (!(volume >= 0.0f)) // also catches a value that is not a number
        return 0.0f;
    return volume > 1.0f ? 1.0f : volume;
}

} // namespace

void AGameSettings::clamp()
{
    m_currentSlot = clampRange(m_currentSlot, 1, 4);
    m_graphicsQuality = clampRange(m_graphicsQuality, 1, 4);
    m_musicVolume = clampVolume(m_musicVolume);
    m_sfxVolume = clampVolume(m_sfxVolume);
    m_fullscreen = clampRange(m_fullscreen, 0, 1);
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

// Fuzzes the settings-file reader ("settings.dat") from memory: a file is
// refused with the outputs untouched, or gives a UUID user id and a record that
// clamps into range and is written back to the same bytes.
#include "core/uuid.h"
#include "fuzz/fuzz_input_file.h"
#include "fuzz/save_file_input.h"
#include "streaming/game_settings.h"

#include <cmath>
#include <cstring>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string file = fileFromFuzzInput(data, size);
    AGameSettings settings{7, 7, 7.0f, 7.0f, 7};
    std::string userId = "untouched";
    std::istringstream in(file, std::ios::binary);
    if (!readSettingsFile(in, "fuzz input", settings, userId)) {
        fuzzCheck(userId == "untouched" && settings.m_currentSlot == 7 && settings.m_fullscreen == 7);
        return 0;
    }
    fuzzCheck(isUuidString(userId));

    std::string written;
    fuzzCheck(encodeSettingsFile(settings, userId, "fuzz output", written));
    AGameSettings again;
    std::string againId;
    std::istringstream back(written, std::ios::binary);
    fuzzCheck(readSettingsFile(back, "written again", again, againId));
    fuzzCheck(againId == userId && std::memcmp(&again, &settings, sizeof(settings)) == 0);

    settings.clamp("fuzz input");
    fuzzCheck(settings.m_currentSlot >= 1 && settings.m_currentSlot <= 4);
    fuzzCheck(settings.m_graphicsQuality >= 1 && settings.m_graphicsQuality <= 4);
    fuzzCheck(settings.m_musicVolume >= 0.0f && settings.m_musicVolume <= 1.0f);
    fuzzCheck(settings.m_sfxVolume >= 0.0f && settings.m_sfxVolume <= 1.0f);
    fuzzCheck(settings.m_fullscreen == 0 || settings.m_fullscreen == 1);
    return 0;
}

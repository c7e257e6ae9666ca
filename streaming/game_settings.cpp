// Range rules of the settings record, applied after it has been read from disk.
#include "streaming/game_settings.h"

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

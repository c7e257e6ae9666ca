// The silent sound system (see silent_audio_backend.h).
#include "gameflow/silent_audio_backend.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr size_t kCallTextSize = 512; // bytes per recorded call, terminator included

} // namespace

void XKSilentAudioBackend::note(const char* format, ...)
{
    if (!m_recording)
        return;
    char text[kCallTextSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    m_calls.emplace_back(text);
}

void XKSilentAudioBackend::loadBank(const std::string& path)
{
    note("loadBank %s", path.c_str());
    m_loadedBanks.insert(path);
}

bool XKSilentAudioBackend::isBankLoaded(const std::string& path) const
{
    return m_loadedBanks.count(path) != 0;
}

void XKSilentAudioBackend::unloadBank(const std::string& path)
{
    note("unloadBank %s", path.c_str());
    m_loadedBanks.erase(path);
}

void XKSilentAudioBackend::playEvent(const std::string& eventPath, float volume, bool threeDimensional, float x,
    float y, float z)
{
    if (threeDimensional)
        note("playEvent %s %g 3d %g %g %g", eventPath.c_str(), volume, x, y, z);
    else
        note("playEvent %s %g 2d", eventPath.c_str(), volume);
}

void XKSilentAudioBackend::stopEvent(const std::string& eventPath)
{
    note("stopEvent %s", eventPath.c_str());
}

bool XKSilentAudioBackend::startMusic(const std::string& eventPath, float volume)
{
    note("startMusic %s %g", eventPath.c_str(), volume);
    return true;
}

void XKSilentAudioBackend::stopMusic()
{
    note("stopMusic");
}

void XKSilentAudioBackend::setMusicVolume(float volume)
{
    note("setMusicVolume %g", volume);
}

void XKSilentAudioBackend::setMusicParameter(const std::string& name, float value)
{
    note("setMusicParameter %s %g", name.c_str(), value);
}

void XKSilentAudioBackend::setListener(float x, float y, float z)
{
    note("setListener %g %g %g", x, y, z);
}

void XKSilentAudioBackend::update()
{
    note("update");
}

void XKSilentAudioBackend::release()
{
    note("release");
}

// A sound system that plays nothing. It stands in where no audio library is
// available; while recording is on (tests switch it on) it writes down every call
// made on it, one line each in call order, so a test can see what the game asked
// for. The running game never records: it calls every update step.
#pragma once

#include "gameflow/audio_backend.h"

#include <set>
#include <string>
#include <vector>

class XKSilentAudioBackend final : public XKAudioBackend {
public:
    // Banks count as loaded as soon as they are asked for: there is nothing to read.
    void loadBank(const std::string& path) override;
    bool isBankLoaded(const std::string& path) const override;
    void unloadBank(const std::string& path) override;
    void playEvent(const std::string& eventPath, float volume, bool threeDimensional, float x, float y,
        float z) override;
    void stopEvent(const std::string& eventPath) override;
    bool startMusic(const std::string& eventPath, float volume) override;
    void stopMusic() override;
    void setMusicVolume(float volume) override;
    void setMusicParameter(const std::string& name, float value) override;
    void setListener(float x, float y, float z) override;
    void update() override;
    void release() override;

    // Off at first; while on, every call is written down.
    void setRecording(bool recording) { m_recording = recording; }
    // Every call made while recording, e.g. "playEvent event:/SFX/dash 0.9 2d" or "update".
    const std::vector<std::string>& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }

private:
    void note(const char* format, ...) __attribute__((format(printf, 2, 3)));

    bool m_recording = false;
    std::vector<std::string> m_calls;
    std::set<std::string> m_loadedBanks;
};

// The sound system behind the audio manager: banks of authored events, one music
// event steered by named parameters, one-off sound events and the listener. The
// manager talks only to this interface, so it never sees which facility plays.
#pragma once

#include <memory>
#include <string>

class XKAudioBackend {
public:
    virtual ~XKAudioBackend() = default;

    // Starts loading a bank file and returns at once; isBankLoaded tells when it is in.
    virtual void loadBank(const std::string& path) = 0;
    virtual bool isBankLoaded(const std::string& path) const = 0;
    virtual void unloadBank(const std::string& path) = 0;

    // Plays one instance of a sound event at a volume (0..1, final); 3-D sounds sit at
    // (x, y, z) in the sound system's units, others ignore the position.
    virtual void playEvent(const std::string& eventPath, float volume, bool threeDimensional, float x, float y,
        float z) = 0;
    // Stops the playing instances of the event, letting them fade out.
    virtual void stopEvent(const std::string& eventPath) = 0;

    // The one music instance: created and started from an event (false when the event
    // cannot be had: there is then no music), its volume and named parameters.
    virtual bool startMusic(const std::string& eventPath, float volume) = 0;
    virtual void stopMusic() = 0;
    virtual void setMusicVolume(float volume) = 0;
    virtual void setMusicParameter(const std::string& name, float value) = 0;

    // Where the listener stands, in the sound system's units.
    virtual void setListener(float x, float y, float z) = 0;
    // Once per update step.
    virtual void update() = 0;
    // Frees the sound system; nothing plays afterwards.
    virtual void release() = 0;
};

// The backend that this build plays through.
std::unique_ptr<XKAudioBackend> createAudioBackend();

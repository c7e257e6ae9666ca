// The sound system behind the audio manager: a loaded set of sound events found by
// path, instances of those events (one-shot ones end by themselves, looping ones
// play until stopped), positions relative to the listener, named parameters,
// volumes and fade-outs, and the one music event steered by its parameters. The
// manager talks only to this interface, so it never sees which facility plays;
// tests hand it a recording fake.
//
// Positions are in sound-system units in the listener's frame: x to the right, y up,
// z ahead (the listener faces +z with +y up).
#pragma once

#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

using XKSoundEventId = int32_t;     // an event of the loaded set
using XKSoundInstanceId = uint32_t; // an instance; an id of an instance that is gone finds nothing
using XKSoundParameterId = int32_t; // a parameter of one instance
constexpr XKSoundEventId kNoSoundEvent = -1;
constexpr XKSoundInstanceId kNoSoundInstance = 0;
constexpr XKSoundParameterId kNoSoundParameter = -1;

enum class XKSoundPlayback : uint8_t {
    kStopped,    // created and not started, ended, or stopped
    kStarting,   // started, not yet audible
    kPlaying,
    kSustaining, // looping until its sustain cue is triggered
    kStopping,   // fading out after a stop
};

class XKAudioBackend {
public:
    virtual ~XKAudioBackend() = default;

    // Starts loading the event manifest and its sounds and returns at once; isLoaded
    // tells when the set is in. A set that cannot be read leaves every lookup failing.
    virtual void load(const std::string& manifestPath) = 0;
    virtual bool isLoaded() = 0;
    // Stops every instance and frees the set.
    virtual void unload() = 0;

    // Events: kNoSoundEvent when the path is not in the loaded set.
    virtual XKSoundEventId findEvent(std::string_view path) = 0;
    virtual int getInstanceCount(XKSoundEventId event) const = 0;
    // Whether the event's instances end by themselves (true for an unknown event).
    virtual bool isOneShot(XKSoundEventId event) const = 0;
    virtual bool hasSustainCue(XKSoundEventId event) const = 0;
    // The event's oldest living instance, or none.
    virtual XKSoundInstanceId getFirstInstance(XKSoundEventId event) const = 0;
    // A new, stopped instance; none when the event is unknown or no room is left.
    virtual XKSoundInstanceId createInstance(XKSoundEventId event) = 0;

    // Instances. Every call on an id that finds nothing does nothing.
    virtual bool isValid(XKSoundInstanceId instance) const = 0;
    // Whether a created instance can be started without a gap (the music needs a step).
    virtual bool isReady(XKSoundInstanceId instance) const = 0;
    virtual void set3DPosition(XKSoundInstanceId instance, const glm::vec3& position) = 0;
    virtual XKSoundParameterId findParameter(XKSoundInstanceId instance, std::string_view name) const = 0;
    virtual void setParameter(XKSoundInstanceId instance, XKSoundParameterId parameter, float value) = 0;
    virtual void setVolume(XKSoundInstanceId instance, float volume) = 0;
    // Plays from the beginning (also an instance that played before).
    virtual void start(XKSoundInstanceId instance) = 0;
    // Stops, letting the sound fade out as its event says.
    virtual void stop(XKSoundInstanceId instance) = 0;
    // Gives the instance up: it is freed once it has stopped, at once when it has.
    virtual void release(XKSoundInstanceId instance) = 0;
    virtual XKSoundPlayback getPlaybackState(XKSoundInstanceId instance) const = 0;
    // Lets a sustaining instance leave its loop and play to its end.
    virtual void triggerCue(XKSoundInstanceId instance) = 0;

    virtual void setListener(const glm::vec3& position) = 0;
    // Once per update step, dt in seconds: fades, ended sounds, the music stream.
    virtual void update(float dt) = 0;
    // Frees everything and closes the output; nothing plays afterwards.
    virtual void shutdown() = 0;
};

// The backend the game plays through: the sound event system on the system's default
// audio device (silent, after one error line, where there is none).
std::unique_ptr<XKAudioBackend> createAudioBackend();

// A test that runs the whole engine may have the engine's audio manager made on a
// backend of its own; null restores the default.
using XKAudioBackendMaker = std::unique_ptr<XKAudioBackend> (*)();
void setAudioBackendMaker(XKAudioBackendMaker maker);

// A sound system that plays nothing and writes down what it is asked, for tests.
// The test tells it which events exist (one-shot or looping, with a sustain cue, the
// parameters their instances know); instances live as the event system's do, except
// that a released one-shot ends at once and a stop takes effect at once. While
// recording is on (tests switch it on) every call that changes something becomes one
// line, in call order; queries are not written down.
#pragma once

#include "gameflow/audio_backend.h"

#include <map>
#include <string>
#include <vector>

class XKSilentAudioBackend final : public XKAudioBackend {
public:
    struct EventShape {
        bool oneShot = true;
        bool sustainCue = false;
        std::vector<std::string> parameters; // the names its instances know
    };

    // Makes the event known (replacing an earlier one of that path).
    void addEvent(const std::string& path, EventShape shape);
    // A music event that knows "Intensity", "Effect", "Track", "Subtrack" and "Wind".
    void addMusicEvent(const std::string& path);
    // While set (the default), load() has the set in at once; otherwise it is in from
    // setLoaded(true) on.
    void setLoadsAtOnce(bool atOnce) { m_loadsAtOnce = atOnce; }
    void setLoaded(bool loaded) { m_loaded = loaded; }

    void load(const std::string& manifestPath) override;
    bool isLoaded() override { return m_loaded; }
    void unload() override;
    XKSoundEventId findEvent(std::string_view path) override;
    int getInstanceCount(XKSoundEventId event) const override;
    bool isOneShot(XKSoundEventId event) const override;
    bool hasSustainCue(XKSoundEventId event) const override;
    XKSoundInstanceId getFirstInstance(XKSoundEventId event) const override;
    XKSoundInstanceId createInstance(XKSoundEventId event) override;
    bool isValid(XKSoundInstanceId instance) const override;
    // A new instance is ready after the next update, as the music of the real system.
    bool isReady(XKSoundInstanceId instance) const override;
    void set3DPosition(XKSoundInstanceId instance, const glm::vec3& position) override;
    XKSoundParameterId findParameter(XKSoundInstanceId instance, std::string_view name) const override;
    void setParameter(XKSoundInstanceId instance, XKSoundParameterId parameter, float value) override;
    void setVolume(XKSoundInstanceId instance, float volume) override;
    void start(XKSoundInstanceId instance) override;
    void stop(XKSoundInstanceId instance) override;
    void release(XKSoundInstanceId instance) override;
    XKSoundPlayback getPlaybackState(XKSoundInstanceId instance) const override;
    void triggerCue(XKSoundInstanceId instance) override;
    void setListener(const glm::vec3& position) override;
    void update(float dt) override;
    void shutdown() override;

    // Off at first; while on, every call is written down.
    void setRecording(bool recording) { m_recording = recording; }
    // Every call made while recording, e.g. "create event:/SFX/dash #3", "volume #3 0.9",
    // "start #3", "release #3", "parameter #1 Track 12", "listener 1 2 0.5" or "update".
    // Instances are numbered #1, #2, ... in the order they were made.
    const std::vector<std::string>& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }

    // What the test may look at: the living instances of an event, and the last value
    // set for a parameter of an instance (NaN when never set).
    std::vector<XKSoundInstanceId> instancesOf(const std::string& path) const;
    float parameterValue(XKSoundInstanceId instance, const std::string& name) const;
    float volumeOf(XKSoundInstanceId instance) const;
    // Makes a playing instance end as if its sound had played out.
    void finish(XKSoundInstanceId instance);

private:
    struct Instance {
        XKSoundEventId event = kNoSoundEvent;
        XKSoundPlayback state = XKSoundPlayback::kStopped;
        bool ready = false;
        bool released = false;
        float volume = 1.0f;
        std::map<std::string, float> parameters;
    };

    void note(const char* format, ...) __attribute__((format(printf, 2, 3)));
    Instance* find(XKSoundInstanceId id);
    const Instance* find(XKSoundInstanceId id) const;
    void endIfReleased(XKSoundInstanceId id);

    bool m_recording = false;
    bool m_loadsAtOnce = true;
    bool m_loaded = false;
    std::vector<std::string> m_calls;
    std::vector<std::pair<std::string, EventShape>> m_events; // index = event id
    std::map<XKSoundInstanceId, Instance> m_instances;       // living ones
    XKSoundInstanceId m_nextInstance = 1;
};

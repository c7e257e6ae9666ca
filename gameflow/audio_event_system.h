// The game's sound event system: the audio manifest's events played on the audio
// output. Loading opens the output's device when it is closed, reads the manifest,
// decodes every sound-effect file, hands the sounds to the device and opens the
// music layers on a thread of its own; the first isLoaded() after it has finished
// takes the sounds, and only from then on does the game's thread use the output. Sound-effect instances take a voice of the output when they
// start and give it back when they end, are stopped with their event's fade-out and
// freed once released and ended. The one music event's instance is the music mixer,
// whose blocks are queued on the output's streaming voice every update step.
//
// Without an open output (no audio device) every event, instance and parameter
// behaves the same and nothing is heard: one-shot sounds then end when their length
// has passed in update steps, and meanwhile hold one of the output's voices as they
// would on a device, so that a silent game keeps as few sounds alive as an audible
// one. Main thread only, apart from the loading thread.
#pragma once

#include "gameflow/audio_backend.h"
#include "gameflow/audio_manifest.h"
#include "gameflow/audio_music_mixer.h"
#include "platform/openal_audio.h"

#include <array>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

constexpr size_t kMaxSoundInstances = 128; // living instances at once

class XKAudioEventSystem final : public XKAudioBackend {
public:
    // The output may be null or closed: the system then plays silently. With
    // openOnLoad a closed output's device is opened by the loading thread (the
    // game's: the first frames do not wait for the device).
    explicit XKAudioEventSystem(std::unique_ptr<XKAudioOutput> output, bool openOnLoad = false);
    ~XKAudioEventSystem() override;
    XKAudioEventSystem(const XKAudioEventSystem&) = delete;
    XKAudioEventSystem& operator=(const XKAudioEventSystem&) = delete;

    void load(const std::string& manifestPath) override;
    bool isLoaded() override;
    void unload() override;

    // A path missing from a loaded set is reported once (one error line per path);
    // without any set (no manifest) only the manifest was reported.
    XKSoundEventId findEvent(std::string_view path) override;
    int getInstanceCount(XKSoundEventId event) const override;
    bool isOneShot(XKSoundEventId event) const override;
    bool hasSustainCue(XKSoundEventId event) const override;
    XKSoundInstanceId getFirstInstance(XKSoundEventId event) const override;
    // Only one instance of the music event lives at a time.
    XKSoundInstanceId createInstance(XKSoundEventId event) override;

    bool isValid(XKSoundInstanceId instance) const override;
    // The music instance is ready after one update step (its first blocks are mixed).
    bool isReady(XKSoundInstanceId instance) const override;
    void set3DPosition(XKSoundInstanceId instance, const glm::vec3& position) override;
    // Sound effects whose event has a reverb send know "Reverb"; the music knows
    // "Intensity", "Effect", "Track", "Subtrack" and "Wind".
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

    XKAudioOutput* getOutput() const { return m_output.get(); }
    // The music mixer once loaded (null before, or without a music event).
    const XKMusicMixer* getMusic() const { return m_music.get(); }
    int getLivingInstanceCount() const;
    // The parameter's value on the instance (0 when unknown).
    float getParameter(XKSoundInstanceId instance, XKSoundParameterId parameter) const;

private:
    struct EventRuntime {
        XKSoundEventDesc desc;
        std::vector<XKSampleBufferId> buffers; // per file; 0 where it failed or without output
        std::vector<float> durations;          // per file, seconds
    };
    struct Instance {
        XKSoundEventId event = kNoSoundEvent; // kNoSoundEvent: a free slot
        uint16_t generation = 1;
        XKSoundPlayback state = XKSoundPlayback::kStopped;
        bool released = false;
        bool ready = false;
        bool positioned = false; // a 3-D sound plays at the listener until it is placed
        int voice = -1;
        float volume = 1.0f;
        float fade = 1.0f;     // 1 until stopped, then down to 0 over the fade-out
        float timeLeft = 0.0f; // seconds of a one-shot left to play (no voice to ask)
        float reverb = 0.0f;   // "Reverb"
        glm::vec3 position{0.0f};
        uint64_t createdOrder = 0;
        uint64_t startedOrder = 0;
    };
    struct LoadedSet;

    // On the loading thread: opens the output's device when asked to and it is
    // closed, reads and decodes the sounds and, with the device open, hands their
    // samples to it.
    static std::unique_ptr<LoadedSet> loadSet(std::string manifestPath, XKAudioOutput* output, bool open);
    // The output for this thread's use: null until the loaded set was taken (the
    // loading thread may be opening its device until then).
    XKAudioOutput* liveOutput() const { return m_loaded ? m_output.get() : nullptr; }
    void takeLoadedSet(LoadedSet& set);
    Instance* find(XKSoundInstanceId id);
    const Instance* find(XKSoundInstanceId id) const;
    XKSoundInstanceId idOf(size_t slot) const;
    bool isMusic(const Instance& instance) const;
    bool isAudible() const; // an open output plays the sounds
    int acquireVoice();
    void applyVoice(const Instance& instance);
    void endInstance(Instance& instance);
    void freeSlot(Instance& instance);
    void streamMusic();

    std::unique_ptr<XKAudioOutput> m_output;
    bool m_openOnLoad = false;
    std::future<std::unique_ptr<LoadedSet>> m_loading;
    bool m_loaded = false;
    std::vector<EventRuntime> m_events;
    std::map<std::string, XKSoundEventId, std::less<>> m_eventIds;
    std::set<std::string, std::less<>> m_reportedMissing;
    std::unique_ptr<XKMusicMixer> m_music;
    XKSoundEventId m_musicEvent = kNoSoundEvent;
    std::array<Instance, kMaxSoundInstances> m_instances{};
    std::array<int, kAudioVoiceCount> m_voiceOwners{}; // slot playing on the voice, -1 when free
    uint64_t m_order = 0;
    uint32_t m_variation = 0x9e3779b9u; // picks one of an event's files
    bool m_reportedFull = false;
    std::vector<float> m_mixBlock;      // preallocated music block
    std::vector<int16_t> m_streamBlock;
};

// The services the menus and screens read, for one test: the input state, a save-slot
// manager over a temporary preference folder, an audio manager whose backend calls
// land in a log, an analytics client with a session, and a host that records what
// the front end asked of the game flow and the engine.
#pragma once

#include "core/service.h"
#include "core/window_size.h"
#include "gameflow/audio_mgr.h"
#include "gameflow/menu_host.h"
#include "gameflow/silent_audio_backend.h"
#include "platform/input_state.h"
#include "streaming/save_slot_manager.h"
#include "tests/gameflow/support/analytics_recorder.h"
#include "tests/streaming/save_slot_fixtures.h"

#include <memory>
#include <string>
#include <vector>

// Records every call as a short line ("quit", "newGame 3", "switch 2 save", ...).
class FakeFrontEndHost final : public AFrontEndHost {
public:
    // Calls that only request something add a line to calls. Getters return the public fields
    // below, which a test may set beforehand.
    void requestQuit() override { calls.push_back("quit"); }
    void requestRestartWorld() override { calls.push_back("restartWorld"); }
    void startNewGameInSlot(int32_t slot) override { calls.push_back("newGame " + std::to_string(slot)); }
    // Slot 3 with saveFirst gives "switch 3 save", and without it gives "switch 3".
    void switchSlot(int32_t slot, bool saveFirst) override
    {
        calls.push_back("switch " + std::to_string(slot) + (saveFirst ? " save" : ""));
    }
    void enterCredits() override { calls.push_back("enterCredits"); }
    void leaveCredits() override { calls.push_back("leaveCredits"); }
    void finishOutro() override { calls.push_back("finishOutro"); }
    std::string getCurrentZoneName() const override { return zone; }
    std::string getCurrentSegmentDefinition() const override { return definition; }
    void unstuckAvatar() override { calls.push_back("unstuck"); }
    bool isWorldMapShown() const override { return mapShown; }
    int32_t getResolutionPreset() const override { return preset; }
    // The preset is stored as well as recorded, so a later getResolutionPreset reads the new
    // value.
    void setResolutionPreset(int32_t value) override
    {
        preset = value;
        calls.push_back("preset " + std::to_string(value));
    }
    bool isFullscreen() const override { return fullscreen; }
    void toggleFullscreen() override
    {
        fullscreen = !fullscreen;
        calls.push_back("toggleFullscreen");
    }
    // Stores only the last amount and adds no line to calls.
    void setMenuDim(float amount) override { dim = amount; }
    void postSaveSettings() override { calls.push_back("saveSettings"); }

    // Swaps the recorded lines out and leaves calls empty, so each take returns only what was
    // asked since the previous take.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }

    std::vector<std::string> calls;
    std::string zone = "world1_1_deer";
    std::string definition = "data/world/world1_1_deer/room_a.lvl";
    bool mapShown = false;
    int32_t preset = 2;
    bool fullscreen = false;
    float dim = -1.0f;
};

// Passes every call on to a recording backend that the fixture keeps.
class LoggingAudioBackend final : public XKAudioBackend {
public:
    // Holds a reference, so the recording backend must outlive this object. FrontEndServices
    // releases the audio manager before any other member.
    explicit LoggingAudioBackend(XKSilentAudioBackend& log) : m_log(log) {}
    void load(const std::string& path) override { m_log.load(path); }
    bool isLoaded() override { return m_log.isLoaded(); }
    void unload() override { m_log.unload(); }
    XKSoundEventId findEvent(std::string_view path) override { return m_log.findEvent(path); }
    int getInstanceCount(XKSoundEventId event) const override { return m_log.getInstanceCount(event); }
    bool isOneShot(XKSoundEventId event) const override { return m_log.isOneShot(event); }
    bool hasSustainCue(XKSoundEventId event) const override { return m_log.hasSustainCue(event); }
    XKSoundInstanceId getFirstInstance(XKSoundEventId event) const override { return m_log.getFirstInstance(event); }
    XKSoundInstanceId createInstance(XKSoundEventId event) override { return m_log.createInstance(event); }
    bool isValid(XKSoundInstanceId id) const override { return m_log.isValid(id); }
    bool isReady(XKSoundInstanceId id) const override { return m_log.isReady(id); }
    void set3DPosition(XKSoundInstanceId id, const glm::vec3& p) override { m_log.set3DPosition(id, p); }
    XKSoundParameterId findParameter(XKSoundInstanceId id, std::string_view name) const override
    {
        return m_log.findParameter(id, name);
    }
    void setParameter(XKSoundInstanceId id, XKSoundParameterId p, float v) override { m_log.setParameter(id, p, v); }
    void setVolume(XKSoundInstanceId id, float volume) override { m_log.setVolume(id, volume); }
    void start(XKSoundInstanceId id) override { m_log.start(id); }
    void stop(XKSoundInstanceId id) override { m_log.stop(id); }
    void release(XKSoundInstanceId id) override { m_log.release(id); }
    XKSoundPlayback getPlaybackState(XKSoundInstanceId id) const override { return m_log.getPlaybackState(id); }
    void triggerCue(XKSoundInstanceId id) override { m_log.triggerCue(id); }
    void setListener(const glm::vec3& p) override { m_log.setListener(p); }
    void update(float dt) override { m_log.update(dt); }
    void shutdown() override { m_log.shutdown(); }

private:
    XKSilentAudioBackend& m_log;
};

// Member order matters. The folder is built first so the slot manager's environment can use it,
// and audioLog is built before the audio manager that forwards to it.
struct FrontEndServices {
    FrontEndServices()
        : input(), slots(savefixtures::makeEnvironment(folder))
    {
        // The window size is fixed at 1440 x 900 for each test and reset to the defaults when the
        // services are destroyed.
        g_windowWidth = 1440;
        g_windowHeight = 900;
        slots->loadAllSlots();
        // Recording is switched on and the events are added before the audio manager exists, so
        // every backend call from its first update lands in the log.
        audioLog.setRecording(true);
        audioLog.addEvent("event:/SFX/volume_tick", {});
        audioLog.addMusicEvent(kMusicEventPath);
        audio = std::make_unique<XKServiceScope<XKAudioMgr>>(std::make_unique<LoggingAudioBackend>(audioLog));
        // The music is made in the first step and started in the second.
        audio->get()->update(1.0f / 60.0f);
        audio->get()->update(1.0f / 60.0f);
    }
    ~FrontEndServices()
    {
        // The audio manager goes first, while the log its backend writes to still exists, and
        // before the window size is reset.
        audio.reset();
        g_windowWidth = kDefaultWindowWidth;
        g_windowHeight = kDefaultWindowHeight;
    }
    FrontEndServices(const FrontEndServices&) = delete;
    FrontEndServices& operator=(const FrontEndServices&) = delete;

    XKInputState& in() { return *XKInputState::instance(); }
    // Counts the logged calls that begin with creating the volume tick event; rfind with position
    // 0 is a prefix test.
    size_t ticksPlayed() const
    {
        size_t count = 0;
        for (const std::string& call : audioLog.calls())
            count += call.rfind("create event:/SFX/volume_tick", 0) == 0 ? 1 : 0;
        return count;
    }

    savefixtures::TempFolder folder;
    AnalyticsRecorder analytics;
    XKServiceScope<XKInputState> input;
    XKServiceScope<ASaveSlotManager> slots;
    XKSilentAudioBackend audioLog;
    std::unique_ptr<XKServiceScope<XKAudioMgr>> audio;
};

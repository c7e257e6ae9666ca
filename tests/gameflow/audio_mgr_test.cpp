// The audio manager over the recording backend: what it asks of the sound system when
// it starts, plays, stops and releases sounds, changes volumes and tracks, follows the
// avatar; the surroundings scan and the music event codes as tables against a made-up
// scene; the parameter ramps step by step.
#include "gameflow/audio_mgr.h"

#include "core/random.h"
#include "gameflow/audio_surroundings.h"
#include "gameflow/game_flow.h"
#include "gameflow/silent_audio_backend.h"
#include "objects/avatar.h"
#include "segment/world_segment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// One step of a 60 steps-per-second game; ramp tests pass larger steps to get round numbers.
constexpr float kStep = 1.0f / 60.0f;

// Passes every call on to a recording backend that the test keeps, so that what the
// manager asked for stays readable after the manager has let go of its backend.
class ForwardingBackend final : public XKAudioBackend {
public:
    // Holds a reference, so the recording backend must outlive this object; Fixture declares it
    // first for that reason.
    explicit ForwardingBackend(XKSilentAudioBackend& log) : m_log(log) {}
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
    // Not owned: the manager owns only the forwarder, and destroying it leaves the log intact.
    XKSilentAudioBackend& m_log;
};

// A manager whose backend calls land in a log the test keeps. The music event and a
// few sound events exist: one-shots, a positioned loop, and a loop with a sustain cue.
struct Fixture {
    // The fixed seed makes the manager's random draws repeat from run to run. With loadsAtOnce
    // false the events stay unloaded until the test calls setLoaded. Judging by the tests below,
    // walk_step is a one-shot with a Reverb parameter, pathfinder and pathfinderB loop, and hum
    // loops with a sustain cue.
    explicit Fixture(bool loadsAtOnce = true)
    {
        seedRandom(7);
        log.setRecording(true);
        log.setLoadsAtOnce(loadsAtOnce);
        log.addMusicEvent(kMusicEventPath);
        log.addEvent("event:/SFX/dash", {});
        log.addEvent("event:/SFX/walk_step", {true, false, {"Reverb"}});
        log.addEvent("event:/SFX/deer", {});
        log.addEvent("event:/SFX/pattern_ghost", {});
        log.addEvent("event:/SFX/outro", {});
        log.addEvent("event:/SFX/pathfinder", {false, false, {"Reverb"}});
        log.addEvent("event:/SFX/pathfinderB", {false, false, {}});
        log.addEvent("event:/SFX/hum", {false, true, {}});
        // The manager is built last, after every event exists; its constructor already issues the
        // load and listener calls, which the first takeCalls returns.
        manager = std::make_unique<XKAudioMgr>(std::make_unique<ForwardingBackend>(log));
    }
    // Returns the calls since the last take and clears them, so each check sees only what its own
    // steps asked for.
    Calls takeCalls()
    {
        Calls calls = log.calls();
        log.clearCalls();
        return calls;
    }
    // Two steps: the music is made in the first and started in the second.
    void startMusic()
    {
        manager->update(kStep);
        manager->update(kStep);
        takeCalls();
    }
    // Declared before the manager: members are destroyed in reverse order, so the manager and its
    // forwarder go first, and their last unload and shutdown still reach a live log.
    XKSilentAudioBackend log;
    std::unique_ptr<XKAudioMgr> manager;
};

// A made-up scene: the distance of the nearest object of each type, the deer, a
// resting storyteller and an unsolved pattern.
class FakeSurroundings final : public AMusicSurroundings {
public:
    // The manager probes this with radii; an entry counts when its distance is at or below the
    // radius, so a case at 1400 versus 1401 finds the edge of a radius.
    std::map<uint16_t, float> nearest; // type id -> distance of the nearest one
    int32_t deer = 0;
    glm::vec3 deerAt{0.0f};
    bool storytellerResting = false;
    int32_t ambience = 0;
    bool unsolvedPattern = false;

    // The position is ignored: every query is answered as if the avatar stood at the origin.
    bool hasObjectOfType(glm::vec2, float radius, uint16_t typeId) const override
    {
        const auto found = nearest.find(typeId);
        return found != nearest.end() && found->second <= radius;
    }
    int32_t countDeerNear(glm::vec2) const override { return deer; }
    // Answers only for deer, only when some are present, and only for a radius of at least 1000;
    // the deer always stand at deerAt.
    bool findNearestObjectOfType(glm::vec2, float radius, uint16_t typeId, glm::vec3& where) const override
    {
        if (typeId != kMusicTypeDeer || deer == 0 || radius < 1000.0f)
            return false;
        where = deerAt;
        return true;
    }
    // The ambience code is written even when no storyteller rests; the return value says whether
    // it counts.
    bool findRestingStoryteller(glm::vec2, float, int32_t& code) const override
    {
        code = ambience;
        return storytellerResting;
    }
    bool isUnsolvedPatternNear(glm::vec2) const override { return unsolvedPattern; }
};

// Exact match of one whole call string.
bool hasCall(const Calls& calls, const std::string& call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Counts calls that start with the prefix (rfind at position 0), so "create event:/SFX/" counts
// every sound made.
int countPrefix(const Calls& calls, const std::string& prefix)
{
    return static_cast<int>(std::count_if(
        calls.begin(), calls.end(), [&](const std::string& call) { return call.rfind(prefix, 0) == 0; }));
}

// Enters a scene with the alternate animal tracks drawn as asked (the coin comes
// from the global generator: seeds are tried until it falls the wanted way).
void enterScene(XKAudioMgr& manager, const std::string& name, bool altAnimal)
{
    // The coin is the first draw of code 1.
    uint32_t seed = 1;
    // Seeds are tried from 1 until the first draw after seeding comes out as wanted; the generator
    // is then reseeded so the manager's own first draw repeats that value.
    for (;; ++seed) {
        seedRandom(seed);
        if (randomBool() == altAnimal)
            break;
    }
    seedRandom(seed);
    manager.postMusicEvent(AMusicEvent::kSceneEntered, name);
    // ASSERT ends only this helper, not the calling test, on a mismatch.
    ASSERT_EQ(manager.hasAltAnimalTracks(), altAnimal);
}

// Enters scenes until the ambient track is the one asked for and the countdown is
// at 0 or (when not asked for 0) above it.
void reachAmbient(XKAudioMgr& manager, uint32_t ambient, bool countdownAtZero)
{
    // At most 64 entries of a throwaway scene, each of which may count the countdown down or
    // change the ambient track; the state is checked before each entry, so no entry runs when it
    // already holds.
    for (int entry = 0; entry < 64; ++entry) {
        if (manager.getAmbientTrack() == ambient && (manager.getAmbientCountdown() == 0) == countdownAtZero)
            return;
        manager.postMusicEvent(AMusicEvent::kSceneEntered, "setup");
    }
    FAIL() << "ambient track " << ambient << " not reached";
}

} // namespace

TEST(SilentAudioBackend, writesNothingDownUnlessAsked)
{
    // The game may run on this backend in tests every step: nothing may pile up.
    XKSilentAudioBackend backend;
    backend.addMusicEvent("event:/Music/world");
    // Loaded without recording, so even the load is not written down.
    backend.load("events.txt");
    const XKSoundInstanceId music = backend.createInstance(backend.findEvent("event:/Music/world"));
    for (int step = 0; step < 1000; ++step) {
        backend.update(kStep);
        backend.setParameter(music, backend.findParameter(music, "Wind"), 0.5f);
    }
    // Nothing was recorded while recording was off, even after a thousand steps.
    EXPECT_TRUE(backend.calls().empty());
    backend.setRecording(true);
    backend.update(kStep);
    EXPECT_EQ(backend.calls(), (Calls{"update"}));
}

TEST(AudioMgr, loadsTheEventsThenMakesTheMusicAndStartsItAStepLater)
{
    Fixture f;
    // Construction alone asks for the load and puts the listener at the origin; the music waits
    // for the events.
    EXPECT_EQ(f.takeCalls(), (Calls{"load ./data_audio/events.txt", "listener 0 0 0"}));
    EXPECT_FALSE(f.manager->areEventsLoaded());
    f.manager->update(kStep);
    EXPECT_TRUE(f.manager->areEventsLoaded());
    EXPECT_TRUE(f.manager->isMusicStartPending());
    // The first step finds the events loaded and makes the music as instance #1 at the music
    // volume, 1 here; it is not started yet.
    EXPECT_EQ(f.takeCalls(), (Calls{"create event:/Music/world #1", "volume #1 1", "update"}));
    f.manager->update(kStep);
    EXPECT_FALSE(f.manager->isMusicStartPending());
    EXPECT_EQ(f.manager->getTrack(), kTrackCalm);
    // The second step sets the Track parameter to 12, the calm track, before the start, so the
    // music begins on it.
    EXPECT_EQ(f.takeCalls(), (Calls{"parameter #1 Track 12", "start #1", "update"}));
    f.manager->update(kStep);
    EXPECT_EQ(f.takeCalls(), (Calls{"update"}));
    // startMusic checks for a valid instance first, so calling it again makes no second music.
    f.manager->startMusic(); // a valid instance exists: nothing
    EXPECT_TRUE(f.takeCalls().empty());
}

TEST(AudioMgr, mainMenuAskedForBeforeTheEventsArriveIsSetWhenTheMusicIsMade)
{
    // The events stay unloaded, so the first step cannot make the music.
    Fixture f(false);
    f.manager->update(kStep);
    // Posted while no music exists; the request is kept until the music is made.
    f.manager->postMusicEvent(AMusicEvent::kMainMenu);
    f.takeCalls();
    f.log.setLoaded(true);
    f.manager->update(kStep); // the music is made with the main menu's track
    // The held main-menu request is applied as Track 15 when the instance is made, before any
    // start.
    EXPECT_EQ(f.takeCalls(), (Calls{"create event:/Music/world #1", "volume #1 1", "parameter #1 Track 15", "update"}));
    f.manager->update(kStep); // started on the calm track, as every start of the music
    // The start then sends Track 12 anyway, so the main-menu track set at creation does not
    // survive the start.
    EXPECT_EQ(f.takeCalls(), (Calls{"parameter #1 Track 12", "start #1", "update"}));
    EXPECT_EQ(f.manager->getTrack(), kTrackCalm);

    Fixture later; // asked for once the events are in: set at once
    later.startMusic();
    later.manager->postMusicEvent(AMusicEvent::kMainMenu);
    // With music already playing the code sends Track 15 at once and nothing else.
    EXPECT_EQ(later.takeCalls(), (Calls{"parameter #1 Track 15"}));
}

TEST(AudioMgr, volumesAreClampedAndScaleTheSounds)
{
    struct Case {
        float sfxVolume;
        float stored;
        float playVolume;
        const char* expected;
    };
    // The sent volume is 0.9 × the stored volume × the play volume. For {2.0, 1.0, 0.5}: 2 is
    // clamped to 1, then 1 × 0.5 × 0.9 = 0.45. NaN is stored as 0, like a negative value.
    const Case kCases[] = {
        {1.0f, 1.0f, 1.0f, "volume #1 0.9"},
        {0.5f, 0.5f, 1.0f, "volume #1 0.45"},
        {2.0f, 1.0f, 0.5f, "volume #1 0.45"},
        {-0.5f, 0.0f, 1.0f, "volume #1 0"},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f, "volume #1 0"},
    };
    for (const Case& c : kCases) {
        Fixture f;
        f.takeCalls();
        f.manager->setSfxVolume(c.sfxVolume);
        EXPECT_EQ(f.manager->getSfxVolume(), c.stored) << c.sfxVolume;
        f.manager->playSfx("dash", c.playVolume, glm::vec2(0.0f), false, 0.0f);
        EXPECT_TRUE(hasCall(f.takeCalls(), c.expected)) << c.sfxVolume;
    }

    struct MusicCase {
        float given;
        float stored;
        const char* start;    // the music is made at the stored volume
        const char* expected; // sent to the music once it exists
    };
    // Music volume takes no 0.9 factor: the stored value is what reaches the instance.
    const MusicCase kMusicCases[] = {
        {0.25f, 0.25f, "volume #1 0.25", "volume #1 0.25"},
        {-0.5f, 0.0f, "volume #1 0", "volume #1 0"},
        {2.0f, 1.0f, "volume #1 1", "volume #1 1"},
    };
    for (const MusicCase& c : kMusicCases) {
        Fixture f;
        // No music exists yet, so the value is only stored; the takeCalls after it clears whatever
        // was logged.
        f.manager->setMusicVolume(c.given); // before the music: stored only
        EXPECT_EQ(f.manager->getMusicVolume(), c.stored) << c.given;
        f.takeCalls();
        f.manager->update(kStep);
        // The first update creates the music at the stored, clamped volume.
        EXPECT_TRUE(hasCall(f.takeCalls(), c.start)) << c.given;
        f.manager->setMusicVolume(c.given);
        // Once the music exists, setting the volume sends exactly one call.
        EXPECT_EQ(f.takeCalls(), (Calls{c.expected})) << c.given;
    }

    // A changed sound-effect volume reaches the looping sounds that play, whatever
    // volume they were started with.
    Fixture f;
    // The loop is started at 0.3 and the sustain loop at 1.0; after the change both get 0.5 × 0.9
    // = 0.45, so the volume they started with is not kept.
    f.manager->playSfx("pathfinder", 0.3f, glm::vec2(0.0f), true, 0.0f);
    f.manager->playSfx("hum", 1.0f, glm::vec2(0.0f), false, 0.0f);
    f.takeCalls();
    f.manager->setSfxVolume(0.5f);
    EXPECT_EQ(f.takeCalls(), (Calls{"volume #1 0.45", "volume #2 0.45"}));
}

TEST(AudioMgr, oneShotsAreMadeEachTimeAndLoopsReuseTheirInstance)
{
    Fixture f;
    f.takeCalls();
    // A positioned one-shot: sound-system units, the volume, then started and given
    // up at once. The reverb send comes only while a scene asks for reverb.
    f.manager->playSfx("walk_step", 1.0f, glm::vec2(250.0f, -300.0f), true, 100.0f);
    // Positions go into sound-system units: x and y divided by 100, height by 200, so (250, -300,
    // 100) becomes 2.5 -3 0.5. A one-shot is released right after its start and is not kept.
    EXPECT_EQ(f.takeCalls(), (Calls{"create event:/SFX/walk_step #1", "position #1 2.5 -3 0.5", "volume #1 0.9",
                                 "start #1", "release #1"}));
    f.manager->postMusicEvent(AMusicEvent::kReverbOn);
    f.manager->playSfx("walk_step", 1.0f, glm::vec2(250.0f, -300.0f), true, 100.0f);
    EXPECT_EQ(f.takeCalls(), (Calls{"create event:/SFX/walk_step #2", "position #2 2.5 -3 0.5",
                                 "parameter #2 Reverb 0.75", "volume #2 0.9", "start #2", "release #2"}));
    f.manager->postMusicEvent(AMusicEvent::kReverbOff);
    f.manager->playSfx("walk_step", 1.0f, glm::vec2(0.0f), false, 0.0f);
    const Calls withoutReverb = f.takeCalls();
    EXPECT_EQ(countPrefix(withoutReverb, "create"), 1);
    EXPECT_EQ(countPrefix(withoutReverb, "parameter"), 0);
    f.manager->postMusicEvent(AMusicEvent::kReverbOn);

    // A positioned loop plays once: a second play moves it, a play after a stop
    // starts the same instance again.
    f.manager->playSfx("pathfinderB", 1.0f, glm::vec2(100.0f, 0.0f), true, 0.0f);
    const Calls first = f.takeCalls();
    // The first play of a loop creates and keeps one instance.
    EXPECT_EQ(countPrefix(first, "create event:/SFX/pathfinderB"), 1);
    EXPECT_EQ(f.manager->getKeptInstanceCount(), 1u);
    // The instance id is read from the log rather than assumed, and reused in the expected calls.
    const std::vector<XKSoundInstanceId> loop = f.log.instancesOf("event:/SFX/pathfinderB");
    ASSERT_EQ(loop.size(), 1u);
    const std::string id = "#" + std::to_string(loop.front());
    f.manager->playSfx("pathfinderB", 1.0f, glm::vec2(200.0f, 0.0f), true, 0.0f);
    // A second play of a running loop only moves it: 200 / 100 = 2, and height 0 gives 0.
    EXPECT_EQ(f.takeCalls(), (Calls{"position " + id + " 2 0 0"}));
    f.manager->stopSfx("pathfinderB");
    EXPECT_EQ(f.takeCalls(), (Calls{"stop " + id}));
    f.manager->playSfx("pathfinderB", 0.5f, glm::vec2(300.0f, 0.0f), true, 0.0f);
    // After a stop, play restarts the kept instance: the new volume (0.5 × 0.9), the start, then
    // the position; nothing new is created.
    EXPECT_EQ(f.takeCalls(), (Calls{"volume " + id + " 0.45", "start " + id, "position " + id + " 3 0 0"}));
    EXPECT_EQ(f.manager->getKeptInstanceCount(), 1u);

    // A loop with a sustain cue at the listener: a second play while it sustains
    // lets it leave its loop; while it plays on, nothing.
    f.manager->playSfx("hum", 1.0f, glm::vec2(0.0f), false, 0.0f);
    // The first play creates the hum; its id comes from the log for the checks that follow.
    const std::string hum = "#" + std::to_string(f.log.instancesOf("event:/SFX/hum").front());
    f.takeCalls();
    f.manager->playSfx("hum", 1.0f, glm::vec2(0.0f), false, 0.0f);
    // A second play while it sustains triggers its cue instead of making a second instance.
    EXPECT_EQ(f.takeCalls(), (Calls{"cue " + hum}));
    f.manager->playSfx("hum", 1.0f, glm::vec2(0.0f), false, 0.0f);
    // After the cue it plays on, and a further play asks nothing.
    EXPECT_TRUE(f.takeCalls().empty());

    // Names without an event, and stopping a sound that has no instance: nothing.
    f.manager->playSfx("no_such_sound", 1.0f, glm::vec2(0.0f), false, 0.0f);
    f.manager->stopSfx("no_such_sound");
    // dash is a one-shot that keeps no instance, so stopping it has nothing to reach.
    f.manager->stopSfx("dash");
    EXPECT_TRUE(f.takeCalls().empty());
}

TEST(AudioMgr, keptLoopsAreStoppedAndReleasedExactlyOnce)
{
    struct Case {
        const char* label;
        void (*stopAll)(XKAudioMgr&);
    };
    // The labels give the numeric values of the two music events that act like stopLoopingSfx.
    const Case kCases[] = {
        {"stopLoopingSfx", [](XKAudioMgr& m) { m.stopLoopingSfx(); }},
        {"code 2", [](XKAudioMgr& m) { m.postMusicEvent(AMusicEvent::kStopLoopingSounds); }},
        {"code 256", [](XKAudioMgr& m) { m.postMusicEvent(AMusicEvent::kRespawned); }},
    };
    for (const Case& c : kCases) {
        Fixture f;
        f.manager->playSfx("pathfinder", 1.0f, glm::vec2(0.0f), true, 0.0f);
        f.manager->playSfx("hum", 1.0f, glm::vec2(0.0f), false, 0.0f);
        // pathfinder becomes #1 and hum #2. Stopped by name, pathfinder stays in the kept set and
        // is stopped again below.
        f.manager->stopSfx("pathfinder"); // a stop by name leaves it kept
        f.takeCalls();
        // Each way is called twice and then stopLoopingSfx once more; the expected list holds one
        // stop and one release per instance, so the later calls find nothing kept.
        c.stopAll(*f.manager);
        c.stopAll(*f.manager);
        f.manager->stopLoopingSfx();
        const Calls calls = f.takeCalls();
        EXPECT_EQ(calls, (Calls{"stop #1", "release #1", "stop #2", "release #2"})) << c.label;
        EXPECT_EQ(f.manager->getKeptInstanceCount(), 0u) << c.label;
        // Released instances are gone from the log too, not just from the manager's list.
        EXPECT_TRUE(f.log.instancesOf("event:/SFX/pathfinder").empty()) << c.label;
    }
}

TEST(AudioMgr, trackIsSentOnlyWithMusicWhenItChangesAndResetsTheIntensityTarget)
{
    Fixture f;
    // Without music a track change is dropped, not held for later.
    f.manager->setTrack(12); // no music yet
    EXPECT_EQ(f.manager->getTrack(), kNoTrack);
    f.startMusic();
    struct Case {
        uint32_t value;
        uint32_t track;
        bool sent;
    };
    // In order: 3 is sent; 3 again sends nothing; 100 is out of range and leaves 3; 15 and 0 are
    // sent. Only a sent change resets the intensity target set to 0.8 before it.
    const Case kCases[] = {{3, 3, true}, {3, 3, false}, {100, 3, false}, {15, 15, true}, {0, 0, true}};
    for (const Case& c : kCases) {
        f.manager->setIntensityTarget(0.8f);
        f.manager->setTrack(c.value);
        EXPECT_EQ(f.manager->getTrack(), c.track) << c.value;
        EXPECT_FLOAT_EQ(f.manager->getIntensityTarget(), c.sent ? 0.0f : 0.8f) << c.value;
        const Calls expected = c.sent ? Calls{"parameter #1 Track " + std::to_string(c.value)} : Calls{};
        EXPECT_EQ(f.takeCalls(), expected) << c.value;
    }

    // The intensity target: clamped, ignored without music and above 0 on track 12.
    struct IntensityCase {
        uint32_t track;
        float given;
        float expected;
    };
    // Clamped to 0–1; on track 12, the calm track, any target becomes 0. The target is zeroed
    // before each case so the last case's value cannot carry over.
    const IntensityCase kIntensity[] = {{3, 1.5f, 1.0f}, {3, -1.0f, 0.0f}, {12, 0.6f, 0.0f}, {3, 0.4f, 0.4f}};
    for (const IntensityCase& c : kIntensity) {
        f.manager->setTrack(c.track);
        f.manager->setIntensityTarget(0.0f);
        f.manager->setIntensityTarget(c.given);
        EXPECT_FLOAT_EQ(f.manager->getIntensityTarget(), c.expected) << c.track << " " << c.given;
    }
    Fixture silent;
    // No music has been made in this fixture, so both targets stay 0.
    silent.manager->setIntensityTarget(1.0f);
    silent.manager->setEffectTarget(1.0f);
    EXPECT_EQ(silent.manager->getIntensityTarget(), 0.0f);
    EXPECT_EQ(silent.manager->getEffectTarget(), 0.0f);
}

TEST(AudioMgr, surroundingsChooseTheTrack)
{
    struct Case {
        const char* label;
        // Applied after the scene entry, because entering a scene sets the track itself.
        uint32_t track;       // before the scan (kNoTrack: left as the reset made it)
        const char* scene;
        bool altAnimal;
        float intensityBefore;
        // Type id to distance of the nearest one, read by FakeSurroundings with the manager's own
        // radii.
        std::map<uint16_t, float> nearest;
        int32_t deer;
        bool resting;
        int32_t ambience;
        bool pattern;
        uint32_t expectedTrack;
        float expectedIntensity;
        // Read back from the music instance's Subtrack parameter; NaN when the scan never set it.
        float expectedSubtrack; // NaN: not sent
        const char* sound;      // expected sound effect, or null for none
    };
    const float none = std::numeric_limits<float>::quiet_NaN();
    // Radii shown by the cases: a sphere at 1400 counts but not at 1401, where a gate at 1000
    // wins. A snake at 1250 raises the intensity target to 0.5, and at 100 keeps a higher 0.9.
    // Bees give 0.2 at 400, 0.15 at 800, none at 2000. A resting storyteller maps ambience 3 to
    // subtrack 0, 4 to 2, 33 to 1, others to 3. Tracks 14, 15, 5 and 9 keep themselves; vision
    // scenes react only to storytellers.
    const Case kCases[] = {
        {"nothing near: the ambient track", 3, "meadow", false, 0.0f, {}, 0, false, 0, false, 0, 0.0f, none, nullptr},
        {"sphere", 0, "meadow", false, 0.0f, {{kMusicTypeSphere, 1400.0f}}, 0, false, 0, false, 8, 0.0f, none, nullptr},
        {"sphere beats a gate", 0, "meadow", false, 0.0f, {{kMusicTypeSphere, 900.0f}, {kMusicTypeGate, 10.0f}}, 0,
            false, 0, false, 8, 0.0f, none, nullptr},
        {"gate", 0, "meadow", false, 0.0f, {{kMusicTypeGate, 1000.0f}, {kMusicTypeSphere, 1401.0f}}, 0, false, 0,
            false, 11, 0.0f, none, nullptr},
        {"far snake", 0, "meadow", false, 0.0f, {{kMusicTypeSnake, 2000.0f}}, 0, false, 0, false, 1, 0.0f, none,
            nullptr},
        {"close snake raises the intensity", 0, "meadow", false, 0.0f, {{kMusicTypeSnake, 1250.0f}}, 0, false, 0,
            false, 1, 0.5f, none, nullptr},
        {"close snake keeps a higher intensity", 1, "meadow", false, 0.9f, {{kMusicTypeSnake, 100.0f}}, 0, false, 0,
            false, 1, 0.9f, none, nullptr},
        {"snake on the alternate animal track", 0, "meadow", true, 0.0f, {{kMusicTypeSnake, 2000.0f}}, 0, false, 0,
            false, 7, 0.0f, none, nullptr},
        {"close wolf leaves the intensity", 3, "meadow", false, 0.7f, {{kMusicTypeWolf, 1000.0f}}, 0, false, 0, false, 3,
            0.7f, none, nullptr},
        {"far wolf calms it", 3, "meadow", false, 0.7f, {{kMusicTypeWolf, 2500.0f}}, 0, false, 0, false, 3, 0.0f, none,
            nullptr},
        {"bees very close", 0, "meadow", false, 0.0f, {{kMusicTypeBeeSwarm, 400.0f}}, 0, false, 0, false, 6, 0.2f, none,
            nullptr},
        {"bees close", 0, "meadow", false, 0.0f, {{kMusicTypeBeeSwarm, 800.0f}}, 0, false, 0, false, 6, 0.15f, none,
            nullptr},
        {"bees far", 6, "meadow", false, 0.5f, {{kMusicTypeBeeSwarm, 2000.0f}}, 0, false, 0, false, 6, 0.0f, none,
            nullptr},
        {"turtle", 0, "meadow", false, 0.0f, {{kMusicTypeTurtle, 3000.0f}}, 0, false, 0, false, 4, 0.0f, none, nullptr},
        {"snake beats a wolf and a turtle", 0, "meadow", false, 0.0f,
            {{kMusicTypeSnake, 2900.0f}, {kMusicTypeWolf, 10.0f}, {kMusicTypeTurtle, 10.0f}}, 0, false, 0, false, 1,
            0.0f, none, nullptr},
        {"deer arriving play their call", 0, "meadow", false, 0.0f, {}, 2, false, 0, false, 12, 0.0f, none, "deer"},
        {"resting storyteller", 0, "meadow", false, 0.0f, {{kMusicTypeStoryteller, 500.0f}}, 0, true, 33, false, 2, 0.0f,
            1.0f, nullptr},
        {"storyteller with ambience 3", 0, "meadow", false, 0.0f, {}, 0, true, 3, false, 2, 0.0f, 0.0f, nullptr},
        {"storyteller with ambience 4", 0, "meadow", false, 0.0f, {}, 0, true, 4, false, 2, 0.0f, 2.0f, nullptr},
        {"storyteller with another ambience", 0, "meadow", false, 0.0f, {}, 0, true, 9, false, 2, 0.0f, 3.0f, nullptr},
        {"storyteller track kept within 2000", 2, "meadow", false, 0.0f,
            {{kMusicTypeStoryteller, 2000.0f}, {kMusicTypeSphere, 10.0f}}, 0, false, 0, false, 2, 0.0f, none, nullptr},
        {"storyteller track left beyond 2000", 2, "meadow", false, 0.0f, {{kMusicTypeStoryteller, 2001.0f}}, 0, false, 0,
            false, 0, 0.0f, none, nullptr},
        {"credits: nothing", 14, "meadow", false, 0.0f, {{kMusicTypeSphere, 10.0f}}, 0, true, 0, true, 14, 0.0f, none,
            nullptr},
        {"main menu: nothing", 15, "meadow", false, 0.0f, {{kMusicTypeSphere, 10.0f}}, 0, false, 0, false, 15, 0.0f, none,
            nullptr},
        {"vision scene: only storytellers", 12, "a_vision_x", false, 0.0f, {{kMusicTypeSphere, 10.0f}}, 0, false, 0,
            false, 12, 0.0f, none, nullptr},
        {"vision scene storyteller", 12, "a_vision_x", false, 0.0f, {}, 0, true, 2, false, 2, 0.0f, 1.0f, nullptr},
        {"ride keeps its track", 5, "meadow", false, 0.0f, {{kMusicTypeSphere, 10.0f}}, 0, false, 0, false, 5, 0.0f, none,
            nullptr},
        {"alternate ambient keeps its track", 9, "meadow", false, 0.0f, {{kMusicTypeGate, 10.0f}}, 0, false, 0, false, 9,
            0.0f, none, nullptr},
        {"unsolved pattern: the ghost", 0, "meadow", false, 0.0f, {}, 0, false, 0, true, 0, 0.0f, none,
            "pattern_ghost"},
        {"no ghost in the cave choice", 0, "x01_normal_multiplecavechoice", false, 0.0f, {}, 0, false, 0, true, 0, 0.0f,
            none, nullptr},
    };
    for (const Case& c : kCases) {
        Fixture f;
        f.startMusic();
        // The coin is forced first, because the scene entry draws it and resets the track and
        // intensity the case sets next.
        enterScene(*f.manager, c.scene, c.altAnimal);
        f.manager->setTrack(c.track);
        f.manager->setIntensityTarget(c.intensityBefore);
        // Cleared so that only the scan's own calls are checked.
        f.takeCalls();
        FakeSurroundings scene;
        scene.nearest = c.nearest;
        scene.deer = c.deer;
        scene.deerAt = glm::vec3(300.0f, -100.0f, 40.0f);
        scene.storytellerResting = c.resting;
        scene.ambience = c.ambience;
        scene.unsolvedPattern = c.pattern;
        // The scan runs directly rather than through the timer, so one call gives one scan.
        f.manager->updateMusicFromSurroundings(scene, glm::vec2(0.0f));
        const Calls calls = f.takeCalls();
        EXPECT_EQ(f.manager->getTrack(), c.expectedTrack) << c.label;
        EXPECT_FLOAT_EQ(f.manager->getIntensityTarget(), c.expectedIntensity) << c.label;
        const float subtrack = f.log.parameterValue(1, "Subtrack");
        if (std::isnan(c.expectedSubtrack)) {
            EXPECT_TRUE(std::isnan(subtrack)) << c.label;
        } else {
            EXPECT_EQ(subtrack, c.expectedSubtrack) << c.label;
        }
        // At most one sound: a case expecting none fails if the scan makes any.
        const int sounds = countPrefix(calls, "create event:/SFX/");
        EXPECT_EQ(sounds, c.sound != nullptr ? 1 : 0) << c.label;
        if (c.sound != nullptr) {
            EXPECT_EQ(countPrefix(calls, std::string("create event:/SFX/") + c.sound), 1) << c.label;
        }
    }
}

TEST(AudioMgr, deerCallOnlyWhenMoreDeerArriveAndTheGhostOncePerScene)
{
    Fixture f;
    f.startMusic();
    enterScene(*f.manager, "meadow", false);
    FakeSurroundings scene;
    scene.deerAt = glm::vec3(300.0f, -100.0f, 40.0f);
    scene.unsolvedPattern = true;
    struct Step {
        int32_t deer;
        int calls;   // "deer" sounds made by this scan
        int ghosts;  // "pattern_ghost" sounds made by this scan
    };
    // Deer counts across scans: the call sounds only when the count rises above the last scan's
    // (0→1, 1→3, 0→1), never when it holds or falls. The ghost sounds on the first scan of the
    // scene only, though the pattern stays unsolved.
    const Step kSteps[] = {{1, 1, 1}, {1, 0, 0}, {3, 1, 0}, {2, 0, 0}, {0, 0, 0}, {1, 1, 0}};
    for (const Step& s : kSteps) {
        f.takeCalls();
        scene.deer = s.deer;
        f.manager->updateMusicFromSurroundings(scene, glm::vec2(0.0f));
        const Calls calls = f.takeCalls();
        EXPECT_EQ(countPrefix(calls, "create event:/SFX/deer"), s.calls) << s.deer;
        EXPECT_EQ(countPrefix(calls, "create event:/SFX/pattern_ghost"), s.ghosts) << s.deer;
        // The manager remembers this scan's count, which the next scan compares against.
        EXPECT_EQ(f.manager->getDeerCount(), s.deer);
        // The call sounds where the nearest deer stands, in sound-system units.
        const bool placed = std::any_of(calls.begin(), calls.end(),
            [](const std::string& call) { return call.rfind("position", 0) == 0 && call.find(" 3 -1 0.2") != std::string::npos; });
        // The deer stands at (300, -100, 40): 300 / 100, -100 / 100 and 40 / 200 give 3 -1 0.2.
        EXPECT_EQ(placed, s.calls == 1) << s.deer;
    }
    // A new scene may sound the ghost again.
    enterScene(*f.manager, "forest", false);
    f.takeCalls();
    f.manager->updateMusicFromSurroundings(scene, glm::vec2(0.0f));
    // Entering a new scene clears the ghost flag, so the same unsolved pattern sounds it once
    // more.
    EXPECT_EQ(countPrefix(f.takeCalls(), "create event:/SFX/pattern_ghost"), 1);
}

TEST(AudioMgr, musicEventCodes)
{
    struct Case {
        const char* label;
        uint32_t trackBefore;
        float intensityBefore;
        uint32_t code;
        const char* scene;
        uint32_t expectedTrack;
        float expectedIntensity;
    };
    // Codes are given as numbers. Several raise the intensity target only off the calm track or
    // off track 5; 1027 on track 13 and 1028 raise it to at least a floor and keep a higher value.
    // 1025 moves every track but the storyteller's (2) to 0, and 257 moves to calm except during
    // the credits (14). 999 changes nothing.
    const Case kCases[] = {
        {"1024 rides", 0, 0.0f, 1024, "", 5, 0.0f},
        {"2049 credits", 0, 0.0f, 2049, "", 14, 0.0f},
        {"2050 leaves the credits", 14, 0.0f, 2050, "", 12, 0.0f},
        {"2048 main menu", 0, 0.0f, 2048, "", 15, 0.0f},
        {"1023 full intensity", 3, 0.0f, 1023, "", 3, 1.0f},
        {"1023 not on the calm track", 12, 0.0f, 1023, "", 12, 0.0f},
        {"1026 snake attack", 1, 0.0f, 1026, "", 1, 1.0f},
        {"1026 not while riding", 5, 0.0f, 1026, "", 5, 0.0f},
        {"1029 bees attack", 6, 0.0f, 1029, "", 6, 1.0f},
        {"1029 not on the calm track", 12, 0.0f, 1029, "", 12, 0.0f},
        {"1027 wolf attack", 3, 0.0f, 1027, "", 3, 1.0f},
        {"1027 in a wolf vision at least 0.5", 13, 0.2f, 1027, "", 13, 0.5f},
        {"1027 in a wolf vision keeps more", 13, 0.8f, 1027, "", 13, 0.8f},
        {"1028 bees near at least 0.25", 6, 0.1f, 1028, "", 6, 0.25f},
        {"1028 keeps more", 6, 0.6f, 1028, "", 6, 0.6f},
        {"1028 not while riding", 5, 0.0f, 1028, "", 5, 0.0f},
        {"1100 boss fight", 3, 0.0f, 1100, "", 3, 1.0f},
        {"1100 not on the calm track", 12, 0.0f, 1100, "", 12, 0.0f},
        {"1101 boss calm", 3, 0.9f, 1101, "", 3, 0.0f},
        {"257 the avatar died", 3, 0.9f, 257, "", 12, 0.0f},
        {"257 during the credits", 14, 0.0f, 257, "", 14, 0.0f},
        {"1025 deer calm", 3, 0.9f, 1025, "", 0, 0.0f},
        {"1025 keeps the storyteller", 2, 0.9f, 1025, "", 2, 0.0f},
        {"999 is no code", 3, 0.5f, 999, "", 3, 0.5f},
    };
    for (const Case& c : kCases) {
        Fixture f;
        f.startMusic();
        // setTrack resets the intensity target only when the track changes, so the target is set
        // after it.
        f.manager->setTrack(c.trackBefore);
        f.manager->setIntensityTarget(c.intensityBefore);
        // An empty scene name: none of these codes is a scene entry.
        f.manager->postMusicEvent(c.code, c.scene);
        EXPECT_EQ(f.manager->getTrack(), c.expectedTrack) << c.label;
        EXPECT_FLOAT_EQ(f.manager->getIntensityTarget(), c.expectedIntensity) << c.label;
    }

    // Flags: reverb, alternate ambient, the scan paused by a death until the respawn.
    Fixture f;
    f.startMusic();
    f.manager->postMusicEvent(AMusicEvent::kReverbOff);
    EXPECT_FALSE(f.manager->isReverbOn());
    f.manager->postMusicEvent(AMusicEvent::kReverbOn);
    EXPECT_TRUE(f.manager->isReverbOn());
    f.manager->postMusicEvent(AMusicEvent::kAltAmbientOn);
    EXPECT_TRUE(f.manager->isAltAmbient());
    f.manager->postMusicEvent(AMusicEvent::kAltAmbientOff);
    EXPECT_FALSE(f.manager->isAltAmbient());
    f.manager->postMusicEvent(AMusicEvent::kAvatarDied);
    EXPECT_TRUE(f.manager->isScanSuspended());
    const float timer = f.manager->getScanTimer();
    // While suspended the timer holds, so no scan runs until the respawn.
    f.manager->tickMusicScan(5.0f); // paused: the timer does not move
    EXPECT_EQ(f.manager->getScanTimer(), timer);
    f.manager->postMusicEvent(AMusicEvent::kRespawned);
    EXPECT_FALSE(f.manager->isScanSuspended());
}

TEST(AudioMgr, enteringASceneChoosesTheAmbientTrack)
{
    // How the ambient countdown should look after the entry: the same, one lower, or drawn again
    // in 3–6.
    enum Countdown { kUnchanged, kOneLess, kDrawnAnew };
    struct Case {
        const char* label;
        uint32_t trackBefore;
        uint32_t ambientBefore;
        bool countdownAtZero;
        bool altAmbient;
        const char* scene;
        uint32_t expectedTrack;
        uint32_t expectedAmbient;
        Countdown countdown;
    };
    // From the main menu a plain scene gives calm and counts down. Vision scene names pick 13 or
    // 12 and leave the countdown. Alternate ambient sets ambient 9 and leaves the track for the
    // scan. At 0 the ambient flips between 0 and 10 and the countdown is redrawn. Leaving track 13
    // or 14 also redraws it instead of counting down.
    const Case kCases[] = {
        {"main menu becomes calm, counting down", 15, 0, false, false, "meadow", 12, 0, kOneLess},
        {"wolf vision", 3, 0, false, false, "the_vision_wolf", 13, 0, kUnchanged},
        {"vision", 3, 0, false, false, "a_vision", 12, 0, kUnchanged},
        {"alternate ambient waits for the scan", 3, 0, false, true, "meadow", 3, 9, kUnchanged},
        {"countdown at 0 alternates", 3, 0, true, false, "meadow", 10, 10, kDrawnAnew},
        {"countdown at 0 alternates back", 3, 10, true, false, "meadow", 0, 0, kDrawnAnew},
        {"not counted down on the wolf-vision track", 13, 0, false, false, "meadow", 10, 10, kDrawnAnew},
        {"not counted down during the credits", 14, 10, false, false, "meadow", 0, 0, kDrawnAnew},
    };
    for (const Case& c : kCases) {
        Fixture f;
        f.startMusic();
        // The ambient and countdown are reached by real scene entries, since the test does not set
        // them directly.
        reachAmbient(*f.manager, c.ambientBefore, c.countdownAtZero);
        // Read before the case's entry, so kUnchanged and kOneLess compare with it.
        const int32_t countdown = f.manager->getAmbientCountdown();
        f.manager->setTrack(c.trackBefore);
        if (c.altAmbient)
            f.manager->postMusicEvent(AMusicEvent::kAltAmbientOn);
        f.manager->postMusicEvent(AMusicEvent::kSceneEntered, c.scene);
        EXPECT_EQ(f.manager->getSceneName(), c.scene) << c.label;
        EXPECT_EQ(f.manager->getTrack(), c.expectedTrack) << c.label;
        EXPECT_EQ(f.manager->getAmbientTrack(), c.expectedAmbient) << c.label;
        switch (c.countdown) {
        case kUnchanged: EXPECT_EQ(f.manager->getAmbientCountdown(), countdown) << c.label; break;
        case kOneLess: EXPECT_EQ(f.manager->getAmbientCountdown(), countdown - 1) << c.label; break;
        case kDrawnAnew:
            EXPECT_TRUE(f.manager->getAmbientCountdown() >= 3 && f.manager->getAmbientCountdown() <= 6) << c.label;
            break;
        }
        // Every entry, whatever its kind, clears the ghost flag and the intensity target.
        EXPECT_FALSE(f.manager->wasPatternGhostPlayed()) << c.label;
        EXPECT_EQ(f.manager->getIntensityTarget(), 0.0f) << c.label;
    }

    // An entry also stops the pathfinder's hum and forces a scan on the next tick.
    Fixture f;
    f.startMusic();
    // The music is #1, so the pathfinder loop is #2.
    f.manager->playSfx("pathfinder", 1.0f, glm::vec2(0.0f), true, 0.0f);
    f.takeCalls();
    f.manager->postMusicEvent(AMusicEvent::kSceneEntered, "meadow");
    EXPECT_EQ(countPrefix(f.takeCalls(), "stop #2"), 1);
    EXPECT_LT(f.manager->getScanTimer(), 0.1f); // the forced tick ran the scan and drew a new timer
}

TEST(AudioMgr, parametersRampEveryStepTowardsTheirTargets)
{
    Fixture f;
    f.startMusic();
    // Intensity: up 0.4 per second, down 0.1 (0.5 on the wolf-vision track), stopping
    // exactly at the target, sent only while it moves.
    struct Step {
        uint32_t track;
        float target;
        float dt;
        float expected;
        bool sent;
    };
    // Intensity moves up 0.4 per second and down 0.1 (0.5 on track 13), stopping at the target. At
    // dt 2, 0.6 + 0.8 would be 1.4, so it stops at 1.0. Down on track 13, 0.4 − 0.5 stops at 0. A
    // step that does not move it sends nothing.
    const Step kSteps[] = {
        {3, 1.0f, 0.5f, 0.2f, true},  {3, 1.0f, 1.0f, 0.6f, true},  {3, 1.0f, 2.0f, 1.0f, true},
        {3, 1.0f, 1.0f, 1.0f, false}, {3, 0.0f, 1.0f, 0.9f, true},  {13, 0.0f, 1.0f, 0.4f, true},
        {13, 0.0f, 1.0f, 0.0f, true}, {13, 0.0f, 1.0f, 0.0f, false},
    };
    for (const Step& s : kSteps) {
        // Repeating the same track is not a change, so the target set next is not reset.
        f.manager->setTrack(s.track);
        f.manager->setIntensityTarget(s.target);
        f.takeCalls();
        f.manager->update(s.dt);
        EXPECT_NEAR(f.manager->getIntensity(), s.expected, 1e-5f) << s.track << " " << s.dt;
        const int sent = countPrefix(f.takeCalls(), "parameter #1 Intensity");
        EXPECT_EQ(sent, s.sent ? 1 : 0) << s.expected;
    }

    // Wind: the highest level asked for in a step sets the target; up 0.6, down 0.3.
    f.manager->requestWind(1);
    f.manager->requestWind(2);
    f.manager->requestWind(0);
    f.manager->update(1.0f);
    EXPECT_FLOAT_EQ(f.manager->getWindTarget(), 1.0f);
    EXPECT_FLOAT_EQ(f.manager->getWind(), 0.6f);
    f.manager->requestWind(1);
    // Level 1 means a target of 0.5; falling 0.3 from 0.6 would pass it, so the wind stops at 0.5.
    f.manager->update(1.0f);
    EXPECT_FLOAT_EQ(f.manager->getWindTarget(), 0.5f);
    EXPECT_FLOAT_EQ(f.manager->getWind(), 0.5f);
    // An unknown level is ignored, so the target stays at 0.5.
    f.manager->requestWind(7); // no such level: the target stays
    f.manager->update(1.0f);
    EXPECT_FLOAT_EQ(f.manager->getWindTarget(), 0.5f);
    // No request in a step calms the target to 0; 0.5 − 0.3 gives 0.2.
    f.manager->update(1.0f); // nothing asked: calm
    EXPECT_FLOAT_EQ(f.manager->getWind(), 0.2f);

    // Effect: 0.4 per second both ways.
    f.manager->setEffectTarget(0.5f);
    f.manager->update(1.0f);
    EXPECT_FLOAT_EQ(f.manager->getEffect(), 0.4f);
    f.manager->update(1.0f);
    EXPECT_FLOAT_EQ(f.manager->getEffect(), 0.5f);

    // While the game flow shows no world, nothing ramps and nothing is scanned.
    AGameFlow flow;
    flow.enterState("intro");
    ASSERT_FALSE(flow.isWorldDrawn());
    // Attaching a flow that draws no world freezes the ramps, so the intensity moves no further
    // even with a target of 1.
    f.manager->attach(nullptr, &flow);
    f.manager->setIntensityTarget(1.0f);
    const float intensity = f.manager->getIntensity();
    f.manager->update(1.0f);
    EXPECT_EQ(f.manager->getIntensity(), intensity);
}

TEST(AudioMgr, listenerAndEffectFollowTheAvatar)
{
    Fixture f;
    AWorldSegment segment(1);
    AAvatar avatar;
    avatar.setup();
    avatar.setSegment(&segment);
    // Attached before the music starts; the first update already follows the avatar.
    f.manager->attach(&avatar, nullptr);
    EXPECT_EQ(f.manager->getAvatar(), &avatar);
    f.startMusic();

    struct Case {
        float x, y, z;
        float lowest, highest;
        float effectTarget;
    };
    // The effect target is (height − lowest ground) / (highest − lowest): (100 − 0) / 400 = 0.25,
    // (150 − 100) / 200 = 0.25, (500 − 100) / 200 = 2. Height 103 keeps 0.25 since the climb is
    // only 3. Ground spanning 0–80 is too flat, so 0.75 stays.
    const Case kCases[] = {
        {200.0f, 400.0f, 100.0f, 0.0f, 400.0f, 0.25f},
        {200.0f, 400.0f, 103.0f, 0.0f, 400.0f, 0.25f}, // a climb of 4 or less moves nothing
        {0.0f, 0.0f, 300.0f, 0.0f, 400.0f, 0.75f},
        {0.0f, 0.0f, 50.0f, 0.0f, 80.0f, 0.75f},       // ground too flat: unchanged
        {0.0f, 0.0f, 150.0f, 100.0f, 300.0f, 0.25f},
        {0.0f, 0.0f, 500.0f, 100.0f, 300.0f, 2.0f},    // not clamped
    };
    for (const Case& c : kCases) {
        avatar.setPosition({c.x, c.y, c.z});
        segment.m_lowestGroundHeight = c.lowest;
        segment.m_highestGroundHeight = c.highest;
        f.takeCalls();
        f.manager->update(kStep);
        const Calls calls = f.takeCalls();
        char listener[96];
        // The listener uses the same units as the sounds: x and y over 100, height over 200.
        std::snprintf(listener, sizeof(listener), "listener %g %g %g", c.x / 100.0f, c.y / 100.0f, c.z / 200.0f);
        EXPECT_TRUE(hasCall(calls, listener)) << c.z;
        EXPECT_FLOAT_EQ(f.manager->getEffectTarget(), c.effectTarget) << c.z;
    }

    // Sounds at the avatar's height when asked; during the credits none at all.
    f.takeCalls();
    // With the flag set the height is the avatar's, 500 from the last case, so 500 / 200 = 2.5.
    // Without it the given 40 gives 0.2. Instances #2 and #3, since the music is #1.
    f.manager->playSfxAt("walk_step", 1.0f, glm::vec2(100.0f, 0.0f), 40.0f, true);
    EXPECT_TRUE(hasCall(f.takeCalls(), "position #2 1 0 2.5"));
    f.manager->playSfxAt("walk_step", 1.0f, glm::vec2(100.0f, 0.0f), 40.0f, false);
    EXPECT_TRUE(hasCall(f.takeCalls(), "position #3 1 0 0.2"));
    f.manager->setTrack(kTrackCredits);
    f.takeCalls();
    // On the credits track neither call makes a sound.
    f.manager->playSfxAt("walk_step", 1.0f, glm::vec2(0.0f), 0.0f, false);
    f.manager->playSfx2D("walk_step", 1.0f);
    EXPECT_TRUE(f.takeCalls().empty());
    // Detached before leaving: the avatar and segment are destroyed before the fixture, and the
    // manager would keep pointing at them.
    f.manager->attach(nullptr, nullptr);
}

TEST(AudioMgr, scanRunsAboutOnceASecondOverTheAvatarsSegment)
{
    Fixture f;
    f.startMusic();
    AWorldSegment segment(2);
    // Large enough that the deer added below lies inside the segment the scan reads.
    segment.setRect(glm::vec4(-4000.0f, -4000.0f, 4000.0f, 4000.0f));
    AAvatar avatar;
    avatar.setup();
    avatar.setSegment(&segment);
    f.manager->attach(&avatar, nullptr);
    f.manager->setTrack(kTrackSnake);

    // 0.6 seconds is short of the one-second interval, so the snake track stays.
    f.manager->tickMusicScan(0.6f);
    EXPECT_EQ(f.manager->getTrack(), kTrackSnake); // not yet a second
    // 1.2 seconds in all: the scan runs on an empty segment, falls to the ambient track and draws
    // a new timer below 0.1.
    f.manager->tickMusicScan(0.6f);
    EXPECT_EQ(f.manager->getTrack(), f.manager->getAmbientTrack()); // an empty scene: ambient
    EXPECT_GE(f.manager->getScanTimer(), 0.0f);
    EXPECT_LT(f.manager->getScanTimer(), 0.1f);

    // A deer in the segment: the calm track and the deer's call where it stands.
    auto* deer = new AGameObject();
    deer->m_typeId = kMusicTypeDeer;
    deer->setPosition({300.0f, -100.0f, 40.0f});
    // Added as a dynamic object so the scan over the avatar's segment finds it.
    segment.addDynamicObject(deer, true);
    f.takeCalls();
    // kForcedScanTick makes the scan run at once, whatever the timer holds.
    f.manager->tickMusicScan(kForcedScanTick);
    EXPECT_EQ(f.manager->getTrack(), kTrackCalm);
    const Calls calls = f.takeCalls();
    EXPECT_EQ(countPrefix(calls, "create event:/SFX/deer"), 1);
    // Only the deer's call is positioned in this scan.
    EXPECT_EQ(countPrefix(calls, "position"), 1);
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
        [](const std::string& call) { return call.find(" 3 -1 0.2") != std::string::npos; }));
    // Detached for the same reason as above: the avatar and segment die before the manager.
    f.manager->attach(nullptr, nullptr);
}

TEST(AudioMgr, resetNamesAndHelpers)
{
    Fixture f;
    f.startMusic();
    f.manager->setTrack(3);
    f.manager->setIntensityTarget(0.7f);
    EXPECT_FALSE(f.manager->isReverbOn()) << "off from the start";
    f.manager->postMusicEvent(AMusicEvent::kReverbOn);
    // Reverb on and the scan suspended, so the reset below has something to clear.
    f.manager->postMusicEvent(AMusicEvent::kAvatarDied);
    f.manager->resetMusicState();
    EXPECT_EQ(f.manager->getTrack(), kNoTrack);
    EXPECT_EQ(f.manager->getIntensityTarget(), 0.0f);
    EXPECT_FALSE(f.manager->isReverbOn());
    EXPECT_FALSE(f.manager->isScanSuspended());
    // The countdown is drawn again in 3–6 rather than kept.
    EXPECT_TRUE(f.manager->getAmbientCountdown() >= 3 && f.manager->getAmbientCountdown() <= 6);
    EXPECT_TRUE(f.manager->hasMusic()); // the music and the volumes stay

    // The names cycle through three and wrap to the first.
    const std::vector<std::string> expected = {"pathfinder", "pathfinderB", "pathfinderC", "pathfinder"};
    for (const std::string& name : expected)
        EXPECT_EQ(f.manager->nextPathfinderSoundName(), name);

    // The free helpers reach the process's manager, and do nothing without one.
    EXPECT_STREQ(nextPathfinderSoundName(), "pathfinder");
    playOutroSfx();
    XKSilentAudioBackend log;
    log.addMusicEvent(kMusicEventPath);
    log.addEvent("event:/SFX/outro", {});
    log.setRecording(true);
    {
        // Declared after the log, so the scope and its manager end with the inner block while the
        // log still lives.
        XKServiceScope<XKAudioMgr> scope(std::make_unique<ForwardingBackend>(log));
        scope->update(kStep);
        scope->update(kStep);
        log.clearCalls();
        // Unlike playSfxAt and playSfx2D, the outro is not silenced on the credits track.
        scope->setTrack(kTrackCredits); // the outro plays whatever the track
        playOutroSfx();
        EXPECT_EQ(countPrefix(log.calls(), "create event:/SFX/outro"), 1);
        // The scoped manager starts its own cycle from the first name.
        EXPECT_STREQ(nextPathfinderSoundName(), "pathfinder");
        EXPECT_STREQ(nextPathfinderSoundName(), "pathfinderB");
    }
}

TEST(AudioMgr, releaseIsFinalSafeTwiceAndInOrder)
{
    Fixture f;
    f.startMusic();
    f.manager->playSfx("pathfinder", 1.0f, glm::vec2(0.0f), true, 0.0f);
    f.takeCalls();
    f.manager->release();
    // Release stops and releases before unloading, and unloads before shutting the sound system
    // down; the backend is dropped after.
    EXPECT_EQ(f.takeCalls(), (Calls{"stop #1", "release #1", "unload", "shutdown"}));
    EXPECT_EQ(f.manager->backend(), nullptr);
    EXPECT_FALSE(f.manager->hasMusic());
    // A second release and every later call must not reach the sound system.
    f.manager->release();
    f.manager->update(kStep);
    f.manager->playSfx("dash", 1.0f, glm::vec2(0.0f), false, 0.0f);
    f.manager->stopSfx("dash");
    f.manager->stopLoopingSfx();
    f.manager->setMusicVolume(0.5f);
    f.manager->setSfxVolume(0.5f);
    f.manager->setTrack(3);
    f.manager->postMusicEvent(AMusicEvent::kSceneEntered, "meadow");
    // With no backend the setters still store their values; only the sound system is left alone.
    EXPECT_EQ(f.manager->getMusicVolume(), 0.5f);
    // The destructor of a released manager asks nothing of the log.
    f.manager.reset(); // destroying a released manager asks nothing more
    EXPECT_TRUE(f.takeCalls().empty());

    Fixture early; // released before the music was made: nothing to stop
    early.takeCalls();
    early.manager.reset();
    // Destroyed without an explicit release, the manager still unloads and shuts down, with
    // nothing to stop.
    EXPECT_EQ(early.takeCalls(), (Calls{"unload", "shutdown"}));
}

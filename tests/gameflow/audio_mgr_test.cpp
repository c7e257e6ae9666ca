// The audio manager over the silent backend: what it asks of the sound system when
// it starts, steps, plays, changes volumes and tracks, follows the avatar and is
// released.
#include "gameflow/audio_mgr.h"
#include "gameflow/silent_audio_backend.h"
#include "objects/avatar.h"
#include "segment/world_segment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// Passes every call on to a silent backend that the test keeps, so that what the
// manager asked for stays readable after the manager has let go of its backend.
class ForwardingBackend final : public XKAudioBackend {
public:
    explicit ForwardingBackend(XKSilentAudioBackend& log) : m_log(log) {}
    void loadBank(const std::string& path) override { m_log.loadBank(path); }
    bool isBankLoaded(const std::string& path) const override { return m_log.isBankLoaded(path); }
    void unloadBank(const std::string& path) override { m_log.unloadBank(path); }
    void playEvent(const std::string& eventPath, float volume, bool threeD, float x, float y, float z) override
    {
        m_log.playEvent(eventPath, volume, threeD, x, y, z);
    }
    void stopEvent(const std::string& eventPath) override { m_log.stopEvent(eventPath); }
    bool startMusic(const std::string& eventPath, float volume) override { return m_log.startMusic(eventPath, volume); }
    void stopMusic() override { m_log.stopMusic(); }
    void setMusicVolume(float volume) override { m_log.setMusicVolume(volume); }
    void setMusicParameter(const std::string& name, float value) override { m_log.setMusicParameter(name, value); }
    void setListener(float x, float y, float z) override { m_log.setListener(x, y, z); }
    void update() override { m_log.update(); }
    void release() override { m_log.release(); }

private:
    XKSilentAudioBackend& m_log;
};

// A manager whose backend calls land in a log the test keeps.
struct Fixture {
    Fixture() : manager((log.setRecording(true), std::make_unique<XKAudioMgr>(std::make_unique<ForwardingBackend>(log)))) {}
    Calls takeCalls()
    {
        Calls calls = log.calls();
        log.clearCalls();
        return calls;
    }
    XKSilentAudioBackend log;
    std::unique_ptr<XKAudioMgr> manager;
};

} // namespace

TEST(SilentAudioBackend, writesNothingDownUnlessAsked)
{
    // The game calls its backend every step: without recording nothing may pile up.
    XKSilentAudioBackend backend;
    for (int step = 0; step < 1000; ++step) {
        backend.update();
        backend.setMusicParameter("Wind", 0.5f);
    }
    EXPECT_TRUE(backend.calls().empty());
    backend.setRecording(true);
    backend.update();
    EXPECT_EQ(backend.calls(), (Calls{"update"}));
}

TEST(AudioMgr, loadsBothBanksThenStartsTheMusicOnce)
{
    Fixture f;
    EXPECT_EQ(f.takeCalls(), (Calls{"loadBank ./data_audio/Master.bank", "loadBank ./data_audio/Master.strings.bank",
                                 "setListener 0 0 0"}));
    EXPECT_FALSE(f.manager->areBanksLoaded());
    f.manager->update(1.0f / 60.0f);
    EXPECT_TRUE(f.manager->areBanksLoaded());
    EXPECT_TRUE(f.manager->isMusicPlaying());
    EXPECT_EQ(f.takeCalls(), (Calls{"startMusic event:/Music/world 1", "update"}));
    f.manager->update(1.0f / 60.0f);
    EXPECT_EQ(f.takeCalls(), (Calls{"update"}));
}

TEST(AudioMgr, volumesAreClampedAndScaleTheSounds)
{
    struct Case {
        float sfxVolume;
        float storedSfx;
        float playVolume;
        const char* expected;
    };
    const Case kCases[] = {
        {1.0f, 1.0f, 1.0f, "playEvent event:/SFX/dash 0.9 2d"},
        {0.5f, 0.5f, 1.0f, "playEvent event:/SFX/dash 0.45 2d"},
        {2.0f, 1.0f, 0.5f, "playEvent event:/SFX/dash 0.45 2d"},
        {-0.5f, 0.0f, 1.0f, "playEvent event:/SFX/dash 0 2d"},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f, "playEvent event:/SFX/dash 0 2d"},
    };
    for (const Case& c : kCases) {
        Fixture f;
        f.takeCalls();
        f.manager->setSfxVolume(c.sfxVolume);
        EXPECT_EQ(f.manager->getSfxVolume(), c.storedSfx) << c.sfxVolume;
        f.manager->playSfx("dash", c.playVolume, 0.0f, 0.0f, false, 0.0f);
        EXPECT_EQ(f.takeCalls(), (Calls{c.expected})) << c.sfxVolume;
    }

    struct MusicCase {
        float given;
        float stored;
        const char* start;    // the music starts at the stored volume
        const char* expected; // sent to the playing music
    };
    const MusicCase kMusicCases[] = {
        {0.25f, 0.25f, "startMusic event:/Music/world 0.25", "setMusicVolume 0.25"},
        {-0.5f, 0.0f, "startMusic event:/Music/world 0", "setMusicVolume 0"},
        {2.0f, 1.0f, "startMusic event:/Music/world 1", "setMusicVolume 1"},
    };
    for (const MusicCase& c : kMusicCases) {
        Fixture f;
        f.manager->setMusicVolume(c.given); // before the music: stored only
        EXPECT_EQ(f.manager->getMusicVolume(), c.stored) << c.given;
        f.manager->update(0.0f);
        const Calls calls = f.takeCalls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), c.start), calls.end()) << c.given;
        f.manager->setMusicVolume(c.given);
        EXPECT_EQ(f.takeCalls(), (Calls{c.expected})) << c.given;
    }
}

TEST(AudioMgr, positionalSoundsUseSoundSystemUnits)
{
    Fixture f;
    f.takeCalls();
    f.manager->playSfx("walk_step", 1.0f, 250.0f, -300.0f, true, 100.0f);
    f.manager->stopSfx("walk_step");
    EXPECT_EQ(f.takeCalls(), (Calls{"playEvent event:/SFX/walk_step 0.9 3d 2.5 -3 0.5", "stopEvent event:/SFX/walk_step"}));
}

TEST(AudioMgr, trackIsSentOnlyWhenMusicPlaysAndItChanges)
{
    Fixture f;
    f.manager->setTrack(12); // no music yet
    EXPECT_EQ(f.manager->getTrack(), kNoTrack);
    f.manager->update(0.0f);
    f.takeCalls();
    struct Case {
        uint32_t value;
        uint32_t track;
        bool sent;
    };
    const Case kCases[] = {{12, 12, true}, {12, 12, false}, {100, 12, false}, {15, 15, true}, {0, 0, true}};
    for (const Case& c : kCases) {
        f.manager->setTrack(c.value);
        EXPECT_EQ(f.manager->getTrack(), c.track) << c.value;
        const Calls expected = c.sent ? Calls{"setMusicParameter Track " + std::to_string(c.value)} : Calls{};
        EXPECT_EQ(f.takeCalls(), expected) << c.value;
    }
}

TEST(AudioMgr, listenerAndEffectFollowTheAvatar)
{
    Fixture f;
    AWorldSegment segment(1);
    segment.m_lowestGroundHeight = 0.0f;
    segment.m_highestGroundHeight = 400.0f;
    AAvatar avatar;
    avatar.setup();
    avatar.setSegment(&segment);
    f.manager->attach(&avatar, nullptr);
    EXPECT_EQ(f.manager->getAvatar(), &avatar);

    struct Case {
        float x, y, z;
        float lowest, highest;
        float effectTarget;
    };
    const Case kCases[] = {
        {200.0f, 400.0f, 100.0f, 0.0f, 400.0f, 0.25f}, // music starts in this first step
        {200.0f, 400.0f, 103.0f, 0.0f, 400.0f, 0.25f}, // a climb of 4 or less moves nothing
        {0.0f, 0.0f, 300.0f, 0.0f, 400.0f, 0.75f},
        {0.0f, 0.0f, 50.0f, 0.0f, 80.0f, 0.75f},       // ground too flat: unchanged
        {0.0f, 0.0f, 150.0f, 100.0f, 300.0f, 0.25f},
    };
    for (const Case& c : kCases) {
        avatar.setPosition({c.x, c.y, c.z});
        segment.m_lowestGroundHeight = c.lowest;
        segment.m_highestGroundHeight = c.highest;
        f.takeCalls();
        f.manager->update(1.0f / 60.0f);
        const Calls calls = f.takeCalls();
        ASSERT_FALSE(calls.empty());
        char listener[96];
        std::snprintf(listener, sizeof(listener), "setListener %g %g %g", c.x / 100.0f, c.y / 100.0f, c.z / 200.0f);
        EXPECT_NE(std::find(calls.begin(), calls.end(), listener), calls.end()) << c.z;
        EXPECT_EQ(calls.back(), "update");
        EXPECT_FLOAT_EQ(f.manager->getEffectTarget(), c.effectTarget) << c.z;
    }
}

TEST(AudioMgr, releaseIsFinalAndSafeTwice)
{
    Fixture f;
    f.manager->update(0.0f);
    f.takeCalls();
    f.manager->release();
    EXPECT_EQ(f.manager->backend(), nullptr);
    f.takeCalls();
    // The sound system is gone with the release; a second release and every later
    // call must not reach it.
    f.manager->release();
    f.manager->update(0.0f);
    f.manager->playSfx("dash", 1.0f, 0.0f, 0.0f, false, 0.0f);
    f.manager->stopSfx("dash");
    f.manager->setMusicVolume(0.5f);
    f.manager->setTrack(3);
    EXPECT_FALSE(f.manager->isMusicPlaying());
    EXPECT_EQ(f.manager->getMusicVolume(), 0.5f);
    EXPECT_TRUE(f.takeCalls().empty());
}

TEST(AudioMgr, releaseStopsMusicAndUnloadsBanksInOrder)
{
    Fixture f;
    f.manager->update(0.0f);
    f.takeCalls();
    f.manager->release();
    EXPECT_EQ(f.takeCalls(), (Calls{"stopMusic", "unloadBank ./data_audio/Master.strings.bank",
                                 "unloadBank ./data_audio/Master.bank", "release"}));
    f.manager.reset(); // destroying a released manager asks nothing more
    EXPECT_TRUE(f.takeCalls().empty());

    Fixture silent; // released before the banks were seen: no music to stop
    silent.takeCalls();
    silent.manager.reset();
    EXPECT_EQ(silent.takeCalls(), (Calls{"unloadBank ./data_audio/Master.strings.bank",
                                      "unloadBank ./data_audio/Master.bank", "release"}));
}

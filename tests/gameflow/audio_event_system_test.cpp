// The sound event system with the game's own audio set, heard through OpenAL Soft's
// loopback device: played sounds are heard, volumes scale them, a positioned sound
// pans, a kept loop fades out once and is freed, the music streams; without a device
// everything runs silently; missing files and events are reported once; and memory
// stays flat over a long run.
#include "gameflow/audio_event_system.h"
#include "gameflow/audio_mgr.h"

#include "core/log.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <thread>
#include <vector>

// Under a sanitizer the heap is the sanitizer's: glibc's heap figures mean nothing,
// and ThreadSanitizer owns operator new itself.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELDRUNE_TEST_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELDRUNE_TEST_SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define VELDRUNE_TEST_NO_NEW_COUNT 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELDRUNE_TEST_NO_NEW_COUNT 1
#endif
#endif
#ifndef VELDRUNE_TEST_SANITIZED_HEAP
#include <malloc.h>
#endif

// Every C++ allocation of this test program is counted, so that a run can show that
// its living allocations do not grow.
namespace {
std::atomic<long> g_liveAllocations{0};
} // namespace

#ifndef VELDRUNE_TEST_NO_NEW_COUNT

namespace {

void* countedAllocate(size_t size) noexcept
{
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory != nullptr)
        ++g_liveAllocations;
    return memory;
}

void countedFree(void* memory) noexcept
{
    if (memory != nullptr)
        --g_liveAllocations;
    std::free(memory);
}

void* countedAllocateOrThrow(size_t size)
{
    void* memory = countedAllocate(size);
    if (memory == nullptr)
        throw std::bad_alloc();
    return memory;
}

} // namespace

void* operator new(size_t size) { return countedAllocateOrThrow(size); }
void* operator new[](size_t size) { return countedAllocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return countedAllocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return countedAllocate(size); }
void operator delete(void* memory) noexcept { countedFree(memory); }
void operator delete[](void* memory) noexcept { countedFree(memory); }
void operator delete(void* memory, size_t) noexcept { countedFree(memory); }
void operator delete[](void* memory, size_t) noexcept { countedFree(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { countedFree(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { countedFree(memory); }
#endif

namespace {

constexpr int kLoopbackRate = 48000;          // Hz
constexpr float kStep = 1.0f / 60.0f;         // seconds per update step
constexpr int kFramesPerStep = kLoopbackRate / 60;

struct Level {
    double left = 0.0;
    double right = 0.0;
    double both() const { return std::sqrt((left * left + right * right) / 2.0); }
};

// Runs update steps with the loopback rendering the time they stand for, and gives
// the loudness (RMS per channel) of what was rendered.
Level run(XKAudioMgr& manager, XKAudioOutput* output, int steps)
{
    std::vector<float> block(static_cast<size_t>(kFramesPerStep) * 2);
    double left = 0.0, right = 0.0;
    for (int step = 0; step < steps; ++step) {
        manager.update(kStep);
        if (output == nullptr || !output->render(block.data(), kFramesPerStep))
            continue;
        for (int i = 0; i < kFramesPerStep; ++i) {
            left += static_cast<double>(block[2 * i]) * block[2 * i];
            right += static_cast<double>(block[2 * i + 1]) * block[2 * i + 1];
        }
    }
    const double frames = static_cast<double>(steps) * kFramesPerStep;
    return {std::sqrt(left / frames), std::sqrt(right / frames)};
}

// A manager over the game's audio set, on a loopback device or on none, with the set
// loaded and the music made.
struct Player {
    explicit Player(bool device, int rate = kLoopbackRate)
    {
        auto made = std::make_unique<XKAudioOutput>();
        if (device) {
            EXPECT_TRUE(made->openLoopback(rate));
        }
        output = device ? made.get() : nullptr;
        auto eventSystem = std::make_unique<XKAudioEventSystem>(std::move(made));
        system = eventSystem.get();
        manager = std::make_unique<XKAudioMgr>(std::move(eventSystem));
        for (int i = 0; i < 2000 && !manager->areEventsLoaded(); ++i) {
            manager->update(0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(manager->areEventsLoaded());
        manager->update(0.0f); // the music starts
    }
    // Sound effects alone and dry: the music stays silent and no reverb tail lingers.
    void muteMusic()
    {
        manager->setMusicVolume(0.0f);
        manager->postMusicEvent(AMusicEvent::kReverbOff);
    }

    XKAudioOutput* output = nullptr;
    XKAudioEventSystem* system = nullptr;
    std::unique_ptr<XKAudioMgr> manager;
};

} // namespace

TEST(AudioEventSystem, playedSoundsAreHeardAndTheEffectVolumeScalesThem)
{
    Player p(true);
    p.muteMusic();
    EXPECT_LT(run(*p.manager, p.output, 30).both(), 1e-4) << "silence before anything plays";
    std::vector<double> levels;
    for (float volume : {1.0f, 0.5f, 0.25f}) {
        p.manager->setSfxVolume(volume);
        // The pathfinder's hum is a steady loop: a fair level to compare.
        p.manager->playSfx("pathfinder", 1.0f, glm::vec2(0.0f), false, 0.0f);
        run(*p.manager, p.output, 5);
        levels.push_back(run(*p.manager, p.output, 30).both());
        p.manager->stopLoopingSfx();
        run(*p.manager, p.output, 60);
    }
    EXPECT_GT(levels[0], 0.01);
    EXPECT_NEAR(levels[1] / levels[0], 0.5, 0.03);
    EXPECT_NEAR(levels[2] / levels[0], 0.25, 0.03);

    // A one-shot is heard and ends by itself; its instance is freed.
    const int living = p.system->getLivingInstanceCount();
    p.manager->playSfx("collectable", 1.0f, glm::vec2(0.0f), false, 0.0f);
    EXPECT_GT(run(*p.manager, p.output, 20).both(), 0.005);
    run(*p.manager, p.output, 60);
    EXPECT_LT(run(*p.manager, p.output, 10).both(), 1e-4);
    EXPECT_EQ(p.system->getLivingInstanceCount(), living);
}

TEST(AudioEventSystem, positionedSoundsPanAndFadeWithDistance)
{
    Player p(true);
    p.muteMusic();
    p.manager->setListener(glm::vec2(1000.0f, 500.0f), 0.0f);
    struct Case {
        float x;      // world units from the listener
        bool leftLouder;
        bool heard;
    };
    const Case kCases[] = {{-300.0f, true, true}, {300.0f, false, true}, {-8000.0f, true, false}};
    for (const Case& c : kCases) {
        // The loop plays once: each play moves it.
        p.manager->playSfx("pathfinder", 1.0f, glm::vec2(1000.0f + c.x, 500.0f), true, 0.0f);
        run(*p.manager, p.output, 5);
        const Level level = run(*p.manager, p.output, 20);
        if (!c.heard) {
            EXPECT_LT(level.both(), 1e-4) << c.x;
            continue;
        }
        if (c.leftLouder)
            EXPECT_GT(level.left, 2.0 * level.right) << c.x;
        else
            EXPECT_GT(level.right, 2.0 * level.left) << c.x;
    }
    EXPECT_EQ(p.manager->getKeptInstanceCount(), 1u);
}

TEST(AudioEventSystem, aKeptLoopFadesOutOnceAndIsFreed)
{
    Player p(true);
    p.muteMusic();
    const int living = p.system->getLivingInstanceCount();
    p.manager->playSfx("pathfinderB", 1.0f, glm::vec2(0.0f), false, 0.0f);
    const Level playing = run(*p.manager, p.output, 20);
    EXPECT_GT(playing.both(), 0.01);
    EXPECT_EQ(p.system->getLivingInstanceCount(), living + 1);

    p.manager->stopLoopingSfx();
    p.manager->stopLoopingSfx(); // nothing left to stop
    const Level fading = run(*p.manager, p.output, 12);
    EXPECT_GT(fading.both(), 0.0);
    EXPECT_LT(fading.both(), playing.both());
    run(*p.manager, p.output, 30); // past the half-second fade
    EXPECT_LT(run(*p.manager, p.output, 10).both(), 1e-4);
    EXPECT_EQ(p.system->getLivingInstanceCount(), living);
    EXPECT_EQ(p.manager->getKeptInstanceCount(), 0u);

    // A loop stopped by name stays kept and starts again on the next play.
    p.manager->playSfx("pathfinderB", 1.0f, glm::vec2(0.0f), true, 0.0f);
    run(*p.manager, p.output, 5);
    p.manager->stopSfx("pathfinderB");
    run(*p.manager, p.output, 60);
    EXPECT_LT(run(*p.manager, p.output, 10).both(), 1e-4);
    p.manager->playSfx("pathfinderB", 1.0f, glm::vec2(0.0f), true, 0.0f);
    EXPECT_GT(run(*p.manager, p.output, 20).both(), 0.01);
    EXPECT_EQ(p.manager->getKeptInstanceCount(), 1u);
}

TEST(AudioEventSystem, theMusicStreamsItsTrackAndCrossFadesToTheNext)
{
    Player p(true);
    const XKMusicMixer* music = p.system->getMusic();
    ASSERT_NE(music, nullptr);
    ASSERT_GT(music->getLayerCount(), 30u);
    EXPECT_EQ(p.manager->getTrack(), kTrackCalm);
    EXPECT_GT(run(*p.manager, p.output, 90).both(), 0.01);

    auto gainOf = [&](int track, XKMusicLayerRole role) {
        for (size_t i = 0; i < music->getLayerCount(); ++i)
            if (music->getLayer(i).track == track && music->getLayer(i).role == role)
                return music->getLayerGain(i);
        return -1.0f;
    };
    EXPECT_FLOAT_EQ(gainOf(12, XKMusicLayerRole::kBase), 1.0f);
    EXPECT_FLOAT_EQ(gainOf(14, XKMusicLayerRole::kBase), 0.0f);
    p.manager->postMusicEvent(AMusicEvent::kCreditsEntered);
    run(*p.manager, p.output, 60);
    const float halfway = gainOf(14, XKMusicLayerRole::kBase);
    EXPECT_GT(halfway, 0.0f);
    EXPECT_LT(halfway, 1.0f);
    run(*p.manager, p.output, 240);
    EXPECT_FLOAT_EQ(gainOf(14, XKMusicLayerRole::kBase), 1.0f);
    EXPECT_FLOAT_EQ(gainOf(12, XKMusicLayerRole::kBase), 0.0f);

    // Stopped, the music fades out and the stream runs dry.
    p.manager->stopMusic();
    run(*p.manager, p.output, 240);
    EXPECT_FALSE(music->isPlaying());
    EXPECT_LT(run(*p.manager, p.output, 30).both(), 1e-4);
}

TEST(AudioEventSystem, withoutADeviceEverythingRunsSilently)
{
    fixtures::clearErrorLog();
    Player p(false);
    EXPECT_FALSE(p.system->getOutput()->isOpen());
    EXPECT_TRUE(p.manager->hasMusic());
    run(*p.manager, nullptr, 2);
    EXPECT_EQ(p.manager->getTrack(), kTrackCalm);
    const int living = p.system->getLivingInstanceCount();
    // A one-shot lives as long as its sound would play, in update steps.
    p.manager->playSfx("outro", 1.0f, glm::vec2(0.0f), false, 0.0f);
    EXPECT_EQ(p.system->getLivingInstanceCount(), living + 1);
    run(*p.manager, nullptr, 300); // 5 of its 6 seconds
    EXPECT_EQ(p.system->getLivingInstanceCount(), living + 1);
    run(*p.manager, nullptr, 90);
    EXPECT_EQ(p.system->getLivingInstanceCount(), living);
    // Loops live until stopped.
    p.manager->playSfx("pathfinder", 1.0f, glm::vec2(0.0f), true, 0.0f);
    run(*p.manager, nullptr, 600);
    EXPECT_EQ(p.system->getLivingInstanceCount(), living + 1);
    p.manager->stopLoopingSfx();
    run(*p.manager, nullptr, 1);
    EXPECT_EQ(p.system->getLivingInstanceCount(), living);
    p.manager->release();
    EXPECT_EQ(fixtures::countInErrorLog("Error"), 0) << fixtures::errorLog();
}

TEST(AudioEventSystem, aFloodOfSoundsTakesTheVoicesOfTheOldestWithAndWithoutADevice)
{
    // A turtle's hole shoves every bush around it, and each bush rustles: some fifty
    // sounds in one update step, again and again. The newest take the voices of the
    // oldest whether a device plays them or not, none is refused with an error, a
    // kept loop goes on, and once the rustles have ended only the loop lives on.
    for (const bool device : {true, false}) {
        SCOPED_TRACE(device ? "with a device" : "without a device");
        fixtures::clearErrorLog();
        Player p(device);
        p.muteMusic();
        run(*p.manager, p.output, 2);
        const int before = p.system->getLivingInstanceCount();
        p.manager->playSfx("pathfinder", 1.0f, glm::vec2(0.0f), true, 0.0f);
        for (int step = 0; step < 12; ++step) {
            for (int bush = 0; bush < 50; ++bush)
                p.manager->playSfx("bush", 1.0f, glm::vec2(40.0f * static_cast<float>(bush), 0.0f), true, 0.0f);
            run(*p.manager, p.output, 1);
            ASSERT_LE(p.system->getLivingInstanceCount(), before + 1 + kAudioVoiceCount) << "step " << step;
        }
        const XKSoundEventId loop = p.system->findEvent("event:/SFX/pathfinder");
        EXPECT_EQ(p.system->getPlaybackState(p.system->getFirstInstance(loop)), XKSoundPlayback::kPlaying);
        run(*p.manager, p.output, 600);
        EXPECT_EQ(p.system->getLivingInstanceCount(), before + 1);
        p.manager->release();
        EXPECT_EQ(fixtures::countInErrorLog("Error"), 0) << fixtures::errorLog();
    }
}

TEST(AudioEventSystem, missingManifestFilesAndEventsAreReportedOnce)
{
    fixtures::clearErrorLog();
    fixtures::writeText("broken/events.txt",
        "{\nevent = event:/SFX/gone\nfiles = no_such.ogg\n}\n"
        "{\nevent = event:/SFX/fine\nfiles = fine.ogg\n}\n"
        "{\nevent = event:/SFX/unsafe\nfiles = ../data_audio/sfx/dash.ogg\n}\n"
        "{\nevent = event:/Music/world\nmode = music\n}\n"
        "{\nmusic = event:/Music/world\nlayer = base\ntrack = 12\nfile = no_music.ogg\n}\n");
    std::error_code ignored;
    std::filesystem::copy_file("data_audio/sfx/dash.ogg", "broken/fine.ogg", ignored);
    XKAudioEventSystem system(nullptr);
    system.load("broken/events.txt");
    for (int i = 0; i < 2000 && !system.isLoaded(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(system.isLoaded());
    EXPECT_EQ(fixtures::countInErrorLog("no_such.ogg"), 1);
    EXPECT_EQ(fixtures::countInErrorLog("no_music.ogg"), 1);
    EXPECT_EQ(fixtures::countInErrorLog("Unsafe sound file name"), 1);
    // A missing file leaves its event silent; the others play.
    const XKSoundEventId gone = system.findEvent("event:/SFX/gone");
    ASSERT_NE(gone, kNoSoundEvent);
    const XKSoundInstanceId instance = system.createInstance(gone);
    system.start(instance);
    system.release(instance);
    system.update(kStep);
    EXPECT_EQ(system.getLivingInstanceCount(), 0);
    EXPECT_NE(system.findEvent("event:/SFX/fine"), kNoSoundEvent);
    EXPECT_EQ(system.findEvent("event:/SFX/unsafe"), kNoSoundEvent);
    EXPECT_EQ(system.findEvent("event:/SFX/unknown"), kNoSoundEvent);
    EXPECT_EQ(system.findEvent("event:/SFX/unknown"), kNoSoundEvent);
    EXPECT_EQ(fixtures::countInErrorLog("event:/SFX/unknown"), 1);
    // The music exists without its layer, silent.
    const XKSoundInstanceId music = system.createInstance(system.findEvent("event:/Music/world"));
    EXPECT_NE(music, kNoSoundInstance);
    EXPECT_NE(system.findParameter(music, "Track"), kNoSoundParameter);
    EXPECT_EQ(system.createInstance(system.findEvent("event:/Music/world")), kNoSoundInstance); // only one

    // No manifest at all: one line for it, and no line for every sound asked for.
    fixtures::clearErrorLog();
    XKAudioEventSystem empty(nullptr);
    empty.load("nowhere/events.txt");
    for (int i = 0; i < 2000 && !empty.isLoaded(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(empty.findEvent("event:/SFX/dash"), kNoSoundEvent);
    EXPECT_EQ(fixtures::countInErrorLog("Error"), 1) << fixtures::errorLog();
}

TEST(AudioEventSystem, memoryStaysFlatOverAHundredThousandUpdateSteps)
{
    // The loopback renders a fifth of the time each step stands for, at the music's
    // own rate: every path runs (voices, the stream, fades) at a fraction of the cost.
    constexpr int kRate = 32000;
    constexpr int kFrames = kRate / 60 / 5;
    Player p(true, kRate);
    XKAudioMgr& manager = *p.manager;
    std::vector<float> block(static_cast<size_t>(kFrames) * 2);
    const char* const kScenes[] = {"meadow", "the_vision_wolf", "forest"};
    auto step = [&](int i) {
        if (i % 7 == 0)
            manager.playSfx("walk_step", 0.5f, glm::vec2(0.0f), false, 0.0f);
        if (i % 97 == 0)
            manager.playSfx("pathfinder", 1.0f, glm::vec2(static_cast<float>(i % 900), 0.0f), true, 0.0f);
        if (i % 500 == 0)
            manager.stopLoopingSfx();
        if (i % 1500 == 0)
            manager.postMusicEvent(AMusicEvent::kSceneEntered, kScenes[(i / 1500) % 3]);
        if (i % 2000 == 1000)
            manager.postMusicEvent(AMusicEvent::kSnakeAttack);
        manager.requestWind(static_cast<uint32_t>((i / 300) % 3));
        manager.setTrack(static_cast<uint32_t>((i / 200) % 16));
        manager.update(kStep);
        p.output->render(block.data(), kFrames);
    };
    constexpr int kWarmUp = 4000; // every track has played once
    constexpr int kSteps = 100000;
    for (int i = 0; i < kWarmUp; ++i)
        step(i);
    const long allocations = g_liveAllocations.load();
#ifndef VELDRUNE_TEST_SANITIZED_HEAP
    const size_t heap = mallinfo2().uordblks;
#endif
    for (int i = kWarmUp; i < kSteps; ++i)
        step(i);
    EXPECT_LE(g_liveAllocations.load() - allocations, 16) << "C++ allocations that stay";
#ifndef VELDRUNE_TEST_SANITIZED_HEAP
    EXPECT_LT(static_cast<long>(mallinfo2().uordblks) - static_cast<long>(heap), 64L * 1024) << "heap in use";
#endif
    EXPECT_LE(p.system->getLivingInstanceCount(), 8);
    EXPECT_LE(manager.getKeptInstanceCount(), 1u);
}

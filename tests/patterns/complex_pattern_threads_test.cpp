// A complex pattern set up on the world loader thread while the main thread plays:
// what belongs to the main thread (the audio manager's turn of the gathering sound,
// the world map's tracking, the action of a pattern read back complete with its
// action waiting) waits for the main thread's first frame. Run under ThreadSanitizer
// (tools/threaded-tests.txt): the main thread takes sounds meanwhile.
#include "core/service.h"
#include "gameflow/audio_mgr.h"
#include "gameflow/silent_audio_backend.h"
#include "objects/action_cmd_registry.h"
#include "objects/object_desc_manager.h"
#include "patterns/complex_pattern.h"
#include "patterns/cp_object.h"
#include "patterns/pattern_mgr.h"
#include "render/resource_mgr.h"
#include "segment/object_pool_cache.h"
#include "segment/world_segment.h"
#include "streaming/scene_cache.h"
#include "support/image_folder_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace ComplexPatternRules;

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr const char* kLargeRoom = "data/world/master/m_end_mud.lvl";

struct GameServices {
    GameServices()
    {
        fixtures::defineEngineLayers(*resources);
        patterns->loadAll();
    }
    XKServiceScope<XKResourceMgr> resources;
    XKServiceScope<AObjectDescManager> descriptors;
    XKServiceScope<AObjectPoolCache> pools;
    XKServiceScope<APatternMgr> patterns;
    XKServiceScope<AActionCmdRegistry> actions;
};

class Toucher : public AGameObject {
public:
    Toucher() { m_typeId = kTypeIdAvatar; }
    void onMessage(int32_t /*code*/) override {}
};

std::unique_ptr<AWorldSegment> buildRoom(const std::string& file, int32_t seed)
{
    return std::unique_ptr<AWorldSegment>(createWorldSegment("test", file, seed, 0, false, 0, nullptr));
}

AComplexPattern* findPattern(const AWorldSegment& segment)
{
    for (AGameObject* object : segment.getDynamicObjects().objects()) {
        if (auto* pattern = dynamic_cast<AComplexPattern*>(object); pattern != nullptr)
            return pattern;
    }
    return nullptr;
}

void touchPart(AWorldSegment& segment, ACPObject* part, AGameObject* by)
{
    segment.setMessageSender(by);
    part->onMessage(kCodeTouch);
    segment.setMessageSender(nullptr);
}

// The main thread's play while the loader works: it takes gathering sounds of its own.
void playWhile(const std::atomic<bool>& loading, XKAudioMgr& audio)
{
    while (loading.load(std::memory_order_acquire)) {
        audio.nextPathfinderSoundName();
        std::this_thread::yield();
    }
}

} // namespace

// The set-up runs on the loader thread; the gathering sound's turn (the audio
// manager's) and the world map's tracking wait for the main thread's first frame, as
// does the action of a pattern read back complete with its action waiting.
TEST(ComplexPatternThreads, whatBelongsToTheMainThreadWaitsForItsFirstFrame)
{
    GameServices services;
    XKServiceScope<XKAudioMgr> audio(std::make_unique<XKSilentAudioBackend>());
    std::unique_ptr<AWorldSegment> segment;
    std::atomic<bool> loading{true};
    std::thread loader([&] {
        segment = buildRoom(kLargeRoom, 99);
        if (segment != nullptr)
            segment->runPostLoadUpdate();
        loading.store(false, std::memory_order_release);
    });
    playWhile(loading, *audio);
    loader.join();
    ASSERT_NE(segment, nullptr);
    AComplexPattern* pattern = findPattern(*segment);
    ASSERT_NE(pattern, nullptr);
    EXPECT_TRUE(pattern->m_pathfinderSound.empty()) << "no sound taken off the main thread";
    EXPECT_TRUE(segment->m_trackedObjects.empty());
    segment->update(kStep);
    EXPECT_FALSE(pattern->m_pathfinderSound.empty());
    EXPECT_EQ(std::count(segment->m_trackedObjects.begin(), segment->m_trackedObjects.end(), pattern), 1);
    segment->update(kStep);
    EXPECT_EQ(std::count(segment->m_trackedObjects.begin(), segment->m_trackedObjects.end(), pattern), 1);

    // Complete with the action waiting: read back and rebuilt on the loader thread,
    // handed over on the main thread.
    Toucher avatar;
    for (const AComplexPatternEdge& edge : std::vector<AComplexPatternEdge>(pattern->m_edges)) {
        touchPart(*segment, pattern->m_parts[static_cast<size_t>(edge.start)], &avatar);
        touchPart(*segment, pattern->m_parts[static_cast<size_t>(edge.end)], &avatar);
    }
    ASSERT_TRUE(pattern->m_complete);
    segment->prepareForSave();
    std::string bytes;
    ASSERT_TRUE(serializeWSToBytes(*segment, bytes));
    loading.store(true, std::memory_order_release);
    std::thread reader([&] {
        segment.reset(deserializeWSFromBytes(bytes, "z", "test", kLargeRoom, "test.srz"));
        if (segment != nullptr) {
            segment->update(0.0f);
            segment->runPostLoadUpdate();
            segment->update(0.0f);
        }
        loading.store(false, std::memory_order_release);
    });
    playWhile(loading, *audio);
    reader.join();
    ASSERT_NE(segment, nullptr);
    pattern = findPattern(*segment);
    ASSERT_NE(pattern, nullptr);
    EXPECT_FALSE(pattern->m_actionStarted);
    EXPECT_TRUE(segment->m_logicAddQueue.empty());
    segment->update(kStep);
    EXPECT_TRUE(pattern->m_actionStarted);
    EXPECT_EQ(segment->m_logicAddQueue.size() + segment->getLogicObjects().size(), 1u);
}


// The busiest moments of the boss encounters, each one frame of a room of the data set
// per iteration: the update plus the CPU side of the objects' render submission (the
// render list gathered, every object's and particle's quads queued and sorted; no GL).
// - boss_frame/baseline: the wolf boss's room with the avatar alone;
// - boss_frame/wolves_140: the same room in the last run, the giant wolf running while
//   the 140 summoned wolves hunt it (the run is held in its busiest second: its clock
//   and bite count are set back every frame);
// - boss_frame/rabbits_200: the rabbit boss's room with 200 rabbits bound to the avatar
//   round it, the hidden boss linking every close pair.
// Counters: frame_budget_share (update + submission CPU of one frame over the 16.7 ms
// budget; target at most 0.25), allocations_per_frame (target 0) and the creatures
// alive; the runner prints each candidate's throughput as a ratio to the baseline.
#include "bench/bench_services.h"
#include "bench/creature_bench_support.h"
#include "core/key_value_map.h"
#include "core/random.h"
#include "core/service.h"
#include "creatures/rabbit.h"
#include "creatures/rabbit_boss.h"
#include "creatures/wolf.h"
#include "creatures/wolf_boss.h"
#include "objects/avatar.h"
#include "objects/object_desc_manager.h"
#include "render/camera.h"
#include "render/resource_mgr.h"
#include "render/sprite_batch.h"
#include "segment/world_segment.h"
#include "tests/support/allocation_tally.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

using creaturebench::threadCpuSeconds;

constexpr double kFrameBudgetSeconds = 1.0 / 60.0;
constexpr float kStep = 1.0f / 60.0f;
constexpr int32_t kRoomSeed = 20261215;
constexpr const char* kWolfRoom = "data/world/master/m_major_sphere.lvl";
constexpr const char* kRabbitRoom = "data/world/world1_1_deer/03_major/deer_major_sphere.lvl";
constexpr int32_t kRabbits = 200;
constexpr int32_t kWarmUpFrames = 240;     // the quad tree's node lists grow as creatures first enter them
constexpr float kViewHalf = 2600.0f;       // world units round the avatar the view takes in
constexpr float kHeldRunTime = 3.5f;       // seconds: the last run just after its wolves came

enum class Moment { kBaseline, kWolves, kRabbits };

// A room of the data set with the avatar in it.
struct BossRoom {
    explicit BossRoom(const char* level)
    {
        room.reset(createWorldSegment("bench", level, kRoomSeed, 0, false, 0, nullptr));
        if (room == nullptr)
            return;
        avatar.retain();
        avatar.setup();
        avatar.loadEffects(1);
        room->placeAvatar(&avatar);
        seedRandom(kRoomSeed);
    }
    ~BossRoom()
    {
        // The creatures let go of the avatar while the room still runs.
        if (room != nullptr) {
            std::vector<AGameObject*> all(room->getDynamicObjects().objects().begin(),
                room->getDynamicObjects().objects().end());
            for (AGameObject* object : all)
                room->removeDynamicObject(object);
            room->flushObjectQueues();
            avatar.releaseFollowers();
            room.reset();
        }
        avatar.release();
    }

    template <typename T>
    T* find() const
    {
        for (AGameObject* object : room->getDynamicObjects().objects()) {
            if (auto* found = dynamic_cast<T*>(object))
                return found;
        }
        return nullptr;
    }

    int32_t countActive(uint16_t typeId) const
    {
        int32_t n = 0;
        for (AGameObject* object : room->getDynamicObjects().objects())
            n += object->m_typeId == typeId && object->isActive() ? 1 : 0;
        return n;
    }

    // The CPU side of the objects' render pass round the avatar.
    void submit()
    {
        const glm::vec2 at{avatar.m_position.x, avatar.m_position.y};
        const glm::vec4 view{at.x - kViewHalf, at.y - kViewHalf, at.x + kViewHalf, at.y + kViewHalf};
        XKCameraEyeTerms eye;
        eye.eye = {at.x, at.y - 1200.0f, 2400.0f};
        eye.tanHalfFovAspect = 0.9f;
        eye.tanHalfFov = 0.5f;
        room->prepareRender(view, view, eye, nullptr);
        XKSpriteBatch& batch = services.resources->getSpriteBatch();
        batch.clear();
        for (AQuadTreeItem* item : room->m_renderList) {
            if ((item->m_flags & kObjectFlagHidden) == 0)
                item->draw();
        }
        room->m_particles.drawInRect(view);
        batch.sortQueue();
    }

    benchservices::RoomServices services; // as the game builds rooms: the cells filled from their pools
    AAvatar avatar; // outlives the room, as in the game
    std::unique_ptr<AWorldSegment> room;
};

void send(AWorldSegment& room, AGameObject& to, int32_t code, AGameObject* sender)
{
    room.setMessageSender(sender);
    to.onMessage(code);
    room.setMessageSender(nullptr);
}

// Sets the moment up; false (with the reason) when the room cannot hold it.
bool setUp(BossRoom& scene, Moment moment, std::string& why)
{
    AWorldSegment& room = *scene.room;
    if (moment == Moment::kBaseline || moment == Moment::kWolves) {
        AWolfBoss* boss = scene.find<AWolfBoss>();
        if (boss == nullptr) {
            why = "the wolf boss's room holds no wolf boss";
            return false;
        }
        if (moment == Moment::kBaseline) {
            room.removeDynamicObject(boss);
            room.flushObjectQueues();
            return true;
        }
        boss->m_moonsTaken = 2;
        send(room, *boss, WolfBossCode::kMoonCaught, nullptr);
        for (int32_t i = 0; i < 120 && boss->m_runTime < kWolfBossSummonedAt; ++i)
            room.update(kStep);
        room.flushObjectQueues();
        return scene.countActive(kTypeIdWolf) >= kWolfBossSummonCount;
    }
    ARabbitBoss* boss = scene.find<ARabbitBoss>();
    if (boss == nullptr) {
        why = "the rabbit boss's room holds no rabbit boss";
        return false;
    }
    XKKeyValueMap args;
    args.setValue(kRabbitBossModeKey, "0");
    boss->parseExtraArg(args);
    const glm::vec2 at{scene.avatar.m_position.x, scene.avatar.m_position.y};
    const AGameObjectDesc* desc = scene.services.descriptors->getObjectDesc("rabbit");
    for (int32_t i = 0; i < kRabbits; ++i) {
        const float a = randomAngle();
        const float r = 600.0f * std::sqrt(randomFloat01());
        AGameObject* rabbit = scene.services.descriptors->createGameObject(
            desc, at + r * glm::vec2(std::cos(a), std::sin(a)), &room, std::string());
        if (rabbit == nullptr)
            continue;
        room.addDynamicObject(rabbit, true);
        send(room, *rabbit, RabbitCode::kBindAsPet, &scene.avatar);
    }
    return scene.countActive(kTypeIdRabbit) >= kRabbits;
}

// Keeps the moment as it is: the last run stays in its busiest second.
void hold(BossRoom& scene, Moment moment)
{
    if (moment != Moment::kWolves)
        return;
    if (AWolfBoss* boss = scene.find<AWolfBoss>()) {
        boss->m_runTime = kHeldRunTime;
        boss->m_bitesTaken = 0;
    }
}

void bossFrame(benchmark::State& state, Moment moment)
{
    BossRoom scene(moment == Moment::kRabbits ? kRabbitRoom : kWolfRoom);
    if (scene.room == nullptr) {
        state.SkipWithError("the room does not build");
        return;
    }
    std::string why = "the moment cannot be set up";
    if (!setUp(scene, moment, why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    for (int32_t i = 0; i < kWarmUpFrames; ++i) {
        hold(scene, moment);
        scene.room->update(kStep);
        scene.submit();
    }
    const int32_t wolves = scene.countActive(kTypeIdWolf);
    const int32_t rabbits = scene.countActive(kTypeIdRabbit);
    double cpu = 0.0;
    uint64_t allocationsMade = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        hold(scene, moment);
        allocationsMade += allocations::countAllocations([&] {
            const double before = threadCpuSeconds();
            scene.room->update(kStep);
            scene.submit();
            cpu += threadCpuSeconds() - before;
        });
        ++frames;
    }
    state.counters["wolves"] = wolves;
    state.counters["rabbits"] = rabbits;
    state.counters["frame_budget_share"] = frames > 0 ? cpu / static_cast<double>(frames) / kFrameBudgetSeconds : 0.0;
    state.counters["allocations_per_frame"] =
        frames > 0 ? static_cast<double>(allocationsMade) / static_cast<double>(frames) : 0.0;
}

} // namespace

BENCHMARK_CAPTURE(bossFrame, baseline, Moment::kBaseline)->Name("boss_frame/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bossFrame, wolves, Moment::kWolves)->Name("boss_frame/wolves_140")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bossFrame, rabbits, Moment::kRabbits)
    ->Name("boss_frame/rabbits_200")
    ->Unit(benchmark::kMicrosecond);

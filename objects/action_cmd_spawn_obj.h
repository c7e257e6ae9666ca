// AActionCmdSpawnObj ("spawn_obj", "spawn_obj_nr"): over two seconds creates objects
// of one descriptor at random points of a named area, each added to the segment by
// its AGOT and sent message 8 so that it fades in. "spawn_obj" takes its count from
// the area's size and a density, "spawn_obj_nr" is given the count. The points come
// from the command's own generator, seeded from one draw of the segment's generator,
// so a script places its objects the same way in every game.
#pragma once

#include "core/random.h"
#include "objects/action_cmd.h"
#include "streaming/serializer_registry.h"

#include <string>

class AGameObjectDesc;
struct AAreaShape;

constexpr float kSpawnRate = 0.5f;                // progress per second: spawning takes 2 s
constexpr float kSpawnDefaultDensity = 0.00015f;  // objects per square world unit
constexpr float kSpawnMaxDensity = 0.1f;
constexpr int32_t kSpawnMinCount = 1;
constexpr int32_t kSpawnMaxCount = 9000;          // "spawn_obj_nr" counts
constexpr int32_t kSpawnMaxAreaCount = static_cast<int32_t>(kMaxRecordsPerChunk); // "spawn_obj" counts
constexpr float kSpawnAreaPi = 3.1415927f;        // the area of an ellipse, in single precision

class AActionCmdSpawnObj : public AActionCmd {
public:
    explicit AActionCmdSpawnObj(bool byCount);

    // Arguments: area, descriptor [, density or count]. Resolves the area and the
    // descriptor once, works out the count and seeds the command's generator.
    void init(int32_t code, const std::string& args, AGameObject* context, AGameObject* activator) override;
    // Finished at once without a context or an area, else when progress reaches 1.
    bool update(float dt) override;
    // The objects spawned so far. Resumed, the command takes that many (at most its
    // count) as spawned, draws their points again without making them, and spawns
    // the rest on the points an uninterrupted run would have used, over the time
    // left of its two seconds.
    uint32_t getSavedProgress() const override { return static_cast<uint32_t>(m_spawnedCount); }
    void resumeFrom(uint32_t progress) override;

    int32_t getTargetCount() const { return m_targetCount; }
    int32_t getSpawnedCount() const { return m_spawnedCount; }
    const std::string& getDescName() const { return m_descName; }

private:
    const AAreaShape* m_area = nullptr;      // not owned; null until found
    std::string m_descName;
    const AGameObjectDesc* m_desc = nullptr; // resolved once; null when it cannot be loaded
    int32_t m_targetCount = 0;
    int32_t m_spawnedCount = 0;
    XKRandom m_random{0};                     // the command's own generator
    float m_progress = 0.0f;
    bool m_byCount = false;                   // "spawn_obj_nr"
};

// The twelve achievements of the installation: which are unlocked, the trackers
// that watch for seven of them during play, the file "achievements.dat" in the
// preference folder and the design event of each unlock. The save-slot manager
// holds the one store; the trackers read the running game through their arguments.
#pragma once

#include "core/constants.h"

#include <glm/vec2.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <mutex>
#include <string>
#include <vector>

class AGameObject;
class AVoronoiGraph;
class AWorldSegment;

constexpr const char* kAchievementsFileName = "achievements.dat"; // in the preference folder
constexpr const char* kAchievementsTag = "achievements";
constexpr uint32_t kAchievementsVersion = 1;
constexpr uint32_t kAchievementFlagBytes = 48; // twelve 32-bit flags
constexpr uint64_t kAchievementsFileMaxBytes = 64u << 10; // bytes; the file the game writes is far smaller

// Achievement numbers (entry n - 1 of kAchievementIds).
constexpr int32_t kAchievementHiddenPlace = 1;
constexpr int32_t kAchievementLostInTheWoods = 2;
constexpr int32_t kAchievementInCircles = 3;
constexpr int32_t kAchievementPractice = 4;
constexpr int32_t kAchievementMaverick = 5;
constexpr int32_t kAchievementSomethingWentTerriblyWrong = 6;
constexpr int32_t kAchievementCreationOfAForest = 7;
constexpr int32_t kAchievementListenAndLearn = 8;
constexpr int32_t kAchievementWalkDontRun = 9;
constexpr int32_t kAchievementMakingFriends = 10;
constexpr int32_t kAchievementTheOnlyWayOut = 11;
constexpr int32_t kAchievementTheCartographer = 12;

// Tracker tunables.
constexpr float kLostInTheWoodsSeconds = 180.0f;   // on blocked ground
constexpr int64_t kTrailGapSeconds = 2;            // a longer pause restarts the circle trail and the chase streak
constexpr size_t kCircleTrailCapacity = 512;       // points kept; older ones drop out
constexpr size_t kCircleMinPoints = 100;           // points before the circle test runs
constexpr float kCircleFarDistance = 100.0f;       // units from the centroid
constexpr int32_t kCircleMinFarPoints = 100;       // more far points than this
constexpr int32_t kCircleMinSteadyTurns = 100;     // more turns the same way than this
constexpr int32_t kCircleMaxUnsteadyTurns = 15;    // fewer far points than this that turn otherwise
constexpr float kCircleTurnTolerance = 0.1f;       // cross product counted as no turn
constexpr float kCircleClosingDistance = 70.0f;    // units between the trail's ends
constexpr int64_t kPracticeSeconds = 3600;         // sitting without a reset
constexpr int32_t kMaverickGroundKind = 20;        // landing on this ground kind
constexpr int32_t kNoGroundSample = -1;            // no ground sample under the point
constexpr size_t kForestPlantings = 5;             // tree cones planted in one place
constexpr float kForestRadius = 900.0f;            // units from the plantings' centroid
constexpr int64_t kWalkDontRunSeconds = 30;        // chased without running
constexpr size_t kFriendNames = 3;                 // pet rabbits with different names

// What the per-step trackers read of the running game.
struct AAchievementStep {
    const AVoronoiGraph* m_ground = nullptr; // the current scene's cells; null without a current scene
    glm::vec2 m_avatarPosition{0.0f};
    bool m_avatarRunning = false;            // the avatar's movement state is 3
};

class AAchievements {
public:
    // Seconds since 1970 (the calendar clock in the game; a fake in tests).
    using Clock = std::function<int64_t()>;

    // Everything locked, trackers clear, the play timing started now. filePath is
    // where "achievements.dat" lives; empty when there is no folder for it (reads
    // find nothing, writes are refused).
    explicit AAchievements(std::string filePath, Clock clock = {});
    AAchievements(const AAchievements&) = delete;
    AAchievements& operator=(const AAchievements&) = delete;

    // Reads the file. False when it is missing (silently) or foreign or damaged
    // (one error line); every achievement is then locked.
    bool load();
    // The same from the file's bytes on a stream.
    bool loadFromStream(std::istream& in, const std::string& sourceName);
    // Writes the file atomically; safe from any thread, one writer at a time.
    // False after logging a failure; the flags in memory are kept.
    bool save();

    // Sets the flag and queues the design event "achievement:" + its id; a number
    // outside 1..12 is logged and ignored. Does not test the flag first.
    void unlock(int32_t number);
    // False for a number outside 1..12.
    bool setFlag(int32_t number);
    bool isUnlocked(int32_t number) const;

    // Once per play step while the world is active: achievements 2 and 9.
    void update(float seconds, const AAchievementStep& step);
    // A plant of type 106 destroyed by the avatar, at its position: achievement 3.
    void trackCircles(glm::vec2 point);
    // While the avatar sits: achievement 4; stopPlayTime ends the timing.
    void trackPlayTime();
    void stopPlayTime();
    // The avatar landed from a jump at the point of the segment: achievement 5
    // when the ground sample under it is of kMaverickGroundKind. Nothing without
    // a segment or a sample.
    void trackGroundType(const AWorldSegment* segment, glm::vec2 point);
    // The same for the kind of the sample already looked up (kNoGroundSample
    // where there is none).
    void trackGroundType(int32_t groundKind);
    // A tree cone planted at the point in the segment (compared, never used):
    // achievement 7.
    void trackTreePlanting(const AWorldSegment* segment, glm::vec2 point);
    // The avatar's followers greet it: achievement 10.
    void trackFriends(const std::vector<AGameObject*>& followers);
    // A wolf attacks its target: the chase of achievement 9 when it is the avatar.
    void noteTarget(const AGameObject* target);

    const std::string& getFilePath() const { return m_filePath; }
    size_t getCircleTrailLength() const { return m_circleCount; }

private:
    int64_t now() const;
    void clearCircleTrail();
    const glm::vec2& circlePoint(size_t age) const; // 0 the oldest

    std::string m_filePath;
    Clock m_clock;
    mutable std::mutex m_flagMutex; // the flags: unlocked on the main thread, saved on the loader's too
    std::mutex m_fileMutex;         // one writer of the file at a time
    std::array<int32_t, kAchievementCount> m_unlocked{};

    float m_markedGroundSeconds = 0.0f;
    bool m_onMarkedGround = false;
    // The circle trail: a ring of the newest points with their running sum, so
    // a point costs no allocation and its centroid no walk over the trail.
    std::array<glm::vec2, kCircleTrailCapacity> m_circleTrail{};
    size_t m_circleFirst = 0;
    size_t m_circleCount = 0;
    double m_circleSumX = 0.0;
    double m_circleSumY = 0.0;
    int64_t m_lastCircleTime = 0;
    int64_t m_playStartTime = 0;
    bool m_playTimingStarted = false;
    std::array<glm::vec2, kForestPlantings> m_plantings{};
    size_t m_plantingCount = 0;
    const AWorldSegment* m_plantingSegment = nullptr;
    int64_t m_walkStreakStart = 0;
    int64_t m_lastTargetedTime = 0;
    bool m_targeted = false;
};

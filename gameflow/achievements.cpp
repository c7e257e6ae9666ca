// The achievements store: flags, trackers and "achievements.dat" (see
// achievements.h). The file is built in memory and written atomically, under a
// lock, so the quit on the main thread and a save on the loader thread never
// interleave and a reader always finds one whole file.
#include "gameflow/achievements.h"

#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/inflate_reader.h"
#include "core/log.h"
#include "core/paths.h"
#include "objects/avatar.h"
#include "objects/game_object.h"
#include "objects/voronoi_graph.h"
#include "platform/analytics.h"
#include "segment/world_segment.h"
#include "streaming/save_slot_io.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include <glm/geometric.hpp>

namespace {

bool isAchievementNumber(int32_t number)
{
    return number >= 1 && number <= kAchievementCount;
}

// Differences of clock seconds are taken as unsigned: a clock that steps back
// counts as a long pause.
uint64_t secondsBetween(int64_t earlier, int64_t later)
{
    // The difference wraps instead of going negative: from 98 to 100 gives 2, but from 100 back to
    // 90 gives nearly 2^64, which exceeds every threshold it is compared with.
    return static_cast<uint64_t>(later) - static_cast<uint64_t>(earlier);
}

} // namespace

AAchievements::AAchievements(std::string filePath, Clock clock)
    : m_filePath(std::move(filePath))
    , m_clock(clock ? std::move(clock) : Clock(getCalendarTime))
{
    // trackPlayTime overwrites this on its first call, because m_playTimingStarted starts false.
    m_playStartTime = now();
}

int64_t AAchievements::now() const
{
    return m_clock();
}

// [SECTION] Flags and the file

bool AAchievements::setFlag(int32_t number)
{
    if (!isAchievementNumber(number))
        return false;
    const std::lock_guard<std::mutex> lock(m_flagMutex);
    // The write is made under m_flagMutex so that save(), possibly on the loader thread, copies a
    // consistent array. Setting a flag that is already set changes nothing.
    m_unlocked[static_cast<size_t>(number - 1)] = 1;
    return true;
}

bool AAchievements::isUnlocked(int32_t number) const
{
    if (!isAchievementNumber(number))
        return false;
    const std::lock_guard<std::mutex> lock(m_flagMutex);
    return m_unlocked[static_cast<size_t>(number - 1)] == 1;
}

void AAchievements::unlock(int32_t number)
{
    // setFlag rejects the number before kAchievementIds is indexed, so number - 1 is always in
    // range below. The design event is sent even when the flag was already set.
    if (!setFlag(number)) {
        logError("Uknown achievement id: %d\n", number);
        return;
    }
    if (XKAnalytics* analytics = XKAnalytics::instance())
        analytics->addDesignEvent("achievement", kAchievementIds[static_cast<size_t>(number - 1)]);
}

bool AAchievements::loadFromStream(std::istream& in, const std::string& sourceName)
{
    InflateReader reader(in, sourceName);
    std::string tag;
    uint32_t version = 0;
    uint32_t size = 0;
    // The flags start at zero and the stored size is capped at kAchievementFlagBytes. A smaller
    // stored size, such as 24, fills only the first six flags and leaves the rest locked. A larger
    // size can never write past the array.
    std::array<int32_t, kAchievementCount> flags{};
    // Flags are taken only from a whole file: a damaged one leaves everything locked.
    const bool read = readBoundedString(reader, tag, kSaveNameMaxBytes) && tag == kAchievementsTag
        && reader.readValue(version) && version == kAchievementsVersion && reader.readValue(size)
        && reader.decompress(flags.data(), std::min(size, kAchievementFlagBytes)) && !reader.hasFailed();
    // The lock is taken only after decompressing, so a slow or damaged file never holds up setFlag
    // or isUnlocked.
    const std::lock_guard<std::mutex> lock(m_flagMutex);
    if (!read) {
        m_unlocked.fill(0);
        return false;
    }
    // Only 1 means unlocked; any other stored value is a locked flag.
    for (size_t i = 0; i < flags.size(); ++i)
        m_unlocked[i] = flags[i] == 1 ? 1 : 0;
    return true;
}

bool AAchievements::load()
{
    std::string bytes;
    // A file over kAchievementsFileMaxBytes is refused before any byte is parsed.
    const XKBoundedRead file = readBoundedFile(m_filePath, kAchievementsFileMaxBytes, bytes);
    if (file == XKBoundedRead::kMissing)
        return false; // first run
    if (file == XKBoundedRead::kTooLarge) {
        const std::string why = describeRefusedFile(errno, kAchievementsFileMaxBytes);
        logError("Damaged achievements file, every achievement is locked: %s (%s)\n", m_filePath.c_str(), why.c_str());
        return false;
    }
    std::istringstream in(bytes, std::ios::binary);
    // Any read outcome other than kRead, or a stream that fails to parse, falls through to the
    // single damaged-file error line.
    if (file == XKBoundedRead::kRead && loadFromStream(in, m_filePath))
        return true;
    logError("Damaged achievements file, every achievement is locked: %s\n", m_filePath.c_str());
    return false;
}

bool AAchievements::save()
{
    // Without a folder a temporary would be made in the working folder.
    if (m_filePath.empty()) {
        logError("Failed to save achievements data to disk! (no preference folder)\n");
        return false;
    }
    // The flags are copied under the writer's lock: a writer holding an older
    // copy can never write after one holding a newer one, so an unlock that was
    // saved stays saved.
    const std::lock_guard<std::mutex> writing(m_fileMutex);
    // The local copy lets the flag lock be released before compressing and writing, so unlocks on
    // the main thread wait only for the copy.
    std::array<int32_t, kAchievementCount> flags{};
    {
        const std::lock_guard<std::mutex> lock(m_flagMutex);
        flags = m_unlocked;
    }
    std::string bytes;
    const bool encoded = compressToMemory(m_filePath, [&flags](DeflateWriter& out) {
        return out.writeString(kAchievementsTag) && out.writeValue(kAchievementsVersion)
            && out.writeValue(kAchievementFlagBytes) && out.compressBuffer(flags.data(), kAchievementFlagBytes);
    }, bytes);
    // A failure at either step leaves the previous file in place and the flags in memory
    // untouched.
    if (!encoded || !writeFileAtomically(m_filePath, bytes)) {
        logError("Failed to save achievements data to disk!\n");
        return false;
    }
    return true;
}

// [SECTION] Trackers

void AAchievements::update(float seconds, const AAchievementStep& step)
{
    // Time counts only while every step lands on a blocked cell, and one step elsewhere restarts
    // it. With 0.5 s steps, the 361st consecutive blocked step reaches 180.5 s, which is above 180
    // and unlocks.
    if (!isUnlocked(kAchievementLostInTheWoods) && step.m_ground != nullptr) {
        const AVoronoiCell* cell = step.m_ground->findNearestCell(step.m_avatarPosition);
        if (cell != nullptr && cell->isBlocked()) {
            if (!m_onMarkedGround) {
                m_markedGroundSeconds = 0.0f;
                m_onMarkedGround = true;
            }
            m_markedGroundSeconds += seconds;
            if (m_markedGroundSeconds > kLostInTheWoodsSeconds)
                unlock(kAchievementLostInTheWoods);
        } else {
            m_markedGroundSeconds = 0.0f;
            m_onMarkedGround = false;
        }
    }

    if (!isUnlocked(kAchievementWalkDontRun) && m_targeted) {
        // Running wipes the streak and returns with m_targeted still set. Because
        // m_lastTargetedTime is 0, the next walking step sees a long gap and starts a new streak.
        if (step.m_avatarRunning) {
            m_walkStreakStart = 0;
            m_lastTargetedTime = 0;
            return;
        }
        const int64_t time = now();
        // Being targeted at t=100 after a long gap starts the streak there. Further targeting at
        // most 2 s apart keeps it going until t=131, where 31 > 30 unlocks.
        if (secondsBetween(m_lastTargetedTime, time) > static_cast<uint64_t>(kTrailGapSeconds)) {
            m_walkStreakStart = time;
        } else if (secondsBetween(m_walkStreakStart, time) > static_cast<uint64_t>(kWalkDontRunSeconds)) {
            unlock(kAchievementWalkDontRun);
            return;
        }
        m_lastTargetedTime = time;
        // Clearing the flag means only steps after a fresh noteTarget extend the streak.
        m_targeted = false;
    }
}

void AAchievements::clearCircleTrail()
{
    m_circleFirst = 0;
    m_circleCount = 0;
    m_circleSumX = 0.0;
    m_circleSumY = 0.0;
}

const glm::vec2& AAchievements::circlePoint(size_t age) const
{
    // Ages count from the oldest slot and wrap around the ring: with m_circleFirst at 510, age 5
    // reads slot 515 % 512 = 3.
    return m_circleTrail[(m_circleFirst + age) % kCircleTrailCapacity];
}

void AAchievements::trackCircles(glm::vec2 point)
{
    if (isUnlocked(kAchievementInCircles))
        return;
    const int64_t time = now();
    if (secondsBetween(m_lastCircleTime, time) > static_cast<uint64_t>(kTrailGapSeconds))
        clearCircleTrail();
    m_lastCircleTime = time;
    // When the ring is full, the oldest point leaves the sums before its slot is reused. After
    // first advances and count drops, (first + count) % capacity is exactly the old oldest slot,
    // which the new point then overwrites.
    if (m_circleCount == kCircleTrailCapacity) {
        const glm::vec2& oldest = m_circleTrail[m_circleFirst];
        m_circleSumX -= oldest.x;
        m_circleSumY -= oldest.y;
        m_circleFirst = (m_circleFirst + 1) % kCircleTrailCapacity;
        --m_circleCount;
    }
    m_circleTrail[(m_circleFirst + m_circleCount) % kCircleTrailCapacity] = point;
    ++m_circleCount;
    // The running sums are doubles, which limits drift from many additions and subtractions over a
    // long session.
    m_circleSumX += point.x;
    m_circleSumY += point.y;
    if (m_circleCount < kCircleMinPoints)
        return;

    const glm::vec2 centroid(static_cast<float>(m_circleSumX / static_cast<double>(m_circleCount)),
                             static_cast<float>(m_circleSumY / static_cast<double>(m_circleCount)));
    int32_t farPoints = 0;
    int32_t positiveTurns = 0;
    int32_t negativeTurns = 0;
    int32_t turnsAboveTolerance = 0; // c > -tolerance
    int32_t turnsBelowTolerance = 0; // c < tolerance
    glm::vec2 previous(0.0f);
    for (size_t age = 0; age < m_circleCount; ++age) {
        const glm::vec2 offset = circlePoint(age) - centroid;
        const float distance = glm::length(offset);
        // The negated test also skips a NaN distance. Points within kCircleFarDistance of the
        // centroid take no part in the turn counts.
        if (!(distance > kCircleFarDistance))
            continue;
        const glm::vec2 direction = offset / distance;
        if (farPoints > 0) {
            // c is the 2D cross product of consecutive unit directions around the centroid, that
            // is, the sine of the angle turned between them. Its sign gives the turning sense.
            const float c = previous.x * direction.y - previous.y * direction.x;
            positiveTurns += c > 0.0f ? 1 : 0;
            negativeTurns += c < 0.0f ? 1 : 0;
            // A near-zero turn, with |c| below the tolerance, counts toward both senses, so
            // straight stretches do not break a steady circle.
            turnsAboveTolerance += c > -kCircleTurnTolerance ? 1 : 0;
            turnsBelowTolerance += c < kCircleTurnTolerance ? 1 : 0;
        }
        previous = direction;
        ++farPoints;
    }
    if (farPoints <= kCircleMinFarPoints)
        return;
    // steady is the count in the majority sense, with near-straight turns included.
    const int32_t steady = positiveTurns > negativeTurns ? turnsAboveTolerance : turnsBelowTolerance;
    // The first far point has no turn, so it always counts as unsteady. For example, 120 far
    // points with 110 steady turns leaves 10 unsteady and passes, while 101 steady leaves 19 and
    // fails.
    if (steady <= kCircleMinSteadyTurns || farPoints - steady >= kCircleMaxUnsteadyTurns)
        return;
    // The walk must close as well: the oldest and newest points must lie within 70 units of each
    // other. Clearing afterwards stops the same trail from being tested again.
    if (glm::distance(circlePoint(0), circlePoint(m_circleCount - 1)) < kCircleClosingDistance) {
        unlock(kAchievementInCircles);
        clearCircleTrail();
    }
}

void AAchievements::trackPlayTime()
{
    if (isUnlocked(kAchievementPractice))
        return;
    const int64_t time = now();
    // The first call after construction or after stopPlayTime restarts the timing. A start at
    // t=1000 unlocks on the first call after t=4600.
    if (!m_playTimingStarted) {
        m_playTimingStarted = true;
        m_playStartTime = time;
    } else if (secondsBetween(m_playStartTime, time) > static_cast<uint64_t>(kPracticeSeconds)) {
        unlock(kAchievementPractice);
    }
}

void AAchievements::stopPlayTime()
{
    // Once unlocked, the timing is no longer reset, because trackPlayTime returns early from then
    // on.
    if (!isUnlocked(kAchievementPractice))
        m_playTimingStarted = false;
}

void AAchievements::trackGroundType(const AWorldSegment* segment, glm::vec2 point)
{
    if (segment == nullptr || isUnlocked(kAchievementMaverick))
        return;
    const AGroundPoint* sample = segment->getGroundPoint(point.x, point.y);
    // A missing sample becomes kNoGroundSample, which never equals kMaverickGroundKind.
    trackGroundType(sample != nullptr ? static_cast<int32_t>(sample->kind) : kNoGroundSample);
}

void AAchievements::trackGroundType(int32_t groundKind)
{
    if (!isUnlocked(kAchievementMaverick) && groundKind == kMaverickGroundKind)
        unlock(kAchievementMaverick);
}

void AAchievements::trackTreePlanting(const AWorldSegment* segment, glm::vec2 point)
{
    if (isUnlocked(kAchievementCreationOfAForest))
        return;
    // The segment pointer is only compared. Planting in a different segment starts the cluster
    // over.
    if (segment != m_plantingSegment) {
        m_plantingCount = 0;
        m_plantingSegment = segment;
    }
    if (m_plantingCount > 0) {
        glm::vec2 sum(0.0f);
        for (size_t i = 0; i < m_plantingCount; ++i)
            sum += m_plantings[i];
        // A planting too far from the cluster's centroid restarts the cluster, which then holds
        // only this point. With plantings at (0,0) and (100,0), the centroid is (50,0), and a
        // planting at (1000,0) lies 950 away, which exceeds 900.
        if (glm::distance(point, sum / static_cast<float>(m_plantingCount)) > kForestRadius)
            m_plantingCount = 0;
    }
    m_plantings[m_plantingCount++] = point;
    if (m_plantingCount >= kForestPlantings)
        unlock(kAchievementCreationOfAForest);
    // Unlocked now, so the tracker never runs again; the trail never outgrows its array.
}

void AAchievements::trackFriends(const std::vector<AGameObject*>& followers)
{
    if (isUnlocked(kAchievementMakingFriends))
        return;
    // Name pointers are compared with strcmp and kept only for this call.
    std::array<const char*, kFriendNames> names{};
    size_t found = 0;
    for (AGameObject* follower : followers) {
        // Only rabbits count, and a repeated name is skipped. For followers named A, A, "" and B,
        // the third distinct name, B, unlocks.
        if (follower == nullptr || follower->m_typeId != kTypeIdRabbit)
            continue;
        // An unnamed pet counts under the empty name.
        const char* name = follower->hasName() ? follower->getName() : "";
        const bool known = std::any_of(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(found),
                                       [name](const char* other) { return std::strcmp(other, name) == 0; });
        if (known)
            continue;
        names[found++] = name;
        if (found == kFriendNames) {
            unlock(kAchievementMakingFriends);
            return;
        }
    }
}

void AAchievements::noteTarget(const AGameObject* target)
{
    // A null target or any non-avatar target makes the cast null, so the flag is left alone.
    if (dynamic_cast<const AAvatar*>(target) != nullptr && !isUnlocked(kAchievementWalkDontRun))
        m_targeted = true;
}

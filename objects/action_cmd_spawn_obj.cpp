// The area-spawning command (see action_cmd_spawn_obj.h).
#include "objects/action_cmd_spawn_obj.h"

#include "objects/area_shape.h"
#include "objects/game_object.h"
#include "objects/object_desc_manager.h"
#include "segment/world_segment.h"

#include <algorithm>
#include <vector>

AActionCmdSpawnObj::AActionCmdSpawnObj(bool byCount) : m_byCount(byCount) {}

void AActionCmdSpawnObj::init(int32_t code, const std::string& args, AGameObject* context, AGameObject* activator)
{
    AActionCmd::init(code, args, context, activator);
    AWorldSegment* segment = getSegment();
    if (segment == nullptr)
        return;
    std::vector<std::string> pieces;
    splitActionArguments(args, pieces);
    if (pieces.size() >= 2) {
        m_area = segment->findArea(pieces[0]);
        m_descName = pieces[1];
    }
    if (m_byCount) {
        m_targetCount = kSpawnMinCount;
        if (pieces.size() >= 3)
            m_targetCount = std::clamp(readActionInt(pieces[2], "spawn_obj_nr"), kSpawnMinCount, kSpawnMaxCount);
    } else {
        float density = kSpawnDefaultDensity;
        if (pieces.size() >= 3)
            density = std::clamp(readActionFloat(pieces[2], "spawn_obj"), 0.0f, kSpawnMaxDensity);
        m_targetCount = 0;
        if (m_area != nullptr) {
            // In this order, in single precision, so that a count is the same on
            // every machine.
            const float amount = m_area->m_halfWidth * kSpawnAreaPi * m_area->m_halfHeight * density;
            // The area's count is bounded only where its objects could not be kept:
            // a segment with more objects of one class than a scene cache chunk
            // holds could not be written to its cache and read back. A count that is
            // not a number (an area of damaged size) spawns nothing.
            if (amount >= 1.0f)
                m_targetCount = static_cast<int32_t>(std::min(amount, static_cast<float>(kSpawnMaxAreaCount)));
        }
    }
    m_spawnedCount = 0;
    m_progress = 0.0f;
    // The whole part of the draw's fraction: 0, or 1 when it rounds up to 1.0.
    m_random.seed(static_cast<uint32_t>(wordToFloat01(segment->m_random.nextUInt32())));
    // Resolved once: a descriptor that cannot be loaded is reported once, not for
    // every object of the count.
    if (m_area != nullptr && !m_descName.empty()) {
        if (AObjectDescManager* descriptors = AObjectDescManager::instance())
            m_desc = descriptors->getObjectDesc(m_descName);
    }
}

void AActionCmdSpawnObj::resumeFrom(uint32_t progress)
{
    if (m_area == nullptr || m_targetCount <= 0)
        return;
    const int32_t done = static_cast<int32_t>(std::min(progress, static_cast<uint32_t>(m_targetCount)));
    for (int32_t i = 0; i < done; ++i)
        m_area->randomPoint(m_random); // the points of the objects already in the scene
    m_spawnedCount = done;
    m_progress = static_cast<float>(done) / static_cast<float>(m_targetCount);
}

bool AActionCmdSpawnObj::update(float dt)
{
    m_progress = std::min(m_progress + kSpawnRate * dt, 1.0f);
    AWorldSegment* segment = getSegment();
    if (segment == nullptr || m_area == nullptr)
        return true;
    const int32_t due = static_cast<int32_t>(static_cast<float>(m_targetCount) * m_progress);
    AObjectDescManager* descriptors = AObjectDescManager::instance();
    while (m_spawnedCount < due) {
        const glm::vec2 point = m_area->randomPoint(m_random);
        if (m_desc != nullptr && descriptors != nullptr) {
            AGameObject* object = descriptors->createGameObject(m_desc, point, segment, std::string());
            addCreatedObject(*segment, object, m_context);
        }
        ++m_spawnedCount;
    }
    return m_progress >= 1.0f;
}

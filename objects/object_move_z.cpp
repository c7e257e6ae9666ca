// The object mover (see object_move_z.h).
#include "objects/object_move_z.h"

#include "core/key_value_map.h"
#include "core/log.h"
#include "core/random.h"
#include "objects/object_desc_manager.h"
#include "objects/record_io.h"
#include "segment/world_segment.h"

#include <algorithm>
#include <cmath>

namespace {

// Record offsets (bytes) after the common head.
constexpr size_t kHeadingOffset = 52;
constexpr size_t kMovedNameOffset = 56;
constexpr size_t kHomeOffset = 60;
constexpr size_t kDistOffset = 72;
constexpr size_t kTimeOffset = 76;
constexpr size_t kDirOffset = 80;
constexpr size_t kFactorOffset = 84;

glm::vec3 axisOf(int32_t dir)
{
    switch (dir) {
    case kMoveUp:
        return {0.0f, 0.0f, 1.0f};
    case kMovePlusX:
        return {1.0f, 0.0f, 0.0f};
    case kMoveMinusX:
        return {-1.0f, 0.0f, 0.0f};
    case kMovePlusY:
        return {0.0f, 1.0f, 0.0f};
    case kMoveMinusY:
        return {0.0f, -1.0f, 0.0f};
    default:
        return {0.0f, 0.0f, 0.0f}; // no axis: the object stays
    }
}

float periodOf(int32_t factor)
{
    if (factor < 0 || factor > kMoveMaxFactor)
        return 1.0f;
    return 2.0f / static_cast<float>(factor + 2);
}

// Eases in and out: 4 s^3 up to the middle, then the mirror image.
float easeInOut(float s)
{
    if (s < 0.5f)
        return 4.0f * s * s * s;
    const float u = 2.0f * s - 2.0f;
    return (u * u * u + 2.0f) / 2.0f;
}

} // namespace

AObjectMoveZ::AObjectMoveZ()
{
    m_contacts.reserve(kMoveContactReserve);
}

AObjectMoveZ::~AObjectMoveZ()
{
    dropMoved();
}

void AObjectMoveZ::holdMoved(AGameObject* object)
{
    m_moved = object;
    if (object != nullptr)
        object->retain();
}

void AObjectMoveZ::dropMoved()
{
    AGameObject* object = m_moved;
    m_moved = nullptr;
    if (object == nullptr)
        return;
    // Through the segment while it runs, so that an object it still lists leaves
    // its lists; while it is torn down (or gone) the last holder deletes directly.
    if (m_segment != nullptr && !m_segment->isTearingDown() && object->m_segment == m_segment)
        m_segment->releaseObject(object);
    else if (object->release())
        delete object;
}

void AObjectMoveZ::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AMovingObject::setup(desc, position, segment);
    m_typeId = kTypeId;
    m_home = m_position;
}

void AObjectMoveZ::parseExtraArg(const XKKeyValueMap& args)
{
    const std::string descName = args.getString("object");
    AObjectDescManager* descriptors = AObjectDescManager::instance();
    if (!descName.empty() && descriptors != nullptr && m_segment != nullptr) {
        AGameObject* object = descriptors->createGameObjectByName(descName, glm::vec2(m_position), m_segment, "");
        if (object != nullptr) {
            // Named before it joins the segment, so that the name map knows it and a
            // load finds it again.
            m_movedName = object->getName();
            if (m_segment->addObject(object, true)) {
                holdMoved(object);
            } else {
                delete object;
                m_movedName.clear();
            }
        }
    }
    m_dist = kMoveDefaultDistance;
    args.readFloat("dist", m_dist);
    m_time = 0.0f;
    args.readFloat("time", m_time);
    m_time = std::clamp(m_time, 0.0f, 1.0f);
    m_dir = kMoveUp;
    args.readInt("dir", m_dir);
    if (m_dir == kMoveRandom && m_segment != nullptr)
        m_dir = static_cast<int32_t>(m_segment->m_random.intMod(kMoveRandom));
    m_factor = 0;
    args.readInt("factor", m_factor);
    startTiming(true);
}

void AObjectMoveZ::startTiming(bool drawHeading)
{
    if (drawHeading)
        m_heading = randomAngle();
    m_speed = 0.0f;
    m_maxSpeed = 0.0f;
    m_outbound = false;
    m_waiting = true;
    // The pause that the phase leaves, in the period that was in force so far.
    m_timer = pauseTime() * m_time;
    m_axis = axisOf(m_dir);
    m_period = periodOf(m_factor);
}

void AObjectMoveZ::update(float dt)
{
    if (m_moved == nullptr) {
        if (m_movedName.empty() || m_segment == nullptr)
            return;
        AGameObject* found = m_segment->findObject(m_movedName);
        m_movedName.clear();
        if (found == nullptr)
            return;
        holdMoved(found);
    }
    // The moved object left the scene (cleared, crushed): let it go for good.
    if ((m_moved->m_flags & kObjectFlagRemoved) != 0) {
        dropMoved();
        return;
    }
    AGameObject& moved = *m_moved;
    const float stroke = strokeTime();
    const float pause = pauseTime();

    if (m_waiting) {
        m_timer -= dt;
        if (m_timer >= 0.0f)
            return;
        m_timer = 0.0f;
        m_waiting = false;
        m_outbound = !m_outbound;
        m_start = moved.m_position;
        m_end = m_outbound ? m_home + m_dist * m_axis : m_home;
        return;
    }

    const glm::vec3 before = moved.m_position;
    m_timer += dt;
    const float s = std::clamp(m_timer / stroke, 0.0f, 1.0f);
    moved.setPosition(m_start + easeInOut(s) * (m_end - m_start));
    if (m_timer > stroke) {
        m_timer = pause;
        m_waiting = true;
    }

    if (m_segment == nullptr)
        return;
    m_contacts.clear();
    m_segment->m_quadTree.getCollidingObjects(moved.m_body, m_contacts);
    // The moved object meets itself in the query; it neither stops nor crushes itself.
    std::erase(m_contacts, static_cast<AQuadTreeItem*>(&moved));
    for (AQuadTreeItem* item : m_contacts) {
        if (static_cast<AGameObject*>(item)->m_typeId == kMoveStopperTypeId) {
            // A rock: back to where this frame started, and after a pause the way back.
            moved.setPosition(before);
            m_timer = stroke - m_timer + pause;
            m_waiting = true;
            break;
        }
    }
    if (m_dir == kMoveUp && !m_outbound && !m_waiting) {
        for (AQuadTreeItem* item : m_contacts) {
            m_segment->setMessageSender(&moved);
            item->onMessage(kMoveMessageCrush);
        }
    }
}

bool AObjectMoveZ::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    if (!recordio::checkSize(record.size(), kRecordSize, "Object mover"))
        return false;
    if (!serializeBody(record) || !serializeBase(record, strings))
        return false;
    const std::string movedName = m_moved != nullptr ? std::string(m_moved->getName()) : m_movedName;
    recordio::store<float>(record, kHeadingOffset, m_heading);
    recordio::store<uint32_t>(record, kMovedNameOffset, movedName.empty() ? 0u : strings.getIndex(movedName));
    recordio::store<float>(record, kHomeOffset, m_home.x);
    recordio::store<float>(record, kHomeOffset + 4, m_home.y);
    recordio::store<float>(record, kHomeOffset + 8, m_home.z);
    recordio::store<float>(record, kDistOffset, m_dist);
    recordio::store<float>(record, kTimeOffset, m_time);
    recordio::store<int32_t>(record, kDirOffset, m_dir);
    recordio::store<int32_t>(record, kFactorOffset, m_factor);
    return true;
}

bool AObjectMoveZ::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!recordio::checkSize(record.size(), kRecordSize, "Object mover"))
        return false;
    const std::string* movedName = recordio::loadString(record, kMovedNameOffset, strings, "Object mover");
    const float heading = recordio::load<float>(record, kHeadingOffset);
    const glm::vec3 home{recordio::load<float>(record, kHomeOffset), recordio::load<float>(record, kHomeOffset + 4),
        recordio::load<float>(record, kHomeOffset + 8)};
    const float dist = recordio::load<float>(record, kDistOffset);
    const float time = recordio::load<float>(record, kTimeOffset);
    if (movedName == nullptr)
        return false;
    if (!std::isfinite(heading) || !std::isfinite(home.x) || !std::isfinite(home.y) || !std::isfinite(home.z) ||
        !std::isfinite(dist) || !std::isfinite(time)) {
        logError("Object mover record holds a value that is not a number, record skipped.\n");
        return false;
    }
    if (!deserializeBody(record) || !deserializeBase(record, strings))
        return false;
    dropMoved();
    m_heading = heading;
    m_movedName = *movedName;
    m_home = home;
    m_dist = dist;
    m_time = std::clamp(time, 0.0f, 1.0f);
    m_dir = recordio::load<int32_t>(record, kDirOffset);
    m_factor = recordio::load<int32_t>(record, kFactorOffset);
    // The saved heading is kept (it steers nothing), so that the object writes the
    // same record again.
    startTiming(false);
    return true;
}

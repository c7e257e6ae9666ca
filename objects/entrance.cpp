// The entrance of an area link (see entrance.h).
#include "objects/entrance.h"

#include "objects/entrance_host.h"
#include "objects/moving_object.h"
#include "objects/object_helpers.h"
#include "objects/record_io.h"
#include "segment/world_segment.h"

#include <glm/geometric.hpp>

#include <cmath>

namespace {

// Record offsets (bytes) after the common head.
constexpr size_t kLinkNameOffset = 52;
// The class's fields fill bytes 52 to 76 (kEntranceRecordSize): the link-name index takes 4 bytes,
// this unused block 8, the direction two floats, then the two flag bytes at 72 and 73 and 2 bytes
// of padding.
constexpr size_t kUnusedOffset = 56; // 8 bytes that carry nothing; written as zeros
constexpr size_t kUnusedSize = 8;
constexpr size_t kDirectionOffset = 64;
constexpr size_t kDirectionalOffset = 72;
constexpr size_t kSolvesSceneOffset = 73;
constexpr size_t kPaddingOffset = 74;
constexpr size_t kPaddingSize = 2;

} // namespace

// Leaves m_linkDirection, m_solvable and m_facingIndex as they were; setDirection, deserialize and
// updateFacing set them.
void AEntrance::init(const std::string& linkName)
{
    m_typeId = kTypeIdEntrance;
    m_agot = kAgotEntrance;
    m_classId = kClassIdAEntrance;
    m_arrivalCountdown = 0.0f;
    m_watching = false;
    m_triggered = false;
    m_watchedObject = nullptr;
    m_hasDirection = false;
    m_body.radius = kEntranceBodyRadius;
    m_body.height = kEntranceBodyHeight;
    m_body.kind = kTrigger;
    m_body.mass = kEntranceBodyMass;
    m_aabbRadius = kEntranceBodyRadius;
    // The aabb radius just changed, so the box and the body centre are recomputed from the current
    // position.
    updateBounds();
    m_linkName = linkName;
}

void AEntrance::setLinkName(const std::string& name)
{
    // init clears m_hasDirection, so the link name must be set before setDirection, not after it.
    init(name);
    setName(name);
}

void AEntrance::setDirection(glm::vec2 direction)
{
    m_hasDirection = true;
    m_linkDirection = direction;
    updateFacing();
}

void AEntrance::updateFacing()
{
    const glm::vec2 d = m_linkDirection;
    // Checked in this order, so the first match wins: for (0.6, 0.8) no component passes 0.9 and
    // the facing stays as it was, while (0.95, 0.31) gives kFacingPlusX.
    if (d.x > kEntranceFacingThreshold)
        m_facingIndex = kFacingPlusX;
    else if (d.y > kEntranceFacingThreshold)
        m_facingIndex = kFacingPlusY;
    else if (-d.x > kEntranceFacingThreshold)
        m_facingIndex = kFacingMinusX;
    else if (-d.y > kEntranceFacingThreshold)
        m_facingIndex = kFacingMinusY;
}

void AEntrance::setArrived(AGameObject* avatar)
{
    m_watching = true;
    m_watchedObject = avatar;
    m_arrivalCountdown = kEntranceArrivalCooldown;
}

void AEntrance::onTriggerEnter(AMovingObject* mover)
{
    // Only an avatar arms the entrance; a null or other mover returns before anything changes.
    if (mover == nullptr || mover->m_typeId != kTypeIdAvatar)
        return;
    m_watchedObject = mover;
    m_watching = true;
    if (AEntranceHost* host = AEntranceHost::instance())
        host->setFocusArea(*this);
}

void AEntrance::disarm()
{
    m_watching = false;
    m_watchedObject = nullptr;
    if (AEntranceHost* host = AEntranceHost::instance())
        host->clearFocusArea(*this);
}

void AEntrance::update(float dt)
{
    if (m_watching && m_watchedObject != nullptr) {
        AGameObject& avatar = *m_watchedObject;
        const glm::vec2 here(m_position);
        const glm::vec2 d = glm::vec2(avatar.m_position) - here;
        const float dist = glm::length(d);
        if (m_hasDirection) {
            // Fires once the avatar is past the entrance along the link and inside the body: with
            // direction (1, 0) and a body radius of 2100, an avatar 300 units ahead fires, and one
            // 300 units behind does not.
            if (glm::dot(d, m_linkDirection) > 0.0f && dist < m_body.radius)
                m_triggered = true;
            if (!m_triggered) {
                // The link line: through the entrance, across the link, one body
                // radius to each side.
                const glm::vec2 across = glm::vec2(-m_linkDirection.y, m_linkDirection.x) * m_body.radius;
                if (distanceToSegment(here - across, here + across, glm::vec2(avatar.m_position)) <
                    kEntranceWarnDistance) {
                    // The sender is set first, so the segment names this entrance as the sender
                    // while the avatar handles the message.
                    if (m_segment != nullptr)
                        m_segment->setMessageSender(this);
                    avatar.onMessage(kMessageNearEntrance);
                }
            }
        } else if (dist < kEntranceExitDistance) {
            m_triggered = true;
        }
        // Disarms when the two collision bodies no longer overlap in x and y, measured between the
        // body centres, which updateBounds keeps on the positions.
        if (!m_triggered && m_watchedObject != nullptr) {
            const glm::vec2 gap = glm::vec2(m_watchedObject->m_body.x, m_watchedObject->m_body.y) -
                glm::vec2(m_body.x, m_body.y);
            if (glm::length(gap) > m_body.radius + m_watchedObject->m_body.radius)
                disarm();
        }
    }
    if (m_triggered) {
        // A firing while the arrival cooldown runs is dropped: m_triggered is still cleared below,
        // so the exit needs the condition again after the countdown reaches zero.
        if (m_arrivalCountdown <= 0.0f) {
            // The scene is marked solved before the host leaves it.
            if (m_solvable && m_segment != nullptr)
                m_segment->markSolved();
            if (AEntranceHost* host = AEntranceHost::instance())
                host->onRoomExit(*this);
            m_watching = false;
            m_watchedObject = nullptr;
            m_arrivalCountdown = 0.0f;
        }
        m_triggered = false;
    }
    // Counted down after the firing test and clamped at zero, so a countdown of 0.5 with dt 0.6
    // ends at 0, not at -0.1.
    if (m_arrivalCountdown > 0.0f) {
        m_arrivalCountdown -= dt;
        if (m_arrivalCountdown < 0.0f)
            m_arrivalCountdown = 0.0f;
    }
}

bool AEntrance::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    if (!recordio::checkSize(record.size(), kEntranceRecordSize, "Entrance"))
        return false;
    // The body block fills bytes 0 to 39 and the base block 40 to 51, before the class's own
    // fields.
    if (!serializeBody(record) || !serializeBase(record, strings))
        return false;
    recordio::store<uint32_t>(record, kLinkNameOffset, strings.getIndex(m_linkName));
    recordio::clear(record, kUnusedOffset, kUnusedSize);
    recordio::store<float>(record, kDirectionOffset, m_linkDirection.x);
    recordio::store<float>(record, kDirectionOffset + 4, m_linkDirection.y);
    recordio::store<uint8_t>(record, kDirectionalOffset, m_hasDirection ? 1 : 0);
    recordio::store<uint8_t>(record, kSolvesSceneOffset, m_solvable ? 1 : 0);
    recordio::clear(record, kPaddingOffset, kPaddingSize);
    return true;
}

bool AEntrance::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!recordio::checkSize(record.size(), kEntranceRecordSize, "Entrance"))
        return false;
    // The link name and the direction are read and checked before init, so a record refused for
    // them leaves this entrance untouched.
    const std::string* linkName = recordio::loadString(record, kLinkNameOffset, strings, "Entrance");
    if (linkName == nullptr)
        return false;
    const float x = recordio::load<float>(record, kDirectionOffset);
    const float y = recordio::load<float>(record, kDirectionOffset + 4);
    if (!std::isfinite(x) || !std::isfinite(y)) {
        logError("Entrance record holds a link direction that is not a number, record skipped.\n");
        return false;
    }
    // init runs before the head is read, so the record's body, type id and AGOT replace the
    // defaults it sets.
    init(*linkName);
    if (!deserializeBody(record) || !deserializeBase(record, strings))
        return false;
    m_linkDirection = {x, y};
    m_hasDirection = recordio::load<uint8_t>(record, kDirectionalOffset) != 0;
    m_solvable = recordio::load<uint8_t>(record, kSolvesSceneOffset) != 0;
    // A stored direction with no component past the threshold keeps whatever facing the entrance
    // had, since init does not reset it.
    updateFacing();
    return true;
}

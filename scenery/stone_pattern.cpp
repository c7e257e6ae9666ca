// AStonePattern (see stone_pattern.h).
#include "scenery/stone_pattern.h"

#include "scenery/scenery_codes.h"
#include "segment/ground_grid.h"
#include "segment/world_segment.h"

#include <glm/geometric.hpp>

#include <algorithm>

namespace {

// The colour table that m_blend moves the stone's palette toward.
constexpr const char* kGreyTable = "data/colors/stone1.clr";

} // namespace

AStonePattern::~AStonePattern()
{
    // Only a stone that is blending and not rolling is cancelled here; a rolling one is cancelled
    // by the AStone destructor, which runs next.
    if (!isRolling() && m_blended && m_blendFactor < 1.0f && m_segment != nullptr)
        m_segment->cancelPostLoadUpdate(this);
}

bool AStonePattern::isOffMarkedGround() const
{
    if (m_segment == nullptr)
        return false;
    const AGroundPoint* ground = m_segment->getGroundPoint(m_position.x, m_position.y);
    // A missing ground point counts as marked ground, so a stone never leaves it where there is no
    // ground.
    return ground != nullptr && ground->kind != kGroundPattern;
}

void AStonePattern::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AStone::setup(desc, position, segment);
    m_blend.bind(*this, kGreyTable);
    // A stone placed on unmarked ground starts fully grey and never tells its owner.
    if (isOffMarkedGround()) {
        m_blended = true;
        m_blendFactor = 1.0f;
        m_blend.refresh(1.0f);
    }
}

bool AStonePattern::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!AStone::deserialize(record, strings))
        return false;
    m_blend.bind(*this, kGreyTable);
    // The ground check waits for the first post-load update, which is requested here to run once.
    m_checkPending = true;
    if (m_segment != nullptr)
        m_segment->requestRunOncePostLoad(this);
    return true;
}

void AStonePattern::onMessage(int32_t code)
{
    AGameObject* sender = m_segment != nullptr ? m_segment->getMessageSender() : nullptr;
    if (code == SceneryMessage::kStoneRegister) {
        // A missing sender resets the owner to null.
        m_owner = sender;
        return;
    }
    if (code != SceneryMessage::kStoneShoot) {
        AStone::onMessage(code);
        return;
    }
    if (sender == nullptr)
        return;
    const glm::vec2 d = glm::vec2(m_position) - glm::vec2(sender->m_position);
    float distance = glm::length(d);
    // With matching positions d is zero, so the shot adds spin but no speed.
    if (distance == 0.0f)
        distance = 1.0f;
    // A shot has no reach limit: at 50 units its strength is 2.3e7 / 50 × 23, about 1.06e7.
    applyImpulse(kKickStrength / std::max(distance, kKickMinDistance) * kShotFactor, d / distance);
}

bool AStonePattern::postLoadUpdate(float dt)
{
    if (m_checkPending) {
        // Read back from a scene cache: unmarked ground means blended, untold.
        if (isOffMarkedGround()) {
            m_blended = true;
            m_blendFactor = 1.0f;
            m_blend.refresh(1.0f);
        }
        m_checkPending = false;
        return true;
    }
    // Rolling first means the ground check below uses the new position.
    bool done = isRolling() ? roll(dt) : true;
    if (!m_blended) {
        // isOffMarkedGround is false without a segment, so m_segment is set here; without an owner
        // the check repeats on every update.
        if (isOffMarkedGround() && m_owner != nullptr) {
            m_segment->setMessageSender(this);
            m_owner->onMessage(SceneryMessage::kStoneShoot);
            m_blended = true;
            if (isRolling())
                done = false;
        }
        if (!m_blended)
            return done;
    }
    if (m_blendFactor < 1.0f) {
        // At dt = 1/60 the factor reaches 1 after 60 updates; until then done stays false so the
        // updates keep coming.
        m_blendFactor += dt;
        if (m_blendFactor >= 1.0f)
            m_blendFactor = 1.0f;
        else
            done = false;
        m_blend.refresh(m_blendFactor);
    }
    return done;
}

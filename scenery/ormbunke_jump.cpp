// AOrmbunkeJump (see ormbunke_jump.h).
#include "scenery/ormbunke_jump.h"

#include "scenery/scenery_codes.h"
#include "segment/world_segment.h"

void AOrmbunkeJump::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AOrmbunke::setup(desc, position, segment);
    m_typeId = kTypeId;
    // The first post-load update then clears the ground instead of stepping the fern.
    m_pendingClear = true;
    JumpObject::markAtSetup(*this);
}

bool AOrmbunkeJump::postLoadUpdate(float dt)
{
    if (!m_pendingClear)
        return AOrmbunke::postLoadUpdate(dt);
    JumpObject::clearAround(*this, true);
    m_pendingClear = false;
    // That first call skips the spin and plant step, and it reports idle only when the fern is
    // neither fading nor swinging.
    return !isFading() && !isSwinging();
}

void AOrmbunkeJump::onMessage(int32_t code)
{
    // Only a touch is offered as a jump; every other case falls back to the inherited plant
    // handling.
    AGameObject* sender = code == SceneryMessage::kTouch ? JumpObject::touchSender(*this) : nullptr;
    if (sender == nullptr || !JumpObject::requestJump(*this, *sender)) {
        // Refused (or not a touch): a plain fern's answer.
        AOrmbunke::onMessage(code);
        return;
    }
    JumpObject::reportJump(*this, "ormbunke", "jump", segmentLevelName(m_segment));
}

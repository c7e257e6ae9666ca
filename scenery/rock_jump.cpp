// ARockJump (see rock_jump.h).
#include "scenery/rock_jump.h"

#include "scenery/scenery_codes.h"
#include "segment/world_segment.h"

void ARockJump::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    ARock::setup(desc, position, segment);
    m_typeId = kTypeId;
    // The flag makes the first post-load update clear the ground instead of running a fade step;
    // later calls behave as a rock's.
    m_pendingClear = true;
    JumpObject::markAtSetup(*this);
}

bool ARockJump::postLoadUpdate(float dt)
{
    if (!m_pendingClear)
        return ARock::postLoadUpdate(dt);
    // Only the soft scenery: the cylinder is the bush's and the fern's.
    JumpObject::clearAround(*this, false);
    // The clearing happens once; this first call reports whether a fade still needs updates but
    // does not advance it.
    m_pendingClear = false;
    return !isFading();
}

void ARockJump::onMessage(int32_t code)
{
    if (code != SceneryMessage::kTouch) {
        ARock::onMessage(code);
        return;
    }
    AGameObject* sender = JumpObject::touchSender(*this);
    // A touch with no sender found is ignored, so no jump is requested.
    if (sender == nullptr)
        return;
    JumpObject::requestJump(*this, *sender);
    JumpObject::reportJump(*this, "rock", "jump", "start");
}

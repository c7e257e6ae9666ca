// ABushJump (see bush_jump.h).
#include "scenery/bush_jump.h"

#include "scenery/scenery_codes.h"
#include "segment/world_segment.h"

// The first postLoadUpdate after this set-up reads m_pendingClear and clears the ground instead of
// running the plant's update.
void ABushJump::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    ABush::loadGraphics(desc, position, segment);
    m_typeId = kTypeId;
    m_pendingClear = true;
    JumpObject::markAtSetup(*this);
}

bool ABushJump::postLoadUpdate(float dt)
{
    if (!m_pendingClear)
        return ABush::postLoadUpdate(dt);
    JumpObject::clearAround(*this, true);
    // Cleared so that every later call falls through to the plant's update.
    m_pendingClear = false;
    // On the clearing call the result comes from the fade and swing state, not from the plant's
    // update.
    return !isFading() && !isSwinging();
}

void ABushJump::onMessage(int32_t code)
{
    if (code != SceneryMessage::kTouch) {
        ABush::onMessage(code);
        return;
    }
    AGameObject* sender = JumpObject::touchSender(*this);
    if (sender == nullptr)
        return;
    JumpObject::requestJump(*this, *sender); // the answer is not looked at
    JumpObject::reportJump(*this, "bush", "jump", segmentLevelName(m_segment));
}

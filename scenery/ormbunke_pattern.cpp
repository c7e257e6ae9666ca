// AOrmbunkePattern (see ormbunke_pattern.h).
#include "scenery/ormbunke_pattern.h"

#include "scenery/scenery_codes.h"
#include "segment/world_segment.h"

void AOrmbunkePattern::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AOrmbunke::setup(desc, position, segment);
    m_typeId = kTypeId;
}

bool AOrmbunkePattern::request(AGameObject* sender, int32_t /*code*/, int32_t /*argument*/)
{
    // Code and argument are ignored, and a later request replaces the owner.
    m_owner = sender;
    return true;
}

void AOrmbunkePattern::onMessage(int32_t code)
{
    if ((m_flags & (kObjectFlagRemoved | kObjectFlagHidden)) != 0 || isFading())
        return;
    if (code == SceneryMessage::kTouch) {
        AOrmbunke::onMessage(SceneryMessage::kTouch);
        return;
    }
    if (code != SceneryMessage::kDestroyed && code != SceneryMessage::kFernCleared)
        return;
    // Both codes take the plant's destroyed path. The flags then drop any grow-back and set
    // stay-hidden, so after fading out the fern stays hidden instead of returning.
    AOrmbunke::onMessage(SceneryMessage::kDestroyed);
    m_fade.flags = (m_fade.flags & ~kPlantFlagGrowBack) | kPlantFlagStayHidden;
    if (m_owner != nullptr && m_segment != nullptr) {
        // The fern becomes the segment's message sender before the owner is told, and the owner is
        // told even when the destroyed path returned early.
        m_segment->setMessageSender(this);
        m_owner->onMessage(code == SceneryMessage::kDestroyed ? SceneryMessage::kFernDestroyed
                                                             : SceneryMessage::kFernCleared);
    }
}

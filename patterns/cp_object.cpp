// The touchable part of a complex pattern (see cp_object.h).
#include "patterns/cp_object.h"

#include "objects/particle_line.h"
#include "patterns/complex_pattern.h"
#include "segment/world_segment.h"

using namespace ComplexPatternRules;

namespace {

// Drops the height so line ends are given as ground points, with each end's z passed to the line
// separately.
glm::vec2 flat(const AGameObject& object)
{
    return {object.m_position.x, object.m_position.y};
}

} // namespace

void ACPObject::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_flags |= kObjectFlagNoFade | kObjectFlagKeepWhenFaded | kObjectFlagNotSaved;
    m_liveLine = nullptr;
    m_selected = false;
    m_typeId = kTypeId;
}

bool ACPObject::request(AGameObject* sender, int32_t /*code*/, int32_t /*argument*/)
{
    if (sender == nullptr)
        return true;
    if (sender->m_typeId == AComplexPattern::kTypeId) {
        m_pattern = dynamic_cast<AComplexPattern*>(sender);
        return true;
    }
    m_node = sender;
    // The node's radius becomes both the body and the bounds radius. updateBounds runs before
    // refile so the part is filed with the new size.
    m_body.radius = sender->m_body.radius;
    m_aabbRadius = sender->m_body.radius;
    updateBounds();
    refile();
    return true;
}

void ACPObject::onMessage(int32_t code)
{
    if (code == kCodeTouch) {
        touch();
    } else if (code == kCodeDeselect || code == kCodeAvatarReset) {
        // A part that is not selected has no live line to drop, so these codes do nothing to it.
        if (m_selected)
            deselect();
    }
}

void ACPObject::touch()
{
    // A selected part ignores further touches until a deselect code arrives.
    if (m_selected || m_pattern == nullptr || m_segment == nullptr)
        return;
    // A simple pattern draws no lines: a touch only asks it to check for completion.
    if (m_pattern->m_simple) {
        m_pattern->checkCompletion();
        return;
    }
    // With another part already selected, this touch becomes the second end of an edge, and the
    // pattern does the linking.
    if (m_pattern->m_selectedPart != nullptr) {
        m_pattern->linkParts(this);
        return;
    }
    // The toucher is whoever sent the message being handled.
    AGameObject* toucher = m_segment->getMessageSender();
    if (toucher == nullptr || m_node == nullptr) {
        // Nothing for the line to follow: no selection, no line left behind.
        return;
    }
    m_liveLine = m_pattern->createLine();
    // If the pattern hands out no line, nothing is selected and the touch has no effect.
    if (m_liveLine == nullptr)
        return;
    m_selected = true;
    m_follower = toucher;
    const Color color = m_node->getColorAtHeight(kLiveLineHeight);
    m_segment->addDynamicObject(m_liveLine, true);
    m_liveLine->setLineWithColor(flat(*m_node), flat(*toucher), m_node->m_position.z, toucher->m_position.z,
        kLiveLineHeight, color);
    m_pattern->emitNodeParticle(flat(*m_node), m_node->m_position.z, m_node->m_body.radius, color);
    // Keeps postLoadUpdate running, which re-lays the live line toward the moving toucher.
    m_segment->requestPostLoadUpdate(this);
    m_pattern->selectPart(this);
    // The toucher's hold handler sees this part as the sender. The toucher is then put back as
    // sender for whatever handles the rest of the current message.
    m_segment->setMessageSender(this);
    toucher->onMessage(kCodeHold);
    m_segment->setMessageSender(toucher);
}

void ACPObject::deselect()
{
    m_selected = false;
    m_follower = nullptr;
    if (m_liveLine != nullptr) {
        if (m_pattern != nullptr)
            m_pattern->releaseLine(m_liveLine);
        m_liveLine = nullptr;
    }
    // The pattern's selection is cleared only if it still points at this part, so another part's
    // selection is left alone.
    if (m_pattern != nullptr && m_pattern->m_selectedPart == this)
        m_pattern->m_selectedPart = nullptr;
}

void ACPObject::finishLine(ACPObject* other)
{
    m_selected = false;
    if (m_liveLine == nullptr)
        return;
    if (m_node != nullptr && other != nullptr && other->m_node != nullptr) {
        m_liveLine->setLine(flat(*m_node), flat(*other->m_node), m_node->m_position.z, other->m_node->m_position.z);
        // The live line is recorded only when both nodes are known, so postLoadUpdate can keep it
        // between them.
        m_finishedLines.push_back({m_liveLine, m_node, other->m_node});
    }
    m_liveLine = nullptr;
}

bool ACPObject::postLoadUpdate(float /*dt*/)
{
    // Finished lines are re-laid on every update, so they follow their nodes as the nodes move.
    for (const ACPFinishedLine& finished : m_finishedLines) {
        finished.line->setLine(flat(*finished.startNode), flat(*finished.endNode), finished.startNode->m_position.z,
            finished.endNode->m_position.z);
    }
    // While selected, this returns false. Otherwise it returns true only once the part has no
    // finished lines.
    if (m_selected) {
        if (m_liveLine != nullptr && m_follower != nullptr && m_node != nullptr) {
            m_liveLine->setLine(flat(*m_node), flat(*m_follower), m_node->m_position.z, m_follower->m_position.z);
        }
        return false;
    }
    return m_finishedLines.empty();
}

void ACPObject::reset()
{
    if (m_pattern != nullptr) {
        // Lines are handed back only when a pattern is known, but the list is emptied either way.
        // m_selected is left unchanged.
        for (const ACPFinishedLine& finished : m_finishedLines)
            m_pattern->releaseLine(finished.line);
    }
    m_finishedLines.clear();
    if (m_liveLine != nullptr) {
        if (m_pattern != nullptr)
            m_pattern->releaseLine(m_liveLine);
        m_liveLine = nullptr;
    }
    m_follower = nullptr;
}

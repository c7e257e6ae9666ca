// The object toggle (see object_toggle.h).
#include "objects/object_toggle.h"

#include "core/random.h"
#include "objects/game_object_desc.h"
#include "objects/object_desc_manager.h"
#include "objects/record_io.h"
#include "segment/world_segment.h"

#include <cmath>

namespace {

// Builds a ring of objects around the toggle at set-up and switches them all between appearing and
// vanishing on each toggle message. The toggle holds its own retained reference to each ring
// object besides the segment's, and releaseObjects gives it back. Saving stores only the ring's
// names as one string-table index. A load keeps that list, and the post-load pass it requests
// finds the objects again by name, retains them and infers the on state from how many are hidden.
constexpr size_t kNamesOffset = 52;
constexpr float kTwoPi = 6.2831855f;

} // namespace

AObjectToggle::~AObjectToggle()
{
    releaseObjects();
}

// m_objects is emptied before any release, so the toggle never keeps a pointer to an object it has
// already given back.
void AObjectToggle::releaseObjects()
{
    std::vector<AGameObject*> objects;
    objects.swap(m_objects);
    for (AGameObject* object : objects) {
        // Through the segment while it runs; while it is torn down (or for an object
        // that no longer has it) the last holder deletes directly.
        if (m_segment != nullptr && !m_segment->isTearingDown() && object->m_segment == m_segment)
            m_segment->releaseObject(object);
        else if (object->release())
            delete object;
    }
}

void AObjectToggle::setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment)
{
    AGameObject::setup(desc, position, segment);
    m_typeId = kTypeId;
    m_flags |= kObjectFlagKeepWhenFaded;
    // The descriptor's m_p1 is the ring radius and m_p2 the object count; a count of zero or less
    // builds no ring.
    const float radius = static_cast<float>(desc.m_p1);
    const int32_t count = desc.m_p2;
    const float start = randomAngle();
    const std::string prefix = std::string(getName()) + "_";
    AObjectDescManager* descriptors = AObjectDescManager::instance();
    const AGameObjectDesc* ringDesc =
        descriptors != nullptr && count > 0 && segment != nullptr ? descriptors->getObjectDesc(desc.m_graphics) : nullptr;
    if (ringDesc != nullptr) {
        m_objects.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            // Objects are spread evenly from a random start angle: with count 4 they sit at start,
            // start + π/2, start + π and start + 3π/2, and indices 0 and 2 use the inner radius.
            const float t = start + kTwoPi * static_cast<float>(i) / static_cast<float>(count);
            const float d = i % 2 == 0 ? radius * kToggleInnerRadiusShare : radius;
            const glm::vec2 at = position + glm::vec2(std::cos(t), std::sin(t)) * d;
            AGameObject* object =
                descriptors->createGameObject(ringDesc, at, segment, prefix + "_" + std::to_string(i));
            if (object == nullptr)
                continue;
            object->m_flags |= kObjectFlagKeepWhenFaded;
            object->retain(); // the toggle's own reference; the segment takes the other
            segment->addStaticObject(object, false);
            // The sender is set before each message, so the receiver sees the toggle as its
            // sender.
            segment->setMessageSender(this);
            object->onMessage(kMessageToggleAppear);
            m_objects.push_back(object);
        }
    }
    m_on = true;
}

void AObjectToggle::onMessage(int32_t code)
{
    if (code != kMessageToggle)
        return;
    // While on, a toggle sends vanish, and while off it sends appear, then flips its state.
    const int32_t message = m_on ? kMessageToggleVanish : kMessageToggleAppear;
    for (AGameObject* object : m_objects) {
        if (m_segment != nullptr)
            m_segment->setMessageSender(this);
        object->onMessage(message);
    }
    m_on = !m_on;
}

bool AObjectToggle::postLoadUpdate(float /*dt*/)
{
    if (!m_relink || m_segment == nullptr)
        return true;
    m_relink = false;
    releaseObjects();
    m_segment->findObjectsByNameList(m_nameList, m_objects);
    m_nameList.clear();
    size_t hidden = 0;
    for (AGameObject* object : m_objects) {
        object->retain();
        if ((object->m_flags & kObjectFlagHidden) != 0)
            ++hidden;
    }
    // A strict majority turns it off: 3 hidden of 5 gives 6 > 5 and off, while 2 of 4 gives 4 > 4
    // false and it stays on.
    if (hidden * 2 > m_objects.size())
        m_on = false;
    return true;
}

bool AObjectToggle::serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
{
    if (!recordio::checkSize(record.size(), kRecordSize, "Object toggle"))
        return false;
    if (!serializeBody(record) || !serializeBase(record, strings))
        return false;
    // While a relink is pending, m_objects is still empty, so the loaded name list is written back
    // unchanged.
    const std::string names = m_relink ? m_nameList : joinObjectNames(m_objects);
    recordio::store<uint32_t>(record, kNamesOffset, strings.getIndex(names));
    return true;
}

bool AObjectToggle::deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    if (!recordio::checkSize(record.size(), kRecordSize, "Object toggle"))
        return false;
    const std::string* names = recordio::loadString(record, kNamesOffset, strings, "Object toggle");
    if (names == nullptr || !deserializeBody(record) || !deserializeBase(record, strings))
        return false;
    m_nameList = *names;
    m_relink = true;
    // On, as every toggle starts; postLoadUpdate turns it off when the ring it finds
    // is mostly hidden.
    m_on = true;
    if (m_segment != nullptr)
        m_segment->requestRunOncePostLoad(this);
    return true;
}

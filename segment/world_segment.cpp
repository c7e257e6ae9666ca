// One scene of a world zone at run time (see world_segment.h).
#include "segment/world_segment.h"

#include "core/log.h"
#include "objects/game_object.h"

#include <cmath>

AWorldSegment::AWorldSegment(int32_t id)
    : m_random(static_cast<uint32_t>(id))
    , m_id(id)
{
}

AWorldSegment::~AWorldSegment()
{
    m_tearingDown = true;
    // Queued objects are not listed yet: the segment's reference is the one that
    // keeps them, so they go with it. Listed objects go with the lists.
    for (std::vector<AGameObject*>* queue : {&m_staticAddQueue, &m_dynamicAddQueue}) {
        for (AGameObject* object : *queue) {
            if (object->release())
                delete object;
        }
        queue->clear();
    }
    m_staticRemoveQueue.clear();
    m_dynamicRemoveQueue.clear();
    m_staticObjects.deleteAll();
    m_dynamicObjects.deleteAll();
}

void AWorldSegment::update(float dt)
{
    flushObjectQueues();
    m_staticObjects.updateAll(dt);
    m_dynamicObjects.updateAll(dt);
}

// The segment has no ground, wind or render lists yet: these calls have nothing
// to do.
void AWorldSegment::updateWind(float /*dt*/, bool /*flag*/)
{
}

void AWorldSegment::prepareRender(const glm::vec4& /*viewRect*/, const glm::vec4& /*shadowRect*/,
    const XKCameraEyeTerms& /*eyeTerms*/, const XKFrustum* /*lightFrustum*/)
{
}

void AWorldSegment::renderGround()
{
}

void AWorldSegment::renderFirstPassObjects()
{
}

void AWorldSegment::renderObjects()
{
}

void AWorldSegment::renderShadows()
{
}

void AWorldSegment::setRect(const glm::vec4& rect)
{
    m_rect = rect;
    m_quadTree.initFromRect(kSegmentQuadTreeLevels, ABox{rect.x, rect.y, rect.z, rect.w});
}

bool AWorldSegment::addObject(AGameObject* object)
{
    if (object == nullptr)
        return false;
    switch (object->m_agot) {
    case kAgotStatic:
        addStaticObject(object, true);
        return true;
    case kAgotDynamic:
        addDynamicObject(object, true);
        return true;
    default:
        logError("AGOT not defined, object ignored.\n");
        return false;
    }
}

void AWorldSegment::addStaticObject(AGameObject* object, bool immediate)
{
    if (object == nullptr)
        return;
    object->retain();
    object->m_segment = this;
    if (immediate)
        addToList(m_staticObjects, object);
    else
        m_staticAddQueue.push_back(object);
}

void AWorldSegment::addDynamicObject(AGameObject* object, bool immediate)
{
    if (object == nullptr)
        return;
    object->retain();
    object->m_segment = this;
    if (immediate)
        addToList(m_dynamicObjects, object);
    else
        m_dynamicAddQueue.push_back(object);
}

void AWorldSegment::removeStaticObject(AGameObject* object)
{
    queueRemoval(object, false);
}

void AWorldSegment::removeDynamicObject(AGameObject* object)
{
    queueRemoval(object, true);
}

void AWorldSegment::queueRemoval(AGameObject* object, bool dynamic)
{
    if (object == nullptr || m_tearingDown || (object->m_flags & kObjectFlagRemoved) != 0)
        return;
    object->m_flags |= kObjectFlagRemoved;
    (dynamic ? m_dynamicRemoveQueue : m_staticRemoveQueue).push_back(object);
}

void AWorldSegment::addToList(AGameObjectList& list, AGameObject* object)
{
    list.append(object);
    m_quadTree.insertObject(object);
}

void AWorldSegment::forgetInSlots(const AGameObject* object)
{
    if (m_messageSender == object)
        m_messageSender = nullptr;
    if (m_pusher == object)
        m_pusher = nullptr;
}

void AWorldSegment::flushObjectQueues()
{
    // By index and without moving the queues: a destructor run by a release below
    // may queue further removals, which this flush then handles too. The queues keep
    // their storage from frame to frame.
    for (size_t i = 0; i < m_staticAddQueue.size(); ++i)
        addToList(m_staticObjects, m_staticAddQueue[i]);
    m_staticAddQueue.clear();
    for (size_t i = 0; i < m_dynamicAddQueue.size(); ++i)
        addToList(m_dynamicObjects, m_dynamicAddQueue[i]);
    m_dynamicAddQueue.clear();

    const struct {
        std::vector<AGameObject*>* queue;
        AGameObjectList* list;
        AGameObjectList* other;
    } removals[] = {{&m_staticRemoveQueue, &m_staticObjects, &m_dynamicObjects},
        {&m_dynamicRemoveQueue, &m_dynamicObjects, &m_staticObjects}};
    for (const auto& removal : removals) {
        for (size_t i = 0; i < removal.queue->size(); ++i) {
            AGameObject* object = (*removal.queue)[i];
            // An object asked out of the wrong list still leaves; one that no list
            // holds is not the segment's to release.
            if (!removal.list->remove(object) && !removal.other->remove(object))
                continue;
            m_quadTree.removeObject(object);
            forgetInSlots(object);
            if (object->release())
                delete object;
        }
        removal.queue->clear();
    }
}

bool AWorldSegment::setGroundHeights(glm::vec2 origin, float spacing, int32_t columns, int32_t rows,
    std::vector<float> heights)
{
    const bool usable = std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(spacing) &&
        spacing > 0.0f && columns > 0 && rows > 0 &&
        heights.size() == static_cast<size_t>(columns) * static_cast<size_t>(rows);
    if (!usable) {
        logError("Ground grid of %d x %d samples (%zu given, spacing %g) refused.\n", columns, rows, heights.size(),
            static_cast<double>(spacing));
        m_groundColumns = 0;
        m_groundRows = 0;
        m_groundHeights.clear();
        return false;
    }
    m_groundOrigin = origin;
    m_groundSpacing = spacing;
    m_groundColumns = columns;
    m_groundRows = rows;
    m_groundHeights = std::move(heights);
    return true;
}

float AWorldSegment::getGroundHeight(float x, float y) const
{
    if (m_groundHeights.empty())
        return 0.0f;
    const float column = std::floor((x - m_groundOrigin.x) / m_groundSpacing);
    const float row = std::floor((y - m_groundOrigin.y) / m_groundSpacing);
    // Written so that a point that is not a number falls outside as well.
    if (!(column >= 0.0f && column < static_cast<float>(m_groundColumns) && row >= 0.0f &&
            row < static_cast<float>(m_groundRows)))
        return 0.0f;
    const size_t index = static_cast<size_t>(row) * static_cast<size_t>(m_groundColumns) + static_cast<size_t>(column);
    return m_groundHeights[index];
}

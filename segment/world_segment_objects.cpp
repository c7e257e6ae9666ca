// Object lists, queues, the name map, post-load lists and the frame update of a
// world segment (see world_segment.h). Changes during play wait in the queues until
// the next update flushes them, so no list changes while it is walked.
#include "segment/world_segment.h"

#include "core/log.h"
#include "objects/avatar.h"
#include "objects/game_object.h"
#include "objects/logic_object.h"
#include "scenery/gate.h"
#include "scenery/sphere3d.h"
#include "scenery/sub_entrance.h"
#include "segment/water_area.h"

#include <algorithm>

namespace {

// One frame at 60 frames per second.
constexpr float kRunOnceStep = 1.0f / 60.0f; // seconds handed to the run-once post-load updates

template <typename T>
bool eraseFirst(std::vector<T*>& list, const void* object)
{
    // Entries are compared by address as void*, so a list of any object type can be searched with
    // an AGameObject pointer. Only the first match is erased.
    const auto found = std::find_if(list.begin(), list.end(), [object](const T* entry) {
        return static_cast<const void*>(entry) == object;
    });
    if (found == list.end())
        return false;
    list.erase(found);
    return true;
}

template <typename T>
bool contains(const std::vector<T*>& list, const T* object)
{
    return std::find(list.begin(), list.end(), object) != list.end();
}

} // namespace

// [SECTION] Adding and removing

bool AWorldSegment::addObject(AGameObject* object, bool immediate)
{
    if (object == nullptr)
        return false;
    // Only static and dynamic objects are taken; any other type is logged, and the object is
    // neither retained nor stored.
    switch (object->m_agot) {
    case kAgotStatic:
        addStaticObject(object, immediate);
        return true;
    case kAgotDynamic:
        addDynamicObject(object, immediate);
        return true;
    default:
        logError("AGOT not defined, object ignored.\n");
        return false;
    }
}

// Used directly for immediate adds and by flushObjectQueues for queued ones. A name already
// registered by another object is taken over by this one.
void AWorldSegment::addToList(AGameObjectList& list, AGameObject* object)
{
    list.append(object);
    m_quadTree.insertObject(object);
    object->m_segment = this;
    registerObjectName(object);
}

void AWorldSegment::addDynamicObject(AGameObject* object, bool immediate)
{
    if (object == nullptr)
        return;
    // This retain is the segment's own hold, given back in flushRemovals. m_segment is set even
    // while the object waits in the queue.
    object->retain();
    object->m_segment = this;
    if (immediate)
        addToList(m_dynamicObjects, object);
    else
        m_dynamicAddQueue.push_back(object);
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

void AWorldSegment::removeObject(AGameObject* object)
{
    if (object == nullptr || m_tearingDown)
        return;
    if (object->m_agot == kAgotStatic)
        removeStaticObject(object);
    else if (object->m_agot == kAgotDynamic)
        removeDynamicObject(object);
}

void AWorldSegment::removeDynamicObject(AGameObject* object)
{
    queueRemoval(object, true);
}

void AWorldSegment::removeStaticObject(AGameObject* object)
{
    queueRemoval(object, false);
}

void AWorldSegment::queueRemoval(AGameObject* object, bool dynamic)
{
    // The removed flag keeps each object to one queue entry, so later calls do nothing. Because
    // the flag is set at once, post-load updates treat the object as done before the flush.
    if (object == nullptr || m_tearingDown || (object->m_flags & kObjectFlagRemoved) != 0)
        return;
    object->m_flags |= kObjectFlagRemoved;
    (dynamic ? m_dynamicRemoveQueue : m_staticRemoveQueue).push_back(object);
}

void AWorldSegment::releaseObject(AGameObject* object)
{
    if (object == nullptr || m_tearingDown)
        return;
    // Carries on only when release reports the last reference gone.
    if (!object->release())
        return;
    // Already out of the lists (removed while someone else held it): this was the
    // last holder.
    if (eraseFirst(m_removedHeldObjects, object)) {
        ++m_objectDeletions;
        delete object;
        return;
    }
    object->m_flags |= kObjectFlagHidden;
    // The extra retain stands in for the segment's hold, so the flush's release of the queued
    // removal is the one that deletes the object.
    object->retain();
    if (object->m_agot == kAgotStatic)
        removeStaticObject(object);
    else if (object->m_agot == kAgotDynamic)
        removeDynamicObject(object);
}

void AWorldSegment::forgetRemovedObject(AGameObject* object)
{
    eraseFirst(m_removedHeldObjects, object);
}

void AWorldSegment::addLogicObject(ALogicObject* object)
{
    if (object != nullptr)
        m_logicAddQueue.push_back(object);
}

void AWorldSegment::removeLogicObject(ALogicObject* object)
{
    // Logic removals are ignored during teardown, but logic adds still queue.
    if (object != nullptr && !m_tearingDown)
        m_logicRemoveQueue.push_back(object);
}

// [SECTION] Names

void AWorldSegment::registerObjectName(AGameObject* object)
{
    if (object == nullptr || !object->hasName())
        return;
    const char* name = object->getName();
    // A later object with the same name replaces the entry, so findObject returns the last one
    // registered.
    const auto found = m_objectsByName.find(std::string_view(name));
    if (found != m_objectsByName.end())
        found->second = object;
    else
        m_objectsByName.emplace(name, object);
}

void AWorldSegment::eraseNameEntry(AGameObject* object)
{
    if (!object->hasName())
        return;
    const auto found = m_objectsByName.find(std::string_view(object->getName()));
    // Only this object's own entry: a live object of the same name keeps being found.
    if (found != m_objectsByName.end() && found->second == object)
        m_objectsByName.erase(found);
}

AGameObject* AWorldSegment::findObject(std::string_view name) const
{
    const auto found = m_objectsByName.find(name);
    return found != m_objectsByName.end() ? found->second : nullptr;
}

void AWorldSegment::findObjectsByNameList(std::string_view names, std::vector<AGameObject*>& out) const
{
    // Names are split on ':'. For "door:gate", "door" is looked up, then "gate", then start is 10
    // and the loop ends. An empty string, "a::b" or a trailing colon each look up an empty name.
    // Unknown names add nothing.
    size_t start = 0;
    while (start <= names.size()) {
        const size_t end = std::min(names.find(':', start), names.size());
        if (AGameObject* object = findObject(names.substr(start, end - start)))
            out.push_back(object);
        start = end + 1;
    }
}

std::string joinObjectNames(const std::vector<AGameObject*>& objects)
{
    std::string joined;
    // Joins the names with ':', the separator findObjectsByNameList splits on.
    for (size_t i = 0; i < objects.size(); ++i) {
        if (i > 0)
            joined += ':';
        joined += objects[i]->getName();
    }
    return joined;
}

// [SECTION] Transfer between segments

void AWorldSegment::transferObject(AGameObject* object, glm::vec2 point)
{
    if (object == nullptr || object->m_segment == this)
        return;
    AWorldSegment* old = object->m_segment;
    // This retain keeps the object alive while it is out of every list. Counting the retains and
    // releases below, the old segment's hold carries over as the new list's hold; an object no
    // list takes loses it.
    object->retain();
    if (old != nullptr) {
        old->eraseNameEntry(object);
        old->forgetInSlots(object);
        old->cancelPostLoadUpdate(object);
        old->cancelRunOncePostLoad(object);
    }
    m_quadTree.removeObject(object);
    if (old != nullptr) {
        if (object->m_agot == kAgotDynamic)
            old->m_dynamicObjects.remove(object);
        else if (object->m_agot == kAgotStatic)
            old->m_staticObjects.remove(object);
    }
    object->release();
    // The name is cleared, so the object is registered under no name in the new segment.
    object->setName(nullptr);
    const bool listed = object->m_agot == kAgotStatic || object->m_agot == kAgotDynamic;
    if (listed) {
        object->retain();
        object->m_segment = this;
        (object->m_agot == kAgotStatic ? m_staticObjects : m_dynamicObjects).append(object);
    } else {
        logError("AGOT not defined, object ignored.\n");
    }
    // The height is sampled from the segment the object now belongs to, or from this one if it has
    // none.
    const AWorldSegment* ground = object->m_segment != nullptr ? object->m_segment : this;
    object->setPosition({point.x, point.y, ground->getGroundHeight(point.x, point.y)});
    // Filed after the move, so that the tree holds the object by its new box.
    if (listed)
        m_quadTree.insertObject(object);
    // Gives back the retain taken at the start; onTransfer runs only for an object that is still
    // alive.
    if (object->release()) {
        ++m_objectDeletions;
        delete object; // nobody held it any more (an AGOT that no list takes)
    }
    else
        object->onTransfer();
}

// [SECTION] Post-load lists and tracked objects

void AWorldSegment::requestPostLoadUpdate(AGameObject* object)
{
    // Refused while the object waits in either list, so each object is updated at most once per
    // entry.
    if (object == nullptr || contains(m_postLoadRequests, object) || contains(m_pendingPostLoad, object))
        return;
    m_postLoadRequests.push_back(object);
}

void AWorldSegment::cancelPostLoadUpdate(AGameObject* object)
{
    if (m_tearingDown)
        return;
    eraseFirst(m_postLoadRequests, object);
    eraseFirst(m_pendingPostLoad, object);
}

void AWorldSegment::requestRunOncePostLoad(AGameObject* object)
{
    // Duplicates are kept here; cancelRunOncePostLoad removes all copies.
    if (object != nullptr)
        m_runOncePostLoad.push_back(object);
}

void AWorldSegment::cancelRunOncePostLoad(AGameObject* object)
{
    if (m_runOncePostLoad.empty() || m_tearingDown)
        return;
    // Every copy: an object that asked twice and is deleted before the run must
    // leave nothing behind.
    std::erase(m_runOncePostLoad, object);
}

// Deletes the object outright after clearing its post-load entries. No list, name or quad-tree
// entry is touched.
void AWorldSegment::discardUnplacedObject(AGameObject* object)
{
    if (object == nullptr)
        return;
    cancelPostLoadUpdate(object);
    cancelRunOncePostLoad(object);
    ++m_objectDeletions;
    delete object;
}

void AWorldSegment::updatePostLoadObjects(float dt)
{
    size_t i = 0;
    // The update may add to or erase from this list, so the object at i is checked again
    // afterwards. It is erased only when done, and i advances only when the object stays.
    while (i < m_pendingPostLoad.size()) {
        AGameObject* object = m_pendingPostLoad[i];
        // A removed object counts as done and leaves without being updated.
        const bool done = (object->m_flags & kObjectFlagRemoved) != 0 || object->postLoadUpdate(dt);
        if (i < m_pendingPostLoad.size() && m_pendingPostLoad[i] == object) {
            if (done)
                m_pendingPostLoad.erase(m_pendingPostLoad.begin() + static_cast<std::ptrdiff_t>(i));
            else
                ++i;
        } else if (done) {
            // The update took the object off the list itself (or moved it).
            eraseFirst(m_pendingPostLoad, object);
        }
    }
}

void AWorldSegment::runPostLoadUpdate()
{
    std::vector<AGameObject*> objects;
    // The swap lets updates queue new requests into the emptied member while this copy is walked.
    objects.swap(m_runOncePostLoad);
    for (AGameObject* object : objects) {
        if ((object->m_flags & kObjectFlagRemoved) == 0)
            object->postLoadUpdate(kRunOnceStep);
    }
    // Requests made by the updates themselves run with the next call.
    objects.clear();
    // Hands the cleared vector back when no new requests came, so its capacity is kept.
    if (m_runOncePostLoad.empty())
        m_runOncePostLoad.swap(objects);
}

void AWorldSegment::addTrackedObject(AGameObject* object)
{
    if (object == nullptr)
        return;
    // Each call retains and appends, with no duplicate check.
    object->retain();
    m_trackedObjects.push_back(object);
}

void AWorldSegment::collectActiveTrackedObjects(std::vector<AGameObject*>& out) const
{
    for (AGameObject* object : m_trackedObjects) {
        if ((object->m_flags & (kObjectFlagRemoved | kObjectFlagHidden)) == 0)
            out.push_back(object);
    }
}

// [SECTION] The queue flush and the frame update

void AWorldSegment::forgetInSlots(const AGameObject* object)
{
    if (m_messageSender == object)
        m_messageSender = nullptr;
    if (m_pusher == object)
        m_pusher = nullptr;
    if (m_entryEntrance == object)
        m_entryEntrance = nullptr;
    if (m_entrySubEntrance == object)
        m_entrySubEntrance = nullptr;
    if (m_entryGate == object)
        m_entryGate = nullptr;
    eraseFirst(m_gates, object);
    eraseFirst(m_spheres, object);
    eraseFirst(m_subEntrances, object);
}

void AWorldSegment::flushRemovals(std::vector<AGameObject*>& queue, AGameObjectList& list, bool staticList)
{
    // An object queued from the wrong list is searched for in the other list as well.
    AGameObjectList& otherList = staticList ? m_dynamicObjects : m_staticObjects;
    // By index: a destructor run below may queue further removals, which this flush
    // then handles too.
    for (size_t i = 0; i < queue.size(); ++i) {
        AGameObject* object = queue[i];
        // An object asked out of the wrong list still leaves; one that no list holds
        // is not the segment's to release.
        if (!list.remove(object) && !otherList.remove(object))
            continue;
        cancelPostLoadUpdate(object);
        cancelRunOncePostLoad(object);
        eraseNameEntry(object);
        // Flagged before the release, so any holder still keeping it sees it as removed and
        // hidden.
        object->m_flags |= kObjectFlagRemoved | kObjectFlagHidden;
        m_quadTree.removeObject(object);
        forgetInSlots(object);
        if (object->release()) {
            ++m_objectDeletions;
            delete object;
        } else {
            m_removedHeldObjects.push_back(object); // deleted when the last holder gives it back
        }
    }
    queue.clear();
}

void AWorldSegment::flushObjectQueues()
{
    // In order: dynamic adds, dynamic removals, static adds, post-load requests, static removals,
    // then logic adds and removals. An object added and removed in the same frame is added first
    // and then removed in this one flush.
    for (size_t i = 0; i < m_dynamicAddQueue.size(); ++i)
        addToList(m_dynamicObjects, m_dynamicAddQueue[i]);
    m_dynamicAddQueue.clear();
    if (!m_dynamicRemoveQueue.empty())
        flushRemovals(m_dynamicRemoveQueue, m_dynamicObjects, false);
    for (size_t i = 0; i < m_staticAddQueue.size(); ++i)
        addToList(m_staticObjects, m_staticAddQueue[i]);
    m_staticAddQueue.clear();
    // Requests move to the pending list only at the flush, so an update never sees its own list
    // grow while it is walked.
    for (AGameObject* object : m_postLoadRequests)
        m_pendingPostLoad.push_back(object);
    m_postLoadRequests.clear();
    if (!m_staticRemoveQueue.empty())
        flushRemovals(m_staticRemoveQueue, m_staticObjects, true);
    for (size_t i = 0; i < m_logicAddQueue.size(); ++i) {
        m_logicObjects.add(m_logicAddQueue[i]);
        m_logicAddQueue[i]->m_segment = this;
    }
    m_logicAddQueue.clear();
    for (size_t i = 0; i < m_logicRemoveQueue.size(); ++i)
        m_logicObjects.remove(m_logicRemoveQueue[i]);
    m_logicRemoveQueue.clear();
}

void AWorldSegment::update(float dt)
{
    flushObjectQueues();
    // The queues are flushed even for a zero or NaN step. Such a step then updates nothing.
    if (!(dt > 0.0f))
        return;
    if (m_avatar != nullptr)
        m_avatar->update(dt);
    m_logicObjects.updateAll(dt);
    m_dynamicObjects.updateAll(dt);
    m_entrances.updateAll(dt);
    updateWind(dt, true);
    updatePostLoadObjects(dt);
    for (size_t i = 0; i < m_waterAreas.size(); ++i)
        m_waterAreas[i]->update(dt);
    for (size_t i = 0; i < m_windEmitters.size(); ++i)
        m_windEmitters[i]->update(dt);
    m_particles.update(dt);
}

// A segment's object list (see game_object_list.h).
#include "objects/game_object_list.h"

#include "objects/game_object.h"

#include <algorithm>

AGameObjectList::~AGameObjectList()
{
    deleteAll();
}

void AGameObjectList::updateAll(float dt)
{
    // By index: an update may append to the list and so move its storage.
    for (size_t i = 0; i < m_objects.size(); ++i) {
        AGameObject* object = m_objects[i];
        if ((object->m_flags & kObjectFlagRemoved) == 0)
            object->update(dt);
    }
}

bool AGameObjectList::remove(AGameObject* object)
{
    const auto found = std::find(m_objects.begin(), m_objects.end(), object);
    if (found == m_objects.end())
        return false;
    m_objects.erase(found);
    return true;
}

void AGameObjectList::removeAndDelete(AGameObject* object)
{
    if (remove(object))
        delete object;
}

void AGameObjectList::deleteAll()
{
    // Taken out first: a destructor that looks at the list sees it empty.
    std::vector<AGameObject*> objects;
    objects.swap(m_objects);
    for (AGameObject* object : objects)
        delete object;
}

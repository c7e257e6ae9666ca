// The logic objects of a world segment (see logic_object_list.h).
#include "segment/logic_object_list.h"

#include "objects/logic_object.h"

#include <algorithm>
#include <utility>

ALogicObjectList::~ALogicObjectList()
{
    deleteAll();
}

void ALogicObjectList::remove(ALogicObject* object)
{
    const auto it = std::find(m_objects.begin(), m_objects.end(), object);
    if (it == m_objects.end())
        return;
    m_objects.erase(it);
    delete object;
}

void ALogicObjectList::updateAll(float dt)
{
    for (size_t i = 0; i < m_objects.size(); ++i)
        m_objects[i]->update(dt);
}

void ALogicObjectList::deleteAll()
{
    // Taken out first: a destructor that asks the list sees it empty.
    std::vector<ALogicObject*> objects = std::move(m_objects);
    m_objects.clear();
    for (ALogicObject* object : objects)
        delete object;
}

void ALogicObjectList::destroy()
{
    deleteAll();
    m_objects.shrink_to_fit();
}

// ALogicObjectList: the logic objects of a world segment, in the order they joined;
// the list owns them and deletes them when they are removed or the list goes.
#pragma once

#include <cstddef>
#include <vector>

class ALogicObject;

class ALogicObjectList {
public:
    ALogicObjectList() = default;
    // Deletes every object still listed.
    ~ALogicObjectList();
    ALogicObjectList(const ALogicObjectList&) = delete;
    ALogicObjectList& operator=(const ALogicObjectList&) = delete;

    void add(ALogicObject* object) { m_objects.push_back(object); }
    // Erases the first occurrence (order kept) and deletes the object; nothing when
    // it is not listed.
    void remove(ALogicObject* object);
    // update(dt) on every object by index, so objects added during the pass are
    // updated in the same pass.
    void updateAll(float dt);
    void deleteAll();
    // deleteAll, then frees the storage.
    void destroy();

    size_t size() const { return m_objects.size(); }
    bool empty() const { return m_objects.empty(); }
    ALogicObject* operator[](size_t index) const { return m_objects[index]; }

private:
    std::vector<ALogicObject*> m_objects;
};

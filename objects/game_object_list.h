// AGameObjectList: one object list of a world segment (static or dynamic), a
// growable array of object pointers in insertion order. The segment owns the
// objects it lists through their reference counts; when the segment is torn down
// the lists delete their objects directly.
#pragma once

#include <cstddef>
#include <vector>

class AGameObject;

class AGameObjectList {
public:
    AGameObjectList() = default;
    // Deletes every object still listed.
    ~AGameObjectList();
    AGameObjectList(const AGameObjectList&) = delete;
    AGameObjectList& operator=(const AGameObjectList&) = delete;

    void append(AGameObject* object) { m_objects.push_back(object); }
    // Room for `count` objects, so that appends up to it do not allocate.
    void reserve(size_t count) { m_objects.reserve(count); }
    // Empties the list without deleting anything (the caller has taken the objects).
    void clear() { m_objects.clear(); }
    // update(dt) on every object not flagged removed, by index from the first, so
    // objects appended during the pass are updated in the same pass, and an object
    // flagged removed by an earlier one in the pass is skipped.
    void updateAll(float dt);
    // Removes the first occurrence, keeping the order of the rest; false when absent.
    bool remove(AGameObject* object);
    // remove, then deletes the object through its virtual destructor when it was listed.
    void removeAndDelete(AGameObject* object);
    // Deletes every object through its virtual destructor and empties the list.
    void deleteAll();

    size_t size() const { return m_objects.size(); }
    bool empty() const { return m_objects.empty(); }
    AGameObject* operator[](size_t index) const { return m_objects[index]; }
    const std::vector<AGameObject*>& objects() const { return m_objects; }

private:
    std::vector<AGameObject*> m_objects;
};

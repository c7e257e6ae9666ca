// The reference-counted base of every shared engine resource and the second base of
// every game object. The count only records how many holders there are; it never
// frees anything: whoever sees release() answer true decides what happens next.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

// Names the place a release at zero happened in: the world side sets it to give the
// current scene's level and zone names; without one both are empty.
using XKRefCountLogContext = void (*)(std::string& levelName, std::string& zoneName);
void setRefCountLogContext(XKRefCountLogContext context);

class XKRefCounted {
public:
    XKRefCounted() = default;
    // Deleting through this base is always allowed.
    virtual ~XKRefCounted() = default;

    // A copy is a new object: nobody holds it yet, and the original's holders keep
    // holding the original.
    XKRefCounted(const XKRefCounted&) {}
    XKRefCounted& operator=(const XKRefCounted&) { return *this; }

    // Adds one holder. Safe to call from several threads at once.
    void retain();

    // Gives up one holder; true when no holder is left afterwards. Never deletes.
    // A release at zero is a caller's mistake: it is logged with the names the log
    // context hook gives (the current scene's level and zone), the count stays at
    // zero, and the answer is true so that a caller that deletes on true still does.
    bool release();

    // Number of holders; never negative.
    int32_t getRetainCount() const { return m_retainCount.load(std::memory_order_relaxed); }

private:
    // Atomic because the main thread and the world loader thread retain and release
    // the same resources without a lock.
    std::atomic<int32_t> m_retainCount{0};
};

// Holds one reference to an object that no cache keeps (an object made with new):
// retains it on taking it, releases it on reset and deletes it when this was the
// last holder.
template <class T>
class XKRefPtr {
public:
    XKRefPtr() = default;
    explicit XKRefPtr(T* object) { reset(object); }
    ~XKRefPtr() { reset(); }
    XKRefPtr(const XKRefPtr&) = delete;
    XKRefPtr& operator=(const XKRefPtr&) = delete;

    void reset(T* object = nullptr)
    {
        if (object != nullptr)
            object->retain();
        T* old = std::exchange(m_object, object);
        if (old != nullptr && old->release())
            delete old;
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

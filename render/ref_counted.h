// The reference-counted base of every shared engine resource and the second base of
// every game object. The count only records how many holders there are; it never
// frees anything: whoever sees release() answer true decides what happens next.
#pragma once

#include <atomic>
#include <cstdint>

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
    // A release at zero is a caller's mistake: it is logged with the current scene's
    // level and zone names, the count stays at zero, and the answer is true so that
    // a caller that deletes on true still does.
    bool release();

    // Number of holders; never negative.
    int32_t getRetainCount() const { return m_retainCount.load(std::memory_order_relaxed); }

private:
    // Atomic because the main thread and the world loader thread retain and release
    // the same resources without a lock.
    std::atomic<int32_t> m_retainCount{0};
};

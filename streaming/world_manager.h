// The world manager: owner of the loaded world zones and segments and of the loader
// thread. For now only what the engine core reads of it: the one process-wide
// instance and the current world segment (null while no scene is active).
#pragma once

#include <atomic>

class AWorldSegment;

class AWorldManager {
public:
    // The first manager constructed becomes the process-wide instance until it is
    // destroyed.
    AWorldManager();
    ~AWorldManager();

    AWorldManager(const AWorldManager&) = delete;
    AWorldManager& operator=(const AWorldManager&) = delete;

    // The process-wide manager, or null before it is created and after it is gone.
    static AWorldManager* instance();

    // The scene being played; null before the first scene is active and after all
    // scenes were unloaded. Not owned here. Readable from any thread.
    AWorldSegment* getCurrentSegment() const { return m_currentSegment.load(std::memory_order_acquire); }
    void setCurrentSegment(AWorldSegment* segment) { m_currentSegment.store(segment, std::memory_order_release); }

private:
    std::atomic<AWorldSegment*> m_currentSegment{nullptr};
};

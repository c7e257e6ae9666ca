// The start-up cache of object pools and pool settings by name: every pool file is
// read at most once per run and kept until exit. So far only the one process-wide
// cache itself; its pools and settings come with the object pools of the world
// segments.
#pragma once

class AObjectPoolCache {
public:
    // Makes the process-wide cache when there is none (later calls do nothing).
    static AObjectPoolCache* create();
    // The process-wide cache, or null before create().
    static AObjectPoolCache* instance();

    AObjectPoolCache() = default;
    AObjectPoolCache(const AObjectPoolCache&) = delete;
    AObjectPoolCache& operator=(const AObjectPoolCache&) = delete;
};

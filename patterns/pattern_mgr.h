// The pattern manager: the four pattern sets ("simple", "large", "stone",
// "destroy") with their layouts and the pattern pool, made once at start-up and
// kept until exit. So far only the one process-wide manager and its loading call;
// the sets, the pool and the layout choice come with the puzzle patterns.
#pragma once

#include "core/service.h"

class APatternMgr : public XKService<APatternMgr> {
public:
    APatternMgr() = default;
    APatternMgr(const APatternMgr&) = delete;
    APatternMgr& operator=(const APatternMgr&) = delete;

    // Loads the four pattern folders and the pattern base; called once by the
    // engine's scene start-up. Nothing is loaded yet: there are no pattern sets.
    void loadAll() {}
};

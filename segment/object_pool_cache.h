// The start-up cache of object pools and pool settings by name: every pool file is
// read at most once per run and kept until exit. So far only the one process-wide
// cache itself; its pools and settings come with the object pools of the world
// segments.
#pragma once

#include "core/service.h"

class AObjectPoolCache : public XKService<AObjectPoolCache> {
public:
    AObjectPoolCache() = default;
    AObjectPoolCache(const AObjectPoolCache&) = delete;
    AObjectPoolCache& operator=(const AObjectPoolCache&) = delete;
};

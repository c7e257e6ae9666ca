// Image draws fill the resource manager's sprite batch: a test that draws makes the
// process's resource manager for its own length, with the batch ready for quads.
#pragma once

#include "core/service.h"
#include "render/resource_mgr.h"
#include "render/sprite_batch.h"

#include <cstdint>

struct DrawBatch {
    explicit DrawBatch(int32_t capacity)
        : batch(resources->getSpriteBatch())
    {
        batch.init(capacity);
        batch.clear();
    }

    XKServiceScope<XKResourceMgr> resources;
    XKSpriteBatch& batch;
};

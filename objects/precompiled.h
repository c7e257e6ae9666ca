// The game layer's most included headers (the game object, the room and what it
// holds, the resource manager and the sprite batch, and the standard-library and
// GLM headers of core/precompiled.h), compiled once for the game library, its fuzz
// targets and the benchmarks when the build uses precompiled headers
// (VELDRUNE_PCH). Every source still includes what it uses: this file only saves
// parsing these again in each of some two hundred sources.
#pragma once

#include "core/precompiled.h"

#include "core/color.h"
#include "core/color_grid.h"
#include "core/geometry_2d.h"
#include "core/key_value_map.h"
#include "core/log.h"
#include "core/random.h"
#include "core/ref_counted.h"
#include "core/service.h"
#include "gameflow/tutorial.h"
#include "objects/avatar.h"
#include "objects/game_object.h"
#include "objects/game_object_desc.h"
#include "objects/game_object_list.h"
#include "objects/moving_object.h"
#include "objects/object_classes.h"
#include "objects/object_helpers.h"
#include "objects/shadowed_animation.h"
#include "render/animation_metadata.h"
#include "render/camera.h"
#include "render/image_animation.h"
#include "render/particle_pool.h"
#include "render/resource_mgr.h"
#include "render/sprite_batch.h"
#include "segment/ground_grid.h"
#include "segment/quad_tree.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"

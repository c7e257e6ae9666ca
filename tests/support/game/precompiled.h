// The headers that most tests of the game and of the engine above it include: the
// test framework's and the game layer's (objects/precompiled.h), with those of the
// save slots, the object descriptors and the world select. Compiled once for all
// such test programs when the build uses precompiled headers (VELDRUNE_PCH). Tests
// still include what they use.
#pragma once

#include "support/precompiled.h"

#include "objects/precompiled.h"

#include "core/deflate_writer.h"
#include "core/inflate_reader.h"
#include "gameflow/achievements.h"
#include "gameflow/world_select.h"
#include "objects/object_desc_manager.h"
#include "objects/object_factory.h"
#include "objects/state_machine.h"
#include "platform/input_state.h"
#include "render/shader_binder.h"
#include "render/vertex_buffer.h"
#include "streaming/game_settings.h"
#include "streaming/save_slot.h"
#include "streaming/save_slot_manager.h"

// The class-id factory (see object_factory.h). The includes name the header of every
// row of the class table; the generated switch does not compile when one is missing.
#include "objects/object_factory.h"

#include "objects/game_object.h"
#include "objects/object_classes.h"

#include "creatures/avatar_boss.h"
#include "creatures/bee_swarm.h"
#include "creatures/bird.h"
#include "creatures/cat.h"
#include "creatures/deer.h"
#include "creatures/fish.h"
#include "creatures/rabbit.h"
#include "creatures/rabbit_boss.h"
#include "creatures/rhetor.h"
#include "creatures/sheep.h"
#include "creatures/snake.h"
#include "creatures/snake_spit.h"
#include "creatures/turtle.h"
#include "creatures/wolf.h"
#include "creatures/wolf_boss.h"
#include "creatures/wolf_moon.h"
#include "objects/cell_blocker.h"
#include "objects/object_blocker.h"
#include "objects/object_move_z.h"
#include "objects/object_toggle.h"
#include "objects/one_way_slope.h"
#include "objects/particle_line.h"
#include "objects/slope_blocker.h"
#include "objects/slope_bottom.h"
#include "objects/trigger_point.h"
#include "patterns/complex_pattern.h"
#include "patterns/cp_object.h"
#include "patterns/pattern_birds.h"
#include "patterns/pattern_birds_node.h"
#include "patterns/pattern_destroy.h"
#include "patterns/pattern_stones.h"
#include "patterns/pattern_water.h"
#include "scenery/automaton.h"
#include "scenery/bush.h"
#include "scenery/bush_jump.h"
#include "scenery/bush_sparse.h"
#include "scenery/bush_teleport.h"
#include "scenery/change_object.h"
#include "scenery/coll_cluster.h"
#include "scenery/collectable.h"
#include "scenery/gate.h"
#include "scenery/grass.h"
#include "scenery/ground_object.h"
#include "scenery/ormbunke.h"
#include "scenery/ormbunke_jump.h"
#include "scenery/ormbunke_pattern.h"
#include "scenery/patch.h"
#include "scenery/pyramid3d.h"
#include "scenery/rock.h"
#include "scenery/rock_jump.h"
#include "scenery/rock_square.h"
#include "scenery/sphere3d.h"
#include "scenery/sphere_bucky3d.h"
#include "scenery/stone.h"
#include "scenery/stone_pattern.h"
#include "scenery/sub_entrance.h"
#include "scenery/tree.h"
#include "scenery/tree2.h"
#include "scenery/tree2_danger.h"
#include "scenery/water_lily.h"
#include "scenery/water_lily_flower.h"

#include <type_traits>

// Every row's class must derive from AGameObject. Checking at compile time gives a named message
// instead of a failed pointer conversion inside the generated switch.
#define VELDRUNE_CHECK_CLASS_BASE(className, classId, typeId, recordSize, header) \
    static_assert(std::is_base_of_v<AGameObject, className>, #className " is not a game object");
VELDRUNE_OBJECT_CLASSES(VELDRUNE_CHECK_CLASS_BASE)
#undef VELDRUNE_CHECK_CLASS_BASE

AGameObject* constructGameObject(int32_t classId)
{
    AGameObject* object = nullptr;
    // Each row becomes one case label, so two rows with the same class id would also fail to
    // compile as duplicate labels.
    switch (classId) {
#define VELDRUNE_CONSTRUCT_CLASS(className, classId, typeId, recordSize, header) \
    case classId:                                                                 \
        object = new className();                                                 \
        break;
        // For example, row AObjectBlocker expands to "case 2013: object = new AObjectBlocker();
        // break;". Every class therefore needs a default constructor and its header included
        // above.
        VELDRUNE_OBJECT_CLASSES(VELDRUNE_CONSTRUCT_CLASS)
#undef VELDRUNE_CONSTRUCT_CLASS
    default:
        // An unknown id returns before the store below, so object is never null there.
        return nullptr;
    }
    // The constructor is not given the id, so it is written afterwards; class id 1002 yields an
    // ADeer with m_classId 1002.
    object->m_classId = classId;
    return object;
}

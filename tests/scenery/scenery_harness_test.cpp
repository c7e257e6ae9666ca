// Every scenery class of the static family passes the shared object harness with its
// own record: made from a data-set descriptor with its look loaded, updated without
// allocating, written, read back into a blank object and written again to the same
// bytes.
#include "objects/support/object_harness.h"

#include "core/service.h"
#include "objects/object_classes.h"
#include "objects/object_desc_manager.h"
#include "render/resource_mgr.h"
#include "scenery/bush.h"
#include "scenery/bush_jump.h"
#include "scenery/bush_sparse.h"
#include "scenery/bush_teleport.h"
#include "scenery/grass.h"
#include "scenery/ground_object.h"
#include "scenery/ormbunke.h"
#include "scenery/ormbunke_jump.h"
#include "scenery/ormbunke_pattern.h"
#include "scenery/patch.h"
#include "scenery/rock.h"
#include "scenery/rock_jump.h"
#include "scenery/rock_square.h"
#include "scenery/stone.h"
#include "scenery/stone_pattern.h"
#include "scenery/tree.h"
#include "scenery/tree2.h"
#include "scenery/tree2_danger.h"
#include "support/image_folder_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// One row of the table: the descriptor name to look up, the class id that both the descriptor and
// the made object must carry, the record codec for that class, and a factory for the blank object
// the harness reads a record back into.
struct ClassCase {
    const char* desc;
    int32_t classId;
    objectharness::RecordCodec codec;
    std::function<AGameObject*()> blank;
};

template <typename T>
ClassCase caseFor(const char* desc)
{
    // The id comes from the class itself, so a descriptor mapped to another class fails the check
    // of desc->m_classId; the capture-free lambda builds a fresh T with new on every call and
    // hands it back as its base.
    return {desc, T::kClassId, objectharness::recordFor<T>(), [] { return static_cast<AGameObject*>(new T()); }};
}

} // namespace

TEST(SceneryHarness, everyClassRoundTripsItsRecordWithItsLook)
{
    // The resources get the engine's layers before the registry is scoped; as locals, the scopes
    // end in reverse order, so the registry goes before the resources it may refer to.
    XKServiceScope<XKResourceMgr> resources;
    fixtures::defineEngineLayers(*resources);
    XKServiceScope<AObjectDescManager> registry;

    const ClassCase cases[] = {
        caseFor<ATree>("treecone"),
        caseFor<ATree2>("treeround1"),
        caseFor<ATree2Danger>("treeconedanger1"),
        caseFor<ABush>("bushround_green"),
        caseFor<ABushJump>("bushjump1"),
        caseFor<ABushSparse>("bushsparse1"),
        caseFor<ABushTeleport>("bushteleport1"),
        caseFor<AOrmbunke>("ormbunke1"),
        caseFor<AOrmbunkePattern>("ormbunke_pattern"),
        caseFor<AOrmbunkeJump>("ormbunke_jump"),
        caseFor<AGroundObject>("groundobject1"),
        caseFor<AGrass>("grass1"),
        caseFor<ARock>("rocklarge"),
        caseFor<ARockJump>("rockjump1"),
        caseFor<ARockSquare>("rocksquare1"),
        caseFor<AStone>("stone1"),
        caseFor<AStonePattern>("stone_pattern"),
        caseFor<APatch>("patch_grass"),
    };
    // SCOPED_TRACE tags every failure inside the loop with the descriptor name; an ASSERT failing
    // inside ends the whole test, so classes after a missing descriptor are not run.
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(c.desc);
        const AGameObjectDesc* desc = registry->getObjectDesc(c.desc);
        ASSERT_NE(desc, nullptr);
        EXPECT_EQ(desc->m_classId, c.classId);
        objectharness::runObjectHarness(
            [&](AWorldSegment& segment, glm::vec2 position, const std::string& name) {
                // The factory the harness calls: it makes the object through the registry from the
                // descriptor, then checks the class id and, for every class but the patch, that a
                // static group (the look) was loaded.
                AGameObject* object = registry->createGameObject(desc, position, &segment, name);
                if (object != nullptr) {
                    EXPECT_EQ(object->m_classId, c.classId);
                    if (c.classId != APatch::kClassId) {
                        const auto* look = dynamic_cast<const AStaticObject*>(object);
                        EXPECT_TRUE(look != nullptr && look->m_staticGroup != nullptr) << "no look loaded";
                    }
                }
                // A null from the registry is handed back unchanged, so the harness itself reports
                // the failed creation.
                return object;
            },
            c.blank, c.codec);
    }
}

// Every class of the special scenery passes the shared object harness with its own
// record: made from its data-set descriptor, updated without allocating, written,
// read back into a blank object and written again to the same bytes.
#include "objects/support/object_harness.h"

#include "core/service.h"
#include "render/resource_mgr.h"
#include "scenery/automaton.h"
#include "scenery/change_object.h"
#include "scenery/coll_cluster.h"
#include "scenery/collectable.h"
#include "scenery/gate.h"
#include "scenery/pyramid3d.h"
#include "scenery/sphere3d.h"
#include "scenery/sphere_bucky3d.h"
#include "scenery/sub_entrance.h"
#include "scenery/water_lily.h"
#include "scenery/water_lily_flower.h"
#include "support/image_folder_fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ClassCase {
    const char* desc;
    int32_t classId;
    objectharness::RecordCodec codec;
    int32_t warmUpSteps = 3;
    int32_t countedSteps = 60;
};

template <typename T>
ClassCase caseFor(const char* desc, int32_t warmUpSteps = 3, int32_t countedSteps = 60)
{
    return {desc, T::kClassId, objectharness::recordFor<T>(), warmUpSteps, countedSteps};
}

// The gate's rocks visit new quad-tree nodes while the ring grows and turns once.
constexpr int32_t kGateWarmUp = 420;
// A generation of the automaton grows new objects (which allocates by nature); the
// frames between two generations must not: the count starts after the first one
// (0.7 s) and ends before the second.
constexpr int32_t kAutomatonWarmUp = 45;
constexpr int32_t kAutomatonCounted = 30;

} // namespace

TEST(SpecialSceneryHarness, everyClassRoundTripsItsRecord)
{
    XKServiceScope<XKResourceMgr> resources;
    fixtures::defineEngineLayers(*resources);
    XKServiceScope<AObjectDescManager> registry;

    const ClassCase cases[] = {
        caseFor<AGate>("gate", kGateWarmUp),
        caseFor<ASubEntrance>("subentrance1"),
        caseFor<APyramid3d>("pyramid1"),
        caseFor<ASphere3d>("sphere1"),
        caseFor<ASphereBucky3d>("spherebucky1"),
        caseFor<ACollectable>("collectable"),
        caseFor<ACollCluster>("collcluster1"),
        caseFor<AAutomaton>("automaton1", kAutomatonWarmUp, kAutomatonCounted),
        caseFor<AWaterLily>("waterlily"),
        caseFor<AWaterLilyFlower>("waterlily_flower"),
        caseFor<AChangeObject>("changeobject1"),
    };
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(c.desc);
        const AGameObjectDesc* desc = registry->getObjectDesc(c.desc);
        ASSERT_NE(desc, nullptr);
        EXPECT_EQ(desc->m_classId, c.classId);
        objectharness::HarnessOptions options;
        options.warmUpSteps = c.warmUpSteps;
        options.countedSteps = c.countedSteps;
        objectharness::runObjectHarnessForDescriptor(c.desc, c.codec, options);
    }
}

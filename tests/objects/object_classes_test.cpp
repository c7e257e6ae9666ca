// Every class of the class table passes the shared object harness, made by name
// from a descriptor of the data set through the registry and the class factory:
// placement, updates without allocation, and a scene-cache record that reads back
// into an object writing the same bytes.
#include "objects/support/object_harness.h"

#include "core/random.h"
#include "core/service.h"
#include "objects/object_classes.h"
#include "objects/object_desc_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace {

// Classes whose first frames allocate by nature, and how long the count waits: the
// gate's ring rocks visit new quad-tree nodes while the ring grows and turns once; an
// automaton generation grows new objects, so its count runs between two generations;
// a rabbit without cells to wander over circles its first target, where four quad-tree
// nodes meet, and enters each of them first at a moment of its own; a snake enters
// new nodes as it first slithers about; a spit splits into new objects after its
// first half second, so its count ends before.
struct HarnessTiming {
    const char* className;
    int32_t warmUpSteps;
    int32_t countedSteps;
};
constexpr HarnessTiming kHarnessTimings[] = {
    {"AGate", 420, 60},
    {"AAutomaton", 45, 30},
    {"ARabbit", 3000, 60},
    {"ASnake", 600, 60},
    {"ASnakeSpit", 3, 24},
};

constexpr uint32_t kHarnessSeed = 20261215;

objectharness::HarnessOptions harnessOptionsFor(const std::string& className)
{
    objectharness::HarnessOptions options;
    for (const HarnessTiming& timing : kHarnessTimings) {
        if (className == timing.className) {
            options.warmUpSteps = timing.warmUpSteps;
            options.countedSteps = timing.countedSteps;
        }
    }
    return options;
}

// Classes with a second body that trails far behind the first (the turtle's shell):
// it enters quad-tree nodes of its own size that the object never visits, so every
// node of the room is given a list for both sizes before the object is made.
constexpr const char* kTrailingBodyClasses[] = {"ATurtle"};

bool hasTrailingBody(const std::string& className)
{
    for (const char* name : kTrailingBodyClasses) {
        if (className == name)
            return true;
    }
    return false;
}

void growQuadTreeLists(AWorldSegment& segment, float radius)
{
    AGameObject body;
    AGameObject trailing;
    body.m_body.radius = radius;
    body.m_aabbRadius = radius;
    trailing.m_body.radius = 1.0f;
    trailing.m_aabbRadius = 1.0f;
    AGameObject* probes[] = {&body, &trailing};
    for (AGameObject* probe : probes)
        segment.m_quadTree.insertObject(probe);
    const glm::vec4 rect = segment.m_rect;
    for (float y = rect.y; y <= rect.w; y += 8.0f) {
        for (float x = rect.x; x <= rect.z; x += 8.0f) {
            for (AGameObject* probe : probes) {
                probe->setPosition({x, y, 0.0f});
                segment.m_quadTree.updateObject(probe);
            }
        }
    }
    for (AGameObject* probe : probes)
        segment.m_quadTree.removeObject(probe);
}

} // namespace

TEST(ObjectClasses, everyClassPassesTheObjectHarness)
{
    XKServiceScope<AObjectDescManager> registry;
    // The first generated descriptor (by name) of each class.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kObjectDescFolder)) {
        if (entry.path().extension() == kObjectDescExtension)
            names.insert(entry.path().stem().string());
    }
    std::map<int32_t, std::string> descOfClass;
    for (const std::string& name : names) {
        const AGameObjectDesc* desc = registry->getObjectDesc(name);
        ASSERT_NE(desc, nullptr) << name;
        descOfClass.emplace(desc->m_classId, name);
    }
    for (const AObjectClassEntry& entry : kObjectClasses) {
        SCOPED_TRACE(entry.name);
        // Each class starts from the same draws, whatever the classes before it drew.
        seedRandom(kHarnessSeed);
        const auto found = descOfClass.find(entry.classId);
        ASSERT_NE(found, descOfClass.end()) << "no descriptor makes " << entry.name;
        if (!hasTrailingBody(entry.name)) {
            objectharness::runObjectHarnessForDescriptor(
                found->second, objectharness::headRecord(), harnessOptionsFor(entry.name));
            continue;
        }
        const AGameObjectDesc* desc = registry->getObjectDesc(found->second);
        objectharness::runObjectHarness(
            [desc](AWorldSegment& segment, glm::vec2 position, const std::string& name) {
                AGameObject* object = AObjectDescManager::instance()->createGameObject(desc, position, &segment, name);
                if (object != nullptr)
                    growQuadTreeLists(segment, object->m_aabbRadius);
                return object;
            },
            [classId = entry.classId] { return constructGameObject(classId); }, objectharness::headRecord(),
            harnessOptionsFor(entry.name));
    }
}

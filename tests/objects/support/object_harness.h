// The shared object harness: every object class passes it. Given a way to make an
// object (a factory function, or a descriptor name through the registry), it
// creates the object in a test segment, checks the placement invariants, runs
// update steps counting the heap allocations they make (none are allowed once the
// object has warmed up), then writes its scene-cache record (the 52-byte head, plus
// the class's own part when the class has serialize/deserialize), reads it back
// into a fresh object of the class and checks that the restored object writes the
// very same bytes.
//
// Counting replaces the global allocation functions, so include this header in
// exactly one source file of a program (every test program is one file).
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"
#include "objects/object_desc_manager.h"
#include "objects/object_factory.h"
#include "segment/support/segment_ground.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"
#include "support/allocation_counter.h"

#include <glm/vec2.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <span>
#include <string>
#include <vector>

// [SECTION] Allocation counting

namespace objectharness {
using allocations::countAllocations;
} // namespace objectharness

namespace objectharness {

// [SECTION] The test segment

constexpr int32_t kHarnessSegmentId = 4711;
constexpr float kHarnessHalfSize = 2048.0f;      // world units: the scene is 4096 x 4096 about the origin
constexpr float kHarnessGroundSpacing = 256.0f;  // world units per ground sample
constexpr int32_t kHarnessGroundSamples = 16;    // per side
constexpr float kHarnessGroundHeight = 25.0f;    // a flat ground above 0, so placement shows

// A segment with a rectangle, its quad tree and a flat ground.
struct HarnessSegment {
    AWorldSegment segment{kHarnessSegmentId};

    HarnessSegment()
    {
        segment.setRect({-kHarnessHalfSize, -kHarnessHalfSize, kHarnessHalfSize, kHarnessHalfSize});
        // Cells of 512 units, each with samples kHarnessGroundSpacing apart.
        constexpr int32_t kCells = static_cast<int32_t>(2.0f * kHarnessHalfSize / 512.0f);
        segmenttest::fillFlatGround(segment, kCells, kCells, 512.0f, static_cast<int32_t>(512.0f / kHarnessGroundSpacing),
            kHarnessGroundHeight);
    }
};

// [SECTION] Records

// How a class's records are written and read: the head alone unless the class has
// its own serialize/deserialize (recordFor picks them up).
struct RecordCodec {
    std::function<bool(const AGameObject&, std::span<uint8_t>, ASceneStringTable&)> write;
    std::function<bool(AGameObject&, std::span<const uint8_t>, const ASceneStringTable&)> read;
};

inline bool writeHead(const AGameObject& object, std::span<uint8_t> record, ASceneStringTable& strings)
{
    return object.serializeBody(record) && object.serializeBase(record, strings);
}

inline bool readHead(AGameObject& object, std::span<const uint8_t> record, const ASceneStringTable& strings)
{
    return object.deserializeBody(record) && object.deserializeBase(record, strings);
}

inline RecordCodec headRecord()
{
    return {writeHead, readHead};
}

// A class with `bool serialize(std::span<uint8_t>, ASceneStringTable&) const` and
// `bool deserialize(std::span<const uint8_t>, const ASceneStringTable&)` writes its
// whole record itself (head included); any other class writes the head alone.
template <typename T>
concept SerializesItself = requires(T& object, const T& constObject, std::span<uint8_t> out,
    std::span<const uint8_t> in, ASceneStringTable& strings, const ASceneStringTable& constStrings) {
    { constObject.serialize(out, strings) } -> std::same_as<bool>;
    { object.deserialize(in, constStrings) } -> std::same_as<bool>;
};

template <typename T>
RecordCodec recordFor()
{
    if constexpr (SerializesItself<T>) {
        return {[](const AGameObject& object, std::span<uint8_t> record, ASceneStringTable& strings) {
                    return static_cast<const T&>(object).serialize(record, strings);
                },
            [](AGameObject& object, std::span<const uint8_t> record, const ASceneStringTable& strings) {
                return static_cast<T&>(object).deserialize(record, strings);
            }};
    } else {
        return headRecord();
    }
}

// The record size of a class: its class-table row, or the head alone for a class
// that the table does not list or that is never saved.
inline uint32_t recordSizeOf(int32_t classId)
{
    const AObjectClassEntry* entry = findObjectClass(classId);
    if (entry == nullptr || entry->recordSize == kNoSaveRecord)
        return kObjectRecordHeadSize;
    return entry->recordSize;
}

// [SECTION] The harness

struct HarnessOptions {
    glm::vec2 position{320.0f, -448.0f}; // where the object is made
    std::string instanceName = "harness_object";
    int32_t warmUpSteps = 3;   // updates before counting: a first update may set itself up
    int32_t countedSteps = 60; // updates that must not allocate
    float dt = 1.0f / 60.0f;   // seconds per update
    uint32_t recordSize = 0;   // bytes of the record; 0: the class table's size
};

using ObjectFactory = std::function<AGameObject*(AWorldSegment& segment, glm::vec2 position, const std::string& name)>;
using BlankFactory = std::function<AGameObject*()>;

inline void expectPlacementInvariants(const AGameObject& object, const char* when)
{
    const glm::vec3& p = object.m_position;
    EXPECT_FLOAT_EQ(object.m_box.minX, p.x - object.m_aabbRadius) << when;
    EXPECT_FLOAT_EQ(object.m_box.minY, p.y - object.m_aabbRadius) << when;
    EXPECT_FLOAT_EQ(object.m_box.maxX, p.x + object.m_aabbRadius) << when;
    EXPECT_FLOAT_EQ(object.m_box.maxY, p.y + object.m_aabbRadius) << when;
    EXPECT_EQ(object.m_body.x, p.x) << when;
    EXPECT_EQ(object.m_body.y, p.y) << when;
    EXPECT_EQ(object.m_body.z, p.z) << when;
}

// Runs every check on one object made by `make`; `makeBlank` makes the empty object
// of the same class that the scene-cache reader fills. Failures are test failures.
inline void runObjectHarness(const ObjectFactory& make, const BlankFactory& makeBlank, const RecordCodec& codec,
    const HarnessOptions& options = {})
{
    HarnessSegment scene;
    AWorldSegment& segment = scene.segment;

    // Create.
    AGameObject* object = make(segment, options.position, options.instanceName);
    ASSERT_NE(object, nullptr) << "the factory made no object";
    EXPECT_EQ(object->m_segment, &segment);
    EXPECT_EQ(object->getRetainCount(), 0) << "a new object is held by nobody yet";
    expectPlacementInvariants(*object, "after setup");
    if (object->m_agot == kAgotStatic || object->m_agot == kAgotDynamic)
        EXPECT_TRUE(segment.addObject(object));
    else
        segment.addDynamicObject(object, true);
    EXPECT_EQ(object->getRetainCount(), 1);

    // Update; after the warm-up no step allocates. The segment steps only its
    // dynamic objects (a static one runs while it sits on the post-load list), so
    // a static object is also stepped directly, as the post-load pass would.
    const bool stepDirectly = object->m_agot == kAgotStatic;
    auto step = [&] {
        segment.update(options.dt);
        if (stepDirectly && (object->m_flags & kObjectFlagRemoved) == 0)
            object->update(options.dt);
    };
    for (int32_t i = 0; i < options.warmUpSteps; ++i)
        step();
    const uint64_t allocations = countAllocations([&] {
        for (int32_t i = 0; i < options.countedSteps; ++i)
            step();
    });
    EXPECT_EQ(allocations, 0u) << "allocations in " << options.countedSteps << " update steps";
    if ((object->m_flags & kObjectFlagRemoved) != 0)
        return; // the object took itself out of the scene: nothing left to save
    expectPlacementInvariants(*object, "after the updates");

    // Save, load, save again: the restored object writes the same bytes.
    const uint32_t size = options.recordSize != 0 ? options.recordSize : recordSizeOf(object->m_classId);
    ASceneStringTable strings;
    std::vector<uint8_t> record(size, 0xCD);
    ASSERT_TRUE(codec.write(*object, record, strings)) << "writing the record";

    AGameObject* restored = makeBlank();
    ASSERT_NE(restored, nullptr) << "the blank factory made no object";
    EXPECT_TRUE(codec.read(*restored, record, strings)) << "reading the record";
    EXPECT_EQ(std::memcmp(&restored->m_body, &object->m_body, sizeof(ACollisionBody)), 0) << "collision body";
    EXPECT_EQ(restored->m_flags, object->m_flags);
    EXPECT_EQ(restored->m_aabbRadius, object->m_aabbRadius);
    EXPECT_EQ(restored->m_typeId, object->m_typeId);
    EXPECT_EQ(restored->m_agot, object->m_agot);
    EXPECT_EQ(restored->hasName(), object->hasName());
    if (restored->hasName() && object->hasName()) {
        EXPECT_STREQ(restored->getName(), object->getName());
    }
    expectPlacementInvariants(*restored, "after loading");

    std::vector<uint8_t> again(size, 0xCD);
    EXPECT_TRUE(codec.write(*restored, again, strings)) << "writing the restored object";
    EXPECT_EQ(again, record) << "the restored object writes other bytes";
    delete restored;
}

// The harness for a class made by a factory function; the blank object for the
// load half is the class's default construction.
template <typename T>
void runObjectHarnessFor(const ObjectFactory& make, const HarnessOptions& options = {})
{
    runObjectHarness(make, [] { return static_cast<AGameObject*>(new T()); }, recordFor<T>(), options);
}

// The harness for a descriptor, through the registry (which the test creates) and
// the class factory; records of the head alone unless `codec` says otherwise.
inline void runObjectHarnessForDescriptor(const std::string& descName, const RecordCodec& codec = headRecord(),
    const HarnessOptions& options = {})
{
    AObjectDescManager* registry = AObjectDescManager::instance();
    ASSERT_NE(registry, nullptr) << "create the descriptor registry first";
    const AGameObjectDesc* desc = registry->getObjectDesc(descName);
    ASSERT_NE(desc, nullptr) << descName;
    const int32_t classId = desc->m_classId;
    runObjectHarness(
        [&](AWorldSegment& segment, glm::vec2 position, const std::string& name) {
            AGameObject* object = registry->createGameObject(desc, position, &segment, name);
            if (object != nullptr) {
                EXPECT_EQ(object->m_classId, classId) << descName;
            }
            return object;
        },
        [classId] { return constructGameObject(classId); }, codec, options);
}

} // namespace objectharness

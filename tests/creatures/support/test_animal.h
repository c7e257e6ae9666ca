// A small species on the animal base for the base's tests, kept out of the game's
// class table: it walks toward a seek point ("walk"), stands ("rest"), has the
// shared states, records the messages and effects it sees and writes a record of
// its own (the animal head and two fields). Also the scenes the tests run it in.
#pragma once

#include "creatures/animal.h"
#include "creatures/animal_proxy.h"
#include "creatures/animal_record.h"
#include "objects/game_object_desc.h"
#include "objects/state_machine.h"
#include "objects/steering.h"
#include "segment/support/segment_ground.h"
#include "segment/world_segment.h"
#include "streaming/scene_string_table.h"

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace animaltest {

constexpr int32_t kTestAnimalClassId = 9101; // not in the class table
constexpr uint32_t kTestAnimalRecordSize = 80; // bytes: the head, then cruise speed and a label
constexpr size_t kRecordCruiseSpeed = 72;      // f32
constexpr size_t kRecordLabel = 76;            // u32 string index
constexpr float kTestCruiseSpeed = 300.0f;     // world units per second

class ATestAnimal : public AAnimal {
public:
    ATestAnimal()
    {
        m_stateMachine = &m_states;
        m_cursor = &m_walkCursor;
        m_steering = &m_seek;
        m_states.addState("walk", AStateCallback::bind(this, &ATestAnimal::stateWalk));
        m_states.addState("rest", AStateCallback::bind(this, &ATestAnimal::stateRest));
        addSharedStates(m_states);
        m_states.setCurrentState("rest");
        m_effects.reserve(64);
        m_messages.reserve(64);
    }

    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override
    {
        AAnimal::setup(desc, position, segment);
        choosePalette(desc);
        m_typeId = m_setupTypeId;
        m_maxSpeed = kTestCruiseSpeed;
        m_steeringWeight = 1.0f;
        m_dangerLow = 0.2f;
        m_dangerHigh = 0.9f;
        m_turnRate = 3.0f;
        m_speedDamping = 0.5f;
        m_farPoint = position + glm::vec2(600.0f, 300.0f);
        m_seek.m_target = m_farPoint;
        m_states.setCurrentState("walk");
    }

    void onMessage(int32_t code) override
    {
        m_messages.push_back(code);
        AAnimal::onMessage(code);
    }

    void spawnEffect(int32_t code) override
    {
        m_effects.push_back(code);
        AAnimal::spawnEffect(code);
    }

    void stateWalk(float dt)
    {
        // Walks between the spawn point and a far point, turning at each.
        const glm::vec2 toTarget = m_seek.m_target - glm::vec2(m_position.x, m_position.y);
        if (glm::dot(toTarget, toTarget) < 2500.0f)
            m_seek.m_target = m_seek.m_target == m_spawnPoint ? m_farPoint : m_spawnPoint;
        steer(dt);
    }

    void stateRest(float dt) { m_stateTime += dt; }

    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const
    {
        if (!serializeHead(record, kTestAnimalRecordSize, strings))
            return false;
        AAnimalRecordWriter out(record, strings, "ATestAnimal");
        out.write<float>(kRecordCruiseSpeed, m_maxSpeed);
        out.writeName(kRecordLabel, m_label, ARecordIndexWidth::k32);
        return true;
    }

    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings)
    {
        if (!deserializeHead(record, kTestAnimalRecordSize, strings))
            return false;
        const AAnimalRecordReader in(record, strings, "ATestAnimal");
        m_maxSpeed = in.read<float>(kRecordCruiseSpeed, 0.0f, 2000.0f, kTestCruiseSpeed, "cruise speed");
        m_label = in.readName(kRecordLabel, ARecordIndexWidth::k32, false, "label");
        m_states.setCurrentState("rest");
        return true;
    }

    int32_t effectCount(int32_t code) const
    {
        int32_t n = 0;
        for (int32_t c : m_effects)
            n += c == code ? 1 : 0;
        return n;
    }

    AStateMachine m_states;
    XKAnimationCursor m_walkCursor;
    ASteeringSeek m_seek;
    glm::vec2 m_farPoint{0.0f};
    std::string m_label;
    uint16_t m_setupTypeId = kTypeIdSheep;
    std::vector<int32_t> m_effects;  // spawnEffect codes in order
    std::vector<int32_t> m_messages; // onMessage codes in order, re-entries included
};

// A descriptor for the test animal: a movable body of radius 30 and a colour table
// (taken only while a resource manager runs).
inline AGameObjectDesc testAnimalDesc(const std::string& colors = "data/colors/grass.clr")
{
    AGameObjectDesc desc;
    desc.m_name = "test_animal";
    desc.m_className = "ATestAnimal";
    desc.m_classId = kTestAnimalClassId;
    desc.m_agot = kAgotDynamic;
    desc.m_colors = colors;
    desc.m_collision.radius = 30.0f;
    desc.m_collision.height = 80.0f;
    desc.m_collision.mass = 50.0f;
    desc.m_collision.spring = 9000.0f;
    desc.m_collision.friction = 1.0f;
    desc.m_collision.kind = kMovable;
    desc.m_aabbRadius = 50.0f;
    return desc;
}

// A test animal set up in the segment at the point and added to its dynamic list.
inline ATestAnimal* addTestAnimal(AWorldSegment& segment, glm::vec2 at, uint16_t typeId = kTypeIdSheep,
    const std::string& colors = "data/colors/grass.clr")
{
    auto* animal = new ATestAnimal();
    animal->m_setupTypeId = typeId;
    animal->setup(testAnimalDesc(colors), at, &segment);
    segment.addDynamicObject(animal, true);
    return animal;
}

// A segment over (-half, -half)..(half, half) whose ground samples come from the
// height function (cells of 512 units, `resolution` samples per cell side).
struct GroundScene {
    AWorldSegment segment{4242};
    explicit GroundScene(float half = 2048.0f, int32_t resolution = 8,
        const std::function<float(float, float)>& height = [](float, float) { return 0.0f; })
    {
        segment.setRect({-half, -half, half, half});
        const int32_t cells = static_cast<int32_t>(2.0f * half / 512.0f);
        segmenttest::fillGround(segment, cells, cells, 512.0f, resolution, height);
    }
};

} // namespace animaltest

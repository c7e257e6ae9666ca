// AOrmbunke: a fern of three clumps standing at the same spot, turned about a third
// of a turn from each other. Each clump is its own static group (a random variant)
// with its own palette row; besides bending like every plant, each clump twists
// about the fern's centre when pushed, on a spring of its own. A destroyed fern may
// let a deer out. The pattern and jump ferns are built on it.
#pragma once

#include "objects/object_classes.h"
#include "scenery/plant.h"

#include <cstdint>
#include <span>

constexpr uint32_t kFernRecordSize = 88; // bytes (classes 5, 65 and 66)
constexpr int32_t kFernClumps = 3;

class AOrmbunke : public APlant {
public:
    static constexpr int32_t kClassId = kClassIdAOrmbunke;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    AOrmbunke() = default;
    // Gives back the three clumps (the current static group is one of them).
    ~AOrmbunke() override;

    // Type id 104, first pass, one scale and three clumps a little under a third of
    // a turn apart, each with its own row (all draws from the segment's generator).
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // The three clumps, each twisted by its spin while swinging.
    void draw() override;
    // The second layer of each clump, in white.
    void drawShadow() override;
    // Twists the clumps across the push, then a sixtieth of it bends the fern.
    void applyImpulse(float strength, glm::vec2 direction) override;
    // Ignored while fading; otherwise the fern's own push, 10 to 100 times stronger.
    void applyImpulseTop(float strength, glm::vec2 direction) override;
    // The spin step, then the plant's update.
    bool postLoadUpdate(float dt) override;

    // Head, the three group names and rows, the table's name, the three angles and
    // the scale of the current group's first layer (no look block).
    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    // Puts every clump back as it was, with no random draw.
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // Whether all three clumps exist (a fern whose set-up stopped early is not drawn).
    bool hasAllClumps() const;

    XKStaticGroup* m_clumps[kFernClumps] = {};      // owned instances
    const uint32_t* m_clumpPalettes[kFernClumps] = {};
    uint8_t m_clumpRows[kFernClumps] = {};
    float m_clumpAngles[kFernClumps] = {};           // radians
    float m_spinAngles[kFernClumps] = {};            // radians, drawn while swinging
    float m_spinVelocities[kFernClumps] = {};
};

// ARockSquare: a rock of two stacked groups, a bottom slab and a top block, each
// turned by quarter turns, mirrored or not, and coloured from its own table. It
// reacts to nothing (the morph does not know it).
#pragma once

#include "objects/object_classes.h"
#include "scenery/static_object.h"

#include <cstdint>
#include <span>

constexpr uint32_t kRockSquareRecordSize = 76; // bytes

class ARockSquare : public AStaticObject {
public:
    static constexpr int32_t kClassId = kClassIdARockSquare;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ARockSquare() = default;
    // Gives back the top group and table (the base gives back the bottom's).
    ~ARockSquare() override;

    // Type id 109; the bottom (graphics + "bottom/", "p1".."p2") and top (graphics +
    // "top/", "g1".."g2") variants, their mirror coins, the seed and the look, the
    // bottom's palette row ("colors") and the top's ("c2").
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    void draw() override;
    void drawShadow() override;

    // Head, the bottom's look, seed, both mirror bytes, the top's look at 68.
    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // Quarter turns and one scale in [0.9, 1.0) for both groups, from the seed.
    void drawSquareLook();

    uint32_t m_seed = 0;
    const uint32_t* m_topPalette = nullptr;
    XKColorTable* m_topColorTable = nullptr; // retained
    uint32_t m_topPaletteRow = 0;            // stored as 16 bits
    bool m_bottomMirrored = false;
    bool m_topMirrored = false;
    XKStaticGroup* m_topGroup = nullptr;     // owned instance

private:
    void drawBoth(bool white) const;
};

// ARock: a rock that stands still, drawn mirrored or not from a seeded look. It
// fades out and in (shrinking with its collision radius), and a large or medium rock
// turns into a pink bush when a transform pattern completes nearby. The jump rock
// is built on it.
#pragma once

#include "objects/object_classes.h"
#include "scenery/static_object.h"

#include <cstdint>
#include <span>

constexpr uint32_t kRockRecordSize = 68; // bytes (classes 3 and 68)

class ARock : public AStaticObject {
public:
    static constexpr int32_t kClassId = kClassIdARock;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ARock() = default;
    // Off the post-load lists while a fade runs.
    ~ARock() override;

    // The root set-up, type id 108, the static group (a random variant), the seed
    // and the rock look (scale, angle, mirror), the palette row.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    void draw() override;
    void drawShadow() override;
    // 1 and 2 fade it out of the scene, 10 fades it out and keeps it hidden (neither
    // with object flag 0x200), 8 shows it and fades it in; the rest is the morph.
    void onMessage(int32_t code) override;
    // One fade step while a fade runs; true when none runs.
    bool postLoadUpdate(float dt) override;

    // Head, look, seed, the mirror byte (1 mirrored, else 0), padding.
    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    // The look drawn again from the seed; the stored mirror byte decides (1 only).
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    uint32_t m_seed = 0;
    bool m_mirrored = false;
};

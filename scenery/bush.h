// ABush: a swaying plant whose leaves are stacked layers, each turned at random
// (about one common random direction when the descriptor asks for it) and all scaled
// alike. It rustles when pushed hard, bends and springs back, may hide a sheep and
// turns into a large rock when a transform pattern completes nearby. The jump,
// sparse and teleport bushes are built on it.
#pragma once

#include "objects/object_classes.h"
#include "scenery/plant.h"

#include <cstdint>
#include <span>

// The bush record (classes 6, 67 and 71; the first 76 bytes of class 69).
constexpr uint32_t kBushRecordSize = 76; // bytes

class ABush : public APlant {
public:
    static constexpr int32_t kClassId = kClassIdABush;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ABush() = default;
    ~ABush() override = default;

    // The set-up of every bush: the look from the descriptor (see loadGraphics).
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // A hard push (above 10000) on a bush at rest rustles; the bend takes 5 % of it.
    void applyImpulse(float strength, glm::vec2 direction) override;
    void applyImpulseTop(float strength, glm::vec2 direction) override;

    // The root set-up, type id 103, the static group (a random variant), the
    // rotation keys, the seed, the seeded bush look, the palette row and the bend
    // arrays. Without a static group it logs and stops.
    void loadGraphics(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment);
    // Turns and scales the layers from the seed (see bush.cpp).
    void drawBushLook();

    // The 76-byte record: head, look, seed, rotation offset and base (radians),
    // rotation type, 3 bytes of padding.
    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    // Head, look, seed and rotation fields, the look drawn again, the bend arrays.
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    uint32_t m_seed = 0;
    float m_rotOffset = 0.0f; // radians
    float m_rotBase = 0.0f;   // radians
    uint8_t m_rotType = 0;    // 0: layers turned at random; 1: about a common direction; else not turned
};

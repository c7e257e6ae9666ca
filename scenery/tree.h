// ATree: a swaying tree drawn from layered images (a cone tree of rings of boughs).
// It may shed a falling leaf when pushed, and a destroyed tree may let a black
// rabbit out.
#pragma once

#include "objects/object_classes.h"
#include "scenery/plant.h"

#include <cstdint>
#include <span>

class XKImageAnimation;

constexpr uint32_t kTreeRecordSize = 68; // bytes

// The tree look of a static group from a seed: per layer an angle in
// [-pi/2, pi/2), then a scale in [0.9, 1.1).
void drawTreeLook(XKStaticGroup& group, uint32_t seed);

class ATree : public APlant {
public:
    static constexpr int32_t kClassId = kClassIdATree;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ATree() = default;
    // Gives back the leaf animation (the base gives back the look).
    ~ATree() override;

    // The root set-up, type id 102, the static group (a random variant), the seed
    // and the tree look, the palette row, the "leaf_anim" animation, the bend arrays.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // A sixth of the push bends the tree; one push in ten sheds a leaf.
    void applyImpulse(float strength, glm::vec2 direction) override;
    // The push on the crown, 5 to 8 times stronger.
    void applyImpulseTop(float strength, glm::vec2 direction) override;

    // Head, look, leaf animation name (index 0: none), seed.
    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    XKImageAnimation* m_leafAnimation = nullptr; // retained; may be null
    uint32_t m_seed = 0;
};

// Shared by the trees: the name of a retained image animation for a record, and an
// animation got by a record's name (null for the empty name). False when the name
// cannot be read.
uint32_t animationNameIndex(const XKImageAnimation* animation, ASceneStringTable& strings);
bool readAnimationByName(std::span<const uint8_t> record, size_t offset, const ASceneStringTable& strings,
    XKImageAnimation*& animation);
void releaseSceneryAnimation(XKImageAnimation*& animation);

// AGrass: a tuft of grass, a ground object placed only inside the ground-noise band;
// sheep graze it, and it drops a falling leaf now and then when destroyed or faded.
#pragma once

#include "objects/object_classes.h"
#include "scenery/ground_object.h"

#include <span>

class XKImageAnimation;

class AGrass : public AGroundObject {
public:
    static constexpr int32_t kClassId = kClassIdAGrass;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    AGrass() = default;
    // Gives back the leaf animation.
    ~AGrass() override;

    // The ground object's set-up, then the noise-band flag, type id 105 and the leaf.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // Codes 1, 2 and 10 drop a leaf three times in four (not while fading); then as a
    // ground object.
    void onMessage(int32_t code) override;

    void loadParticles();
    // The ground object's record, then the leaf animation.
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    XKImageAnimation* m_leafAnimation = nullptr; // retained
};

// AGroundObject: a low plant lying flat on the ground, drawn in the segment's first
// pass, turned to a random direction, with a flat shadow of its first layer. It
// ignores every message while it fades. Grass is built on it.
#pragma once

#include "objects/object_classes.h"
#include "scenery/plant.h"

#include <cstdint>
#include <span>

constexpr uint32_t kGroundObjectRecordSize = 72; // bytes (classes 4 and 8)

class AGroundObject : public APlant {
public:
    static constexpr int32_t kClassId = kClassIdAGroundObject;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);
    static constexpr float kDefaultShadowScale = 0.75f;

    AGroundObject() = default;
    ~AGroundObject() override = default;

    // The set-up of ground objects (see loadAssets).
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // The first layer, flat, in white, scaled by the shadow scale.
    void drawShadow() override;
    // A sixtieth of the push bends it.
    void applyImpulse(float strength, glm::vec2 direction) override;
    // Nothing while removed, hidden or fading; 4 and 7 push it away from the sender;
    // the rest as a plant.
    void onMessage(int32_t code) override;

    // The root set-up, first pass, type id 106, the static group (a random variant),
    // the shadow scale, one scale (in [0.9, 1.0) x "scale") and angle for every layer
    // from the segment's generator, the palette row and the bend arrays.
    void loadAssets(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment);

    // Head, look, the first layer's scale and angle, the shadow scale.
    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    // The same back, with no random draw.
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    float m_shadowScale = kDefaultShadowScale;
};

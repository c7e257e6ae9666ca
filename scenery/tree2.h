// ATree2: a round tree whose two upper crowns are images picked from two image sets
// and added to its static group. When creatures keep bumping into such trees, birds
// fly up from the trees around.
#pragma once

#include "objects/object_classes.h"
#include "scenery/plant.h"

#include <cstdint>
#include <span>

class XKImageAnimation;
class XKImageSet;

constexpr uint32_t kTree2RecordSize = 80; // bytes (classes 2 and 70)

class ATree2 : public APlant {
public:
    static constexpr int32_t kClassId = kClassIdATree2;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ATree2() = default;
    // Takes the added layers out of the group and gives back both image sets and the
    // leaf animation (the base gives back the look).
    ~ATree2() override;

    // The root set-up, type id 102, the static group (a plain decimal variant), one
    // image of each set as two new top layers, the seed and the tree look over every
    // layer, the palette row, the leaf animation and the bend arrays.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // Birds (see tree2.cpp), then a sixth of the push bends the tree, then maybe a leaf.
    void applyImpulse(float strength, glm::vec2 direction) override;
    // The push on the crown, twice as strong.
    void applyImpulseTop(float strength, glm::vec2 direction) override;

    // Head, look (the template's group), both set names, leaf name, seed, both indices.
    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // Pushes by creatures (past the 20 % draw) count up by 0.1 in this counter, shared
    // by every such tree; above 3 birds fly and it starts again from 0.
    static float s_birdCounter;

    XKImageAnimation* m_leafAnimation = nullptr; // retained; may be null
    XKImageSet* m_firstSet = nullptr;            // retained
    XKImageSet* m_secondSet = nullptr;           // retained
    uint16_t m_firstIndex = 0;                   // the image of each set that was added
    uint16_t m_secondIndex = 0;
    uint32_t m_seed = 0;

protected:
    // Adds image `index` of the set as a new top layer; false when there is none.
    bool addSetImage(XKImageSet* set, uint16_t index);
    void releaseAdded();
    void releaseBirds(glm::vec2 direction);

    int32_t m_addedLayers = 0; // layers added from the sets (taken out again at the end)
};

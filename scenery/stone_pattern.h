// AStonePattern: a stone of a stones puzzle. Its pattern registers with it (message
// 163) and may shoot it away (164); when it leaves the ground the pattern has marked
// it tells its pattern once, and its colours blend within a second to the grey of
// "stone1".
#pragma once

#include "objects/object_classes.h"
#include "scenery/color_blend.h"
#include "scenery/stone.h"

#include <span>

class AStonePattern : public AStone {
public:
    static constexpr int32_t kClassId = kClassIdAStonePattern;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);
    static constexpr float kShotFactor = 23.0f; // a shot is this many kicks from the same distance

    AStonePattern() = default;
    // Off the post-load lists while the blend runs; the blend gives the palette back.
    ~AStonePattern() override;

    // The stone's set-up, then the blend toward "stone1"; on unmarked ground the
    // stone starts blended.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // 163: the sender is the owner; 164: shot away from the sender; the rest as a stone.
    void onMessage(int32_t code) override;
    // The first check after reading, the roll, leaving the marked ground, the blend.
    bool postLoadUpdate(float dt) override;

    // The stone's record, then the blend, the check at the first post-load update
    // and a place on the segment's post-load list.
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // Whether the ground under the stone exists and is not the marked kind.
    bool isOffMarkedGround() const;

    AGameObject* m_owner = nullptr; // the pattern; not owned
    ColorBlend m_blend;
    float m_blendFactor = 0.0f;
    bool m_blended = false;
    bool m_checkPending = false;
};

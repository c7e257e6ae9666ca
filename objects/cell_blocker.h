// ACellBlocker: fills one ground cell with a solid body, so that nothing enters the
// cell. The segment's set-up creates one per blocked cell and fits it to the cell;
// message 1 (sent, for instance, by a clearing action) hides it and takes it out of
// the segment. Its record keeps the cell's box, which is not the box its aabb
// radius would give.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

#include <span>

class ASceneStringTable;

constexpr float kCellBlockerBodyShare = 0.75f;  // body radius / aabb radius
constexpr float kCellBlockerHeight = 1000.0f;   // world units: nothing climbs over it

class ACellBlocker : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdACellBlocker;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);
    static constexpr uint32_t kRecordSize = findObjectClass(kClassId)->recordSize;

    ACellBlocker() = default;
    ~ACellBlocker() override = default;

    // The root set-up, then the class's type id.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // At the cell's centre with z 0, with the cell's box: aabb radius half the larger
    // side of the box, body radius kCellBlockerBodyShare of that, kCellBlockerHeight
    // high.
    void placeInCell(AVoronoiCell* cell) override;
    // Message 1: hidden, and out of the segment (unless it is being torn down).
    void onMessage(int32_t code) override;

    // The head, then the box (min x, min y, max x, max y).
    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    // The head, then the stored box in place of the one the head computes.
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);
};

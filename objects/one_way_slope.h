// AOneWaySlope: sits on a wall edge between a higher and a lower ground cell where a
// path crosses it. When the avatar comes close to its middle on the side the edge's
// normal points to, it sends the avatar message 517, upon which the avatar goes
// down the slope; the avatar reads the slope's ends, heights and landing point from
// the sender. The segment's set-up makes the slopes (place) and flags their edges
// one-way downhill for navigation; a slope read back from the scene cache flags its
// edge again. After its set-up it clears the scenery around itself once.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"
#include "objects/trigger_hook.h"

#include <glm/vec2.hpp>

#include <span>

class ASceneStringTable;

constexpr float kOneWaySlopeMinRadius = 20.0f;    // world units
constexpr float kOneWaySlopeMaxRadius = 100.0f;
constexpr float kOneWaySlopeHeight = 250.0f;      // of the trigger body
constexpr float kOneWaySlopeSendShare = 0.9f;     // message 517 within this share of the radius
constexpr float kOneWaySlopeClearRadius = 300.0f; // scenery cleared around a new slope
constexpr float kOneWaySlopeClearDepth = 50.0f;   // the clearing reaches this far below the slope
constexpr float kOneWaySlopeClearHeight = 150.0f;

class AOneWaySlope : public AGameObject, public ATriggerHook {
public:
    static constexpr int32_t kClassId = kClassIdAOneWaySlope;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);
    static constexpr uint32_t kRecordSize = findObjectClass(kClassId)->recordSize;

    AOneWaySlope() = default;
    ~AOneWaySlope() override = default;

    // The root set-up, protected from scenery clearing, the class's type id, and the
    // clearing still to do.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // Keeps the edge (ends, normal), the two heights and the landing point; stands at
    // the upper height with a body radius of half the edge's length (clamped to
    // kOneWaySlopeMinRadius..kOneWaySlopeMaxRadius), which is also its aabb radius
    // (the box stays as the set-up made it).
    void place(glm::vec2 endA, glm::vec2 endB, glm::vec2 edgeNormal, float upperHeight, float lowerHeight,
        glm::vec2 landingPoint);
    // The pending clearing, then message 517 to a held avatar on the normal's side.
    void update(float dt) override;
    // Holds the avatar while it is inside the body.
    void onTriggerEnter(AMovingObject* mover) override;

    // The head, then end A, end B, the edge normal, the landing point (two f32 each)
    // and the upper and lower heights.
    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    // The head and the fields; flags the edge under the slope one-way again and does
    // not clear scenery again.
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);
    // Flags the wall edge the slope sits on as one-way downhill: of the nearest cell,
    // the edge whose sector holds the slope; that edge when the cell across it is
    // lower (no cell counts as height 0), else the edge leading back from it.
    void flagEdge();

    glm::vec2 m_endA{0.0f};
    glm::vec2 m_endB{0.0f};
    glm::vec2 m_edgeNormal{0.0f};
    float m_upperHeight = 0.0f;
    float m_lowerHeight = 0.0f;
    glm::vec2 m_landingPoint{0.0f};          // inside the lower cell
    AGameObject* m_heldAvatar = nullptr;     // inside the trigger body; not owned
    bool m_clearingPending = false;
};

// AEntrance: the trigger body where the avatar enters and leaves a scene through an
// area link (one per exit of a room). The segment's set-up makes one per exit
// record, names it after the exit and gives it the link direction; the segment
// keeps it in its entrance list and updates it every frame. When the avatar walks
// into the body the entrance arms and the camera keeps its view near it; when the
// avatar comes close enough (a directional entrance: passes it in the link's
// direction) the game flow leaves the scene through the link, unless the cooldown
// that an arrival starts is still running. The camera's focus area reads the link
// direction and the body's radius.
#pragma once

#include "objects/game_object.h"
#include "objects/trigger_hook.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <span>
#include <string>

class ASceneStringTable;

constexpr int32_t kClassIdAEntrance = 2003;  // not made by the factory; the scene cache knows it
constexpr uint32_t kEntranceRecordSize = 76; // bytes of its scene-cache record

// Defaults an entrance takes with its link (world units, kilograms, seconds).
constexpr float kEntranceBodyRadius = 2100.0f;
constexpr float kEntranceBodyHeight = 2000.0f;
constexpr float kEntranceBodyMass = 10.0f;
constexpr float kEntranceFacingThreshold = 0.9f; // a link component beyond this picks the facing
constexpr float kEntranceArrivalCooldown = 0.5f; // an arrival cannot leave again before this
constexpr float kEntranceExitDistance = 500.0f;  // a non-directional entrance fires within this
constexpr float kEntranceWarnDistance = 500.0f;  // a directional one warns the avatar near its link line

// The facing of an entrance (AEntrance::m_facingIndex): the quadrant of its link.
enum AEntranceFacing : int32_t {
    kFacingNone = -1,
    kFacingPlusX = 0,
    kFacingPlusY = 1,
    kFacingMinusX = 2,
    kFacingMinusY = 3,
};

class AEntrance : public AGameObject, public ATriggerHook {
public:
    // As the root object, with no link, no direction, facing kFacingNone, idle.
    AEntrance() = default;
    ~AEntrance() override = default;

    // The defaults of an entrance: class id, type id 4096, AGOT 2, a kTrigger body
    // of kEntranceBodyRadius and kEntranceBodyHeight with mass kEntranceBodyMass,
    // aabb radius kEntranceBodyRadius, idle, no cooldown, not directional; keeps the
    // link name.
    void init(const std::string& linkName);
    // init, then the object takes the link's name (the segment finds its entrances
    // by these names).
    void setLinkName(const std::string& name);
    // Directional from now on, along the (unit) direction; the facing follows.
    void setDirection(glm::vec2 direction);
    // The facing from the link direction: the first of +x, +y, -x, -y whose
    // component exceeds kEntranceFacingThreshold; unchanged when none does.
    void updateFacing();
    // The avatar arrived here: armed with it and kEntranceArrivalCooldown to run, so
    // that arriving does not leave again at once.
    void setArrived(AGameObject* avatar);

    // The avatar walking into the body arms the entrance and focuses the camera on
    // it; other movers change nothing.
    void onTriggerEnter(AMovingObject* mover) override;
    // Fires, warns, disarms and counts the cooldown down (seconds).
    void update(float dt) override;

    // The whole record (kEntranceRecordSize bytes): the head, the link name's index
    // in the string table, eight zero bytes, the link direction, the directional and
    // solves-scene bytes and two zero bytes. False, logged, when the record is too
    // short.
    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    // The defaults of init (the body aside, which the record holds), the head, the
    // link name, the direction and the two flags; the facing is worked out again.
    // False, logged, for a short record or a link name index past the table.
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // Unit vector the entrance faces (the link's direction, pointing out of the room).
    glm::vec2 getFacingDirection() const { return m_linkDirection; }
    bool isTriggered() const { return m_triggered; }

    std::string m_linkName;                 // the area link the entrance stands for
    glm::vec2 m_linkDirection{0.0f};        // unit vector of the link; used when directional
    bool m_hasDirection = false;            // directional: fires only when passed along the link
    bool m_solvable = false;                // leaving here records the scene as solved
    float m_arrivalCountdown = 0.0f;        // cooldown, seconds: a firing during it is dropped
    int32_t m_facingIndex = kFacingNone;    // AEntranceFacing
    bool m_watching = false;                // armed: the avatar is inside the trigger body
    bool m_triggered = false;               // the exit fires in this update
    AGameObject* m_watchedObject = nullptr; // the avatar that armed it; not owned

private:
    // Disarms, and takes the camera's focus off this entrance.
    void disarm();
};

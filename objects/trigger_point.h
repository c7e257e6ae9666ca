// ATriggerPoint: an invisible trigger that runs an action script once, when the
// right kind of mover enters it (the avatar, any animal, or anything). Level files
// place trigger points with their script ("cv_action"); some scenery makes its own.
// Firing hands the script to an action parser that runs as a logic object of the
// segment, with the trigger as its context and the mover as its activator. A
// trigger may fill a ground cell: it then fires only for a mover well inside the
// cell. The spent state is saved.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"
#include "objects/trigger_hook.h"

#include <cstdint>
#include <span>
#include <string>

class ASceneStringTable;

// Which movers fire a trigger point (ATriggerPoint::m_activatorMode); stored in
// scene caches.
enum ATriggerActivator : uint8_t {
    kTriggerByAvatar = 1,   // the default
    kTriggerByAnimal = 2,   // "cv_activator" = "animal": a creature other than the avatar
    kTriggerByAnything = 3, // "cv_activator" = "anything"
};

constexpr float kTriggerDefaultRadius = 100.0f; // world units, for a missing or zero "cv_radius"
constexpr float kTriggerDepth = 100.0f;         // the body's foot lies this far below the ground
constexpr float kTriggerHeight = 1100.0f;       // world units
constexpr float kTriggerCellMargin = 2.0f;      // a mover must stand this many body radii inside the cell

class ATriggerPoint : public AGameObject, public ATriggerHook {
public:
    static constexpr int32_t kClassId = kClassIdATriggerPoint;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);
    static constexpr uint32_t kRecordSize = findObjectClass(kClassId)->recordSize;

    // Class id and type id are fixed from the construction on; armed, by the avatar.
    ATriggerPoint();
    ~ATriggerPoint() override = default;

    // The root set-up, then the class's type id; not fired.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // "cv_action" (the script), "cv_activator" ("animal", "anything"), "cv_layout"
    // ("cell": fill the nearest ground cell) and "cv_radius" (missing or 0:
    // kTriggerDefaultRadius), then place.
    void parseExtraArg(const XKKeyValueMap& args) override;
    // Fits the trigger body: to its cell (box, centre, half the larger side as radius)
    // or around its position, reaching kTriggerDepth below the ground and
    // kTriggerHeight high.
    void place();
    // Fires once for the first accepted mover (see the file comment).
    void onTriggerEnter(AMovingObject* mover) override;

    // The head, the script's string index, the mode, fired, has-cell and a zero byte.
    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    // The head, the script, mode and fired; with has-cell the cell nearest to the
    // restored position; then place.
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // Whether the mover is of the kind the mode accepts.
    bool accepts(const AGameObject& mover) const;

    std::string m_action;                        // the script to run
    uint8_t m_activatorMode = kTriggerByAvatar;  // ATriggerActivator
    bool m_fired = false;                        // spent for good
    AVoronoiCell* m_cell = nullptr;              // the cell it fills, or null; not owned
};

// AObjectMoveZ: creates another object ("object" in its level line) and moves it
// back and forth along one axis (up, or along +x, -x, +y, -y) with eased strokes,
// pausing at both ends. A rock in the way sends the object back; moving down it
// crushes what it meets (message 32 with the moved object as the sender), the
// avatar included. The moved object is found again by its name after a load.
#pragma once

#include "objects/moving_object.h"
#include "objects/object_classes.h"

#include <glm/vec3.hpp>

#include <span>
#include <string>
#include <vector>

class ASceneStringTable;

// The axis of a mover (AObjectMoveZ::m_dir); stored in scene caches.
enum AMoveAxis : int32_t {
    kMoveUp = 0,
    kMovePlusX = 1,
    kMoveMinusX = 2,
    kMovePlusY = 3,
    kMoveMinusY = 4,
    kMoveRandom = 5, // in a level line only: one of the five, drawn once at set-up
};

constexpr float kMoveDefaultDistance = 200.0f; // world units
constexpr int32_t kMoveMaxFactor = 5;          // speed steps 0..5; others give period 1
constexpr float kMoveStrokeShare = 1.5f;       // stroke time = this x period
constexpr float kMovePauseShare = 0.75f;       // pause = this x period
constexpr int32_t kMoveMessageCrush = 32;      // to what a descending object meets (die)
constexpr uint16_t kMoveStopperTypeId = 108;   // rocks: they stop the moved object
constexpr size_t kMoveContactReserve = 64;     // objects the moved object expects to touch

class AObjectMoveZ : public AMovingObject {
public:
    static constexpr int32_t kClassId = kClassIdAObjectMoveZ;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);
    static constexpr uint32_t kRecordSize = findObjectClass(kClassId)->recordSize;

    AObjectMoveZ();
    // Gives back its reference to the moved object.
    ~AObjectMoveZ() override;

    // The moving-object set-up, then the class's type id; home is the place on the
    // ground.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // "object" (descriptor of the moved object, created here and added to the
    // segment by its AGOT), "dist", "time" (0..1, the start phase), "dir"
    // (AMoveAxis) and "factor" (speed step), then the timing start.
    void parseExtraArg(const XKKeyValueMap& args) override;
    // A pause, then a stroke, and so on (see the file comment).
    void update(float dt) override;
    void onMessage(int32_t /*code*/) override {}

    // The head, the heading, the moved object's name index, home, dist, time, dir
    // and factor.
    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    // The same back; the moved object is looked up by its name at the next update,
    // and the timing starts again.
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    float strokeTime() const { return kMoveStrokeShare * m_period; }
    float pauseTime() const { return kMovePauseShare * m_period; }

    glm::vec3 m_home{0.0f};
    float m_dist = kMoveDefaultDistance;
    float m_time = 0.0f;         // start phase, 0..1
    int32_t m_dir = kMoveUp;     // AMoveAxis
    int32_t m_factor = 0;        // speed step
    std::string m_movedName;     // to find the moved object again after a load
    AGameObject* m_moved = nullptr; // retained while held
    glm::vec3 m_axis{0.0f};
    float m_period = 1.0f;       // seconds
    glm::vec3 m_start{0.0f};     // the current stroke
    glm::vec3 m_end{0.0f};
    float m_timer = 0.0f;        // seconds into the stroke or left of the pause
    bool m_outbound = false;     // the current or next stroke leads away from home
    bool m_waiting = false;      // pausing

private:
    // Heading and speeds cleared, waiting before an inbound stroke for the phase's
    // share of a pause, then axis and period from dir and factor.
    void startTiming(bool drawHeading);
    void holdMoved(AGameObject* object);
    void dropMoved();

    std::vector<AQuadTreeItem*> m_contacts; // the moved object's contacts, reused every frame
};

// ADeathHole: a short-lived ground effect kept in a segment's logic list. A hole opens
// at a point: the ground decals and the objects standing there are pushed outward
// while the decals shrink and turn and the picture is graded; afterwards everything
// slides back into place (or, without restore, stays displaced). It can rumble first:
// decals tremble and nearby objects get random shoves. When it ends it tells its owner
// with message 128. Before a scene cache write the segment asks it to finish at once,
// so no cache holds displaced scenery; a hole cut short so, or torn down with its
// scene, tells the avatar nothing.
#pragma once

#include "objects/logic_object.h"
#include "segment/ground_grid.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <vector>

class AGameObject;
class AWorldSegment;
struct AAvatarDeathHole;

constexpr int32_t kLogicClassDeathHole = 2;

class ADeathHole : public ALogicObject {
public:
    static constexpr int32_t kMessageEnded = 128;  // to the owner
    static constexpr float kRumbleSize = 700.0f;
    static constexpr float kClosingRate = 0.09f;   // of the way back per frame
    static constexpr float kDoneFraction = 0.9999f;

    ADeathHole();
    // Drops the saved decals and gives back what it still holds, deleting what no
    // one else holds (a hole deleted with its torn-down segment).
    ~ADeathHole() override;

    // Catches the decals inside the rectangle (min x, min y, max x, max y) of the
    // grids, and every given object (not null, not excluded, static or dynamic),
    // each retained with its start position; the owner is retained.
    void setObjects(const std::vector<AGroundGrid*>& grids, const std::vector<AGameObject*>& objects,
        const glm::vec4& rect, const AGameObject* excluded, AGameObject* owner);
    void startRumble(glm::vec2 centre);
    void open(glm::vec2 centre, float size, float duration, bool restoreAtEnd);
    // Whether the point lies inside the growing catch radius of the open phase.
    bool containsPoint(glm::vec2 point) const;

    void update(float dt) override;
    bool isSerializable() const override { return false; }
    // The segment's call before a cache write: finish.
    void prepareForSave() override { finish(); }
    // Puts everything back at once, resets the grade and queues the hole's removal.
    // An avatar owner hears nothing and stays held until the hole is deleted; any
    // other owner gets message 128 and is let go.
    void finish();

    // For tests and the creators.
    bool isRumbling() const { return m_rumbling; }
    bool isOpen() const { return m_open; }
    bool isClosing() const { return m_closing; }
    bool hasEnded() const { return m_ended; }
    float remaining() const { return m_remaining; }
    size_t decalCount() const { return m_decals.size(); }
    size_t objectCount() const { return m_objects.size(); }

private:
    static void releaseHeld(AGameObject* object);
    void restore();
    void endAndNotify();
    void releaseObjects();
    void setGrade(float elapsed) const;
    void queueRemoval();
    void closingStep();

    glm::vec2 m_centre{0.0f};
    float m_rumble = 0.0f;
    float m_size = 1.0f;
    float m_remaining = 0.0f;
    float m_duration = 2.0f;
    bool m_rumbling = false;
    bool m_open = false;
    bool m_restoreAtEnd = false;
    bool m_closing = false;
    bool m_ended = false;
    std::vector<AGroundDecal> m_savedDecals;   // copies as they were when caught
    std::vector<AGroundDecal*> m_decals;       // the caught decals
    std::vector<AGameObject*> m_objects;       // each retained
    std::vector<glm::vec2> m_startPositions;
    AGameObject* m_owner = nullptr;            // retained
};

// The maker the avatar uses for its holes: a death hole over the square around the
// centre (with its ground grids when asked) catching the given objects, opened at once.
ALogicObject* makeAvatarDeathHole(AWorldSegment& segment, const AAvatarDeathHole& hole);

// AObjectToggle: creates a ring of objects around itself (its descriptor's
// "graphics" names their descriptor, p1 the ring's radius, p2 their number) and,
// each time a complex pattern sends it message 9, makes them fade out and stay
// hidden, or appear again. The toggle holds a reference to each of them; after a
// load it finds them again by their names.
#pragma once

#include "objects/game_object.h"
#include "objects/object_classes.h"

#include <span>
#include <string>
#include <vector>

class ASceneStringTable;

constexpr int32_t kMessageToggle = 9;          // from a complex pattern
constexpr int32_t kMessageToggleAppear = 8;    // to the ring's objects: appear
constexpr int32_t kMessageToggleVanish = 10;   // to the ring's objects: fade out and stay hidden
constexpr float kToggleInnerRadiusShare = 0.95f; // even-numbered objects stand this much further in

class AObjectToggle : public AGameObject {
public:
    static constexpr int32_t kClassId = kClassIdAObjectToggle;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);
    static constexpr uint32_t kRecordSize = findObjectClass(kClassId)->recordSize;

    AObjectToggle() = default;
    // Gives back its reference to each object of the ring.
    ~AObjectToggle() override;

    // The root set-up, the class's type id, protected from fading; then the ring,
    // queued for the segment's static list, each object sent message 8; on.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // Message 9: the ring vanishes when on, else appears; then on flips.
    void onMessage(int32_t code) override;
    // After a load: finds the ring by its names; more than half of it hidden means off.
    bool postLoadUpdate(float dt) override;

    // The head, then the ring's names joined with ":" as a string index.
    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    // The head; the names are kept for postLoadUpdate, for which the toggle joins
    // the segment's post-load update list.
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    const std::vector<AGameObject*>& getObjects() const { return m_objects; }
    bool isOn() const { return m_on; }

private:
    void releaseObjects();

    std::vector<AGameObject*> m_objects; // retained
    bool m_on = false;
    bool m_relink = false;               // the names still have to be looked up
    std::string m_nameList;              // ":"-joined, between a load and postLoadUpdate
};

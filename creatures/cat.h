// ACat: a cat that sits where it was placed, breathing in its idle animation and wagging
// its tail now and then; it never moves. It is drawn as two bent layers, the body and
// the tail, each with its own animation, cursor and part of the palette row (the tail
// from the row's fifth colour). It answers the shared animal messages: a freeze holds
// it for a while, and a die message or exposure enough to kill takes it out of its
// scene through the shared "die" and "dead" states. Its scene-cache record is the
// animals' common 72-byte head alone (place, heading, scale, colour table and row):
// a cat read back sits where it sat, looking as it looked, resting, with the art of
// the cat's graphics folder.
#pragma once

#include "creatures/animal.h"
#include "objects/object_classes.h"
#include "objects/shadowed_animation.h"
#include "objects/state_machine.h"
#include "render/animation_cursor.h"

#include <cstdint>
#include <span>
#include <string>

class ASceneStringTable;

// [SECTION] Tunables

constexpr const char* kCatGraphicsFallback = "data/animations/cat/";
constexpr const char* kCatIdleFolder = "idle"; // after the graphics folder: the body
constexpr const char* kCatWagFolder = "wag";   // the tail; its group plays once (loop mode 0 or 3)
constexpr int32_t kCatTailColorIndex = 4;       // the tail's palette starts at this colour of the row
constexpr float kCatHeadingSpread = 1.5707964f; // radians (pi / 2): the heading lies in [0, this)
constexpr float kCatWagPauseMin = 1.0f;         // seconds between two wags, [min, max)
constexpr float kCatWagPauseMax = 10.0f;
constexpr uint32_t kCatRecordSize = kAnimalRecordHeadSize; // bytes: the animal head, nothing of its own

// The cat's own state; it also has the shared "freeze", "die" and "dead".
namespace CatState {
constexpr const char* kRest = "rest";
} // namespace CatState

static_assert(findObjectClass(kClassIdACat)->recordSize == kCatRecordSize, "the class table gives the cat's record");

class ACat : public AAnimal {
public:
    static constexpr int32_t kClassId = kClassIdACat;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ACat();
    // Gives back both animations; the cursors and the state machine go with the cat.
    ~ACat() override;

    // [SECTION] Root operations

    // The animal set-up, the states, both animations, the palette row split into body
    // and tail, a cursor per layer at frame 0, a heading in [0, pi/2) and "rest".
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // The body layer, then the tail layer, each bent like an animal's body; nothing
    // once dying (the shared die message takes the current animation away).
    void draw() override;
    void drawShadow() override;
    // Points both palettes into the current segment's colour scheme again.
    void updatePalette() override;

    // [SECTION] Record

    // The animal head alone. Read back: the head, then the states and both
    // animations as set-up makes them, resting with the tail at its first frame.
    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // [SECTION] States

    // The body breathes; the tail wags once, then pauses 1 to 10 s and starts again.
    void stateRest(float dt);

    // [SECTION] Fields

    ShadowedAnimation m_idleAnim;               // the body
    ShadowedAnimation m_wagAnim;                // the tail
    ShadowedAnimation* m_bodyLayer = nullptr;   // the body layer's animation (m_idleAnim)
    ShadowedAnimation* m_tailLayer = nullptr;   // the tail layer's animation (m_wagAnim)
    XKAnimationCursor m_bodyCursor;
    XKAnimationCursor m_tailCursor;
    const uint32_t* m_bodyPalette = nullptr;    // the palette row from colour 0, or null
    const uint32_t* m_tailPalette = nullptr;    // the row from colour 4 (colour 0 for a narrower table), or null
    AStateMachine m_states;

private:
    // The body and tail palettes from the animal's palette row.
    void splitPalette();
    // What set-up and the record reader share: the states, both animations from
    // the graphics folder, the palettes, a cursor per layer, "rest".
    void init(const std::string& folder);
};

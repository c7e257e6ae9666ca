// The bodies of the storytellers: a seated wolf, deer, cat or rabbit drawn from
// layered sprite groups (each with its shadow group of low meshes beside it) and
// tinted with palette rows of the scene's colour scheme. The rows are chosen in
// setup from the segment's generator, which the storyteller seeds with its visual
// seed, so a storyteller read back from a scene cache looks as it did. A body reads
// its storyteller's place, height and facing and the segment's avatar; it turns its
// head to the avatar or beats its tail when the avatar is near. Relies on the
// resource manager, the shadow manager and the frame stepper.
#pragma once

#include "core/color.h"
#include "objects/avatar.h"
#include "render/animation_cursor.h"
#include "scenery/scene_effects.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <memory>
#include <string>

class ARhetor;
class AWorldSegment;

constexpr Color kRhetorTextColor{220, 220, 220, 255};
constexpr float kRhetorNoAvatarDistance = 100000.0f; // world units: the avatar's distance when there is none

// One animated part of a body: its sprite group with the shadow group, its palette
// row and the cursor it is drawn at.
struct ARhetorBodyPart {
    ShadowedAnimation animation;
    SpecialObject::APaletteRow palette;
    XKAnimationCursor cursor;

    ARhetorBodyPart() = default;
    ~ARhetorBodyPart() { release(); }
    ARhetorBodyPart(const ARhetorBodyPart&) = delete;
    ARhetorBodyPart& operator=(const ARhetorBodyPart&) = delete;

    // The group and its shadow group ("<folder>shadow").
    void loadAnimation(const std::string& folder);
    // The colour table with one row drawn from the segment's generator.
    void loadPalette(const std::string& table, AWorldSegment* segment);
    // The cursor on frame 0 of the group's first animation.
    void startCursor();
    void release();
    // Frame `frame` of every layer, layer i in palette colour i.
    void draw(int32_t frame, glm::vec2 at, float angle, float scale, float depth) const;
    void drawShadow(int32_t frame, const glm::vec3& at, float angle, float scale) const;
    int32_t frameCount() const;
    // Colour i of the row; white past the row or without a palette.
    Color color(int32_t i) const { return palette.color(i, kColorWhite); }
    // Colours in the row.
    int32_t colorCount() const;
};

// A tail that beats once through its animation and rests: after each beat a rest
// of uniform [0.25, 3.5) s, then a new beat as soon as the avatar is nearer than the
// reach, at a speed drawn from the range.
struct ARhetorTailBeat {
    float wait = 0.0f;          // seconds left of the rest
    float speedFactor = 1.0f;   // of the beat that plays
    bool playing = false;

    void update(XKAnimationCursor& cursor, float dt, float avatarDistance, float reach, float minSpeed,
        float maxSpeed);
};

class ARhetorVisual {
public:
    ARhetorVisual(const ARhetor& owner, bool large) : m_owner(owner), m_large(large) {}
    virtual ~ARhetorVisual() = default;
    ARhetorVisual(const ARhetorVisual&) = delete;
    ARhetorVisual& operator=(const ARhetorVisual&) = delete;

    // Loads the animations and colour tables and chooses the rows (draws of the
    // segment's generator); places the cursors.
    virtual void setup(AWorldSegment* /*segment*/) {}
    virtual void update(float /*dt*/) {}
    virtual void draw() const {}
    virtual void drawShadow() const {}
    // The colour of the storyteller's text.
    virtual Color getColor() const { return kRhetorTextColor; }
    // A colour of the body for particles.
    virtual Color getRandomColor() const { return kColorWhite; }

    bool isLarge() const { return m_large; }
    // The drawing scale: the kind's large scale, or 1.
    float getScale() const { return m_large ? largeScale() : 1.0f; }

protected:
    virtual float largeScale() const { return 1.0f; }
    // The storyteller's place on the ground and its height.
    glm::vec2 place() const;
    glm::vec3 position() const;
    float facing() const;
    // The ground distance to the segment's avatar; kRhetorNoAvatarDistance without one.
    float avatarDistance() const;
    // One of the last three colours of a body row, at equal chance.
    static Color oneOfLastThree(const ARhetorBodyPart& part);

    const ARhetor& m_owner;
    bool m_large = false;
};

// A seated wolf: it lifts itself toward the avatar and beats its tail.
class ARhetorVisualWolf final : public ARhetorVisual {
public:
    using ARhetorVisual::ARhetorVisual;
    void setup(AWorldSegment* segment) override;
    void update(float dt) override;
    void draw() const override;
    void drawShadow() const override;
    Color getRandomColor() const override { return oneOfLastThree(m_body); }

    ARhetorBodyPart m_body;
    ARhetorBodyPart m_tail;
    ARhetorTailBeat m_tailBeat;

protected:
    float largeScale() const override { return 1.5f; }
};

// A seated deer whose frames turn its head from its right to its left; it looks at
// the avatar when it is near and about itself otherwise.
class ARhetorVisualDeer final : public ARhetorVisual {
public:
    using ARhetorVisual::ARhetorVisual;
    void setup(AWorldSegment* segment) override;
    void update(float dt) override;
    void draw() const override;
    void drawShadow() const override;
    Color getRandomColor() const override;

    // The frame that shows the head turned toward the point.
    uint32_t frameToward(glm::vec2 point) const;

    ARhetorBodyPart m_body;
    uint32_t m_targetFrame = 0;
    float m_turnPause = 0.0f; // seconds
    bool m_turning = false;
    bool m_near = false;

protected:
    float largeScale() const override { return 1.5f; }
};

// A seated cat: breathing, its head following the avatar, its tail beating.
class ARhetorVisualCat final : public ARhetorVisual {
public:
    using ARhetorVisual::ARhetorVisual;
    void setup(AWorldSegment* segment) override;
    void update(float dt) override;
    void draw() const override;
    void drawShadow() const override;
    Color getRandomColor() const override { return oneOfLastThree(m_body); }

    ARhetorBodyPart m_head;
    ARhetorBodyPart m_body;
    ARhetorBodyPart m_tail;
    ARhetorTailBeat m_tailBeat;
    float m_headAngle = 0.0f;  // radians, where the face looks
    float m_headPause = 0.0f;  // seconds

protected:
    float largeScale() const override { return 1.75f; }
};

// A seated rabbit: breathing, its tail twitching when the avatar is near.
class ARhetorVisualRabbit final : public ARhetorVisual {
public:
    using ARhetorVisual::ARhetorVisual;
    void setup(AWorldSegment* segment) override;
    void update(float dt) override;
    void draw() const override;
    void drawShadow() const override;
    Color getRandomColor() const override { return oneOfLastThree(m_body); }

    ARhetorBodyPart m_body;
    ARhetorBodyPart m_tail;
    ARhetorTailBeat m_tailBeat;

protected:
    float largeScale() const override { return 2.5f; }
};

// The body of a storyteller type (wolf for a type without a body of its own); the
// large flag for the large types.
std::unique_ptr<ARhetorVisual> makeRhetorVisual(const ARhetor& owner, int32_t storytellerType);

// ARhetor: a storyteller, a seated animal figure with fireflies drifting about it.
// When the avatar bumps into it, its body bursts into vapour, the picture takes the
// tint of its kind and its text rises above it line by line, each line framed by
// particles; then the tint fades, its reward is placed and it is gone. Telling
// records the text in the save slot (and the scene, with "solv"). Its type (the
// kind of body and of texts) comes from the level data's "rt", its reward mode from
// "rs". Set up or read back on the loader thread, which also renders its lines into
// images on the CPU and hands them to the static image layer (no GL there); the
// main thread touches, updates and draws it.
#pragma once

#include "core/color.h"
#include "objects/moving_object.h"
#include "objects/object_classes.h"
#include "render/particle_pool.h"
#include "scenery/scene_effects.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class ARhetorVisual;
class ASceneStringTable;
class AStateMachine;
class XKImage;
class XKImageAnimation;
struct ARhetorText;

// The record's state codes.
constexpr uint32_t kRhetorStateResting = 0;
constexpr uint32_t kRhetorStateSpeaking = 1; // touched, the reward not placed yet
constexpr uint32_t kRhetorStateFinished = 2;

// The reveal's phases.
constexpr int32_t kRevealNone = 0;
constexpr int32_t kRevealBurst = 1;    // the body bursts
constexpr int32_t kRevealLine = 2;     // a line shows
constexpr int32_t kRevealLineEnd = 3;  // a line goes
constexpr int32_t kRevealDone = 4;

// "rt": how the type is chosen.
constexpr int32_t kRhetorChoiceSmall = 1;
constexpr int32_t kRhetorChoiceLarge = 2;
constexpr int32_t kRhetorChoiceMixed = 3;

constexpr int32_t kMessageRhetorEnd = 6;          // ends the storyteller at once
constexpr int32_t kMessageRhetorToAvatar = 220;   // to the avatar: a storyteller speaks

constexpr const char* kRhetorTypeface = "data/fonts/DejaVuSans-Bold.ttf";
constexpr int32_t kRhetorTypefaceSize = 74;       // pixels per em
constexpr float kRhetorWrapLimit = 900.0f;        // pixels: a wider line is wrapped
constexpr float kRhetorWideLine = 1600.0f;        // pixels: from here wrapped at the limit, below at 800
constexpr float kRhetorNarrowWrap = 800.0f;
constexpr int32_t kRhetorLineParticles = 350;
constexpr int32_t kRhetorFireflies = 100;
constexpr float kRhetorFireflyReach = 2000.0f;    // world units around the storyteller
constexpr float kRhetorLargeFactor = 1.5f;        // collision radius and mass of a large storyteller

// Draws of the global generator that choose a type by "rt".
int32_t randomSmallStorytellerType();
int32_t randomLargeStorytellerType();
int32_t randomMixedStorytellerType();

class ARhetor : public AMovingObject {
public:
    static constexpr int32_t kClassId = kClassIdARhetor;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);
    static constexpr uint32_t kRecordSize = 80; // bytes

    ARhetor();
    // A resting storyteller gives its text back; everything it holds is released.
    ~ARhetor() override;

    // The moving object's set-up, the type id and the visual seed (one draw of the
    // segment's generator).
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // "solv", "rt" and "rs"; then the type, the text, the size, the facing and init.
    void parseExtraArg(const XKKeyValueMap& args) override;
    // 6 ends it at once; other codes are ignored.
    void onMessage(int32_t code) override;
    void update(float dt) override;
    void draw() override;
    void drawShadow() override;
    void spawnEffect(int32_t /*code*/) override {}
    int32_t getAmbienceCode() const override { return m_storytellerType; }
    // The avatar's touch starts the speech; nothing ever passes through.
    bool canPassMovable(AGameObject* other, float dt) override;

    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    // A record with a state code beyond 2 or a facing that is not a number is refused.
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // Builds the body, the state machine, the colours and the line images, and
    // loads the particle animations: after parseExtraArg or deserialize.
    void init();
    bool isResting() const;
    const std::string& getStateName() const;

    int32_t m_storytellerType = 1;
    uint32_t m_visualSeed = 0;
    int32_t m_rewardMode = 0;
    bool m_solvesScene = false;           // "solv": telling also solves the scene
    const ARhetorText* m_text = nullptr;  // not owned; null when there was none
    std::unique_ptr<ARhetorVisual> m_visual;
    std::unique_ptr<AStateMachine> m_states;
    std::vector<XKImageAnimation*> m_burstAnimations;      // retained
    std::vector<XKImageAnimation*> m_lineAnimations;       // retained
    std::vector<XKImageAnimation*> m_largeBurstAnimations; // retained
    std::vector<XKImageAnimation*> m_fireflyAnimations;    // retained
    std::vector<XKImage*> m_lineImages;                    // owned, on the static layer
    int32_t m_currentLine = -1;
    float m_bobTime = 0.0f;
    bool m_lineVisible = false;
    bool m_bodyVisible = false;
    bool m_rewardPlaced = false;
    SpecialObject::APaletteRow m_textColors;
    Color m_textColor = kColorWhite;
    Color m_fireflyColor = kColorWhite;
    AParticlePool m_lineParticles;
    AParticlePool m_fireflies;
    std::vector<float> m_lineSlots;  // offsets along the current line still free
    float m_spread = 50.0f;          // world units
    float m_lineWidth = 50.0f;
    float m_lineHeightExtra = 50.0f;
    float m_burstTimer = 0.0f;       // seconds
    // How far the current line and its frame of particles are moved so that they lie
    // inside the view (world units); zero where they fit where they belong.
    glm::vec2 m_lineShift{0.0f};
    float m_phaseTimer = 0.0f;
    int32_t m_revealPhase = kRevealNone;
    float m_tintLevel = 0.0f;

private:
    // Everything but the text: the body, the lines, the animations and the pools.
    void releaseResources();
    void chooseType(int32_t choice);
    void setFacingByType();
    void makeLineImages();
    void stateRest(float dt);
    void stateExplosion(float dt);
    void stateDead(float dt);
    void startSpeech();
    void reveal(float dt);
    void tint(float dt);
    void computeLineMetrics();
    // The current line's box around the storyteller's place (world units): the line
    // image as drawn and the particles that frame it, with room for their sprites.
    void getLineBox(glm::vec2& low, glm::vec2& high) const;
    // The shift that brings the current line's box inside what the segment's camera
    // saw at the line's height in its last frame.
    glm::vec2 fitLineIntoView() const;
    void spawnBurst(float strength, float dt);
    void spawnLineParticles(bool early);
    void spawnFirefly();
    void finish();
};

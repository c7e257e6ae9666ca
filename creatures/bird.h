// ABird: a small bird that flies without collisions, sits on the ground with small
// head turns and takes off when something threatening comes near. A bird lives in
// one of four modes, which decide where it flies:
//   free     flies off in a direction (message 8), then toward the avatar, then turns
//            away and vanishes once out of view;
//   path     a guide on a named path: sits on bushes along it, flies ahead of the
//            avatar from stage to stage and at the end turns into black rabbits;
//   pattern  made one by a birds-pattern node (request 167): sits on its spot, follows
//            the avatar for 5 s when startled and flies back, reporting take-off (168)
//            and landing (169) to its home node;
//   hostile  ("cv_state" "hostile", or a colour table whose name holds "attack")
//            hunts rabbits and kills them from above.
// The bird uses the animal base for its palette, effects and sounds, but draws an
// upright figure and runs a flight of its own; every per-update rule of its flight
// is carried over to the step, so it flies alike at any update rate. Its height is
// the root's, and without a palette its colours are the shared white.
//
// Set-up and the record reader run on the world loader thread while a scene is
// built, the rest on the main thread.
#pragma once

#include "creatures/animal.h"
#include "objects/object_classes.h"
#include "objects/object_helpers.h"
#include "objects/shadowed_animation.h"
#include "objects/state_machine.h"
#include "render/animation_cursor.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class ASceneStringTable;
class XKImageAnimation;
class XKKeyValueMap;

// [SECTION] Names, codes and tunables

namespace BirdState {
constexpr const char* kRest = "rest";
constexpr const char* kFly = "fly";
constexpr const char* kLand = "land";
constexpr const char* kAttack = "attack";
constexpr const char* kDead = "dead";
} // namespace BirdState

enum class ABirdMode : int32_t { kFree = 0, kPath = 1, kPattern = 3, kHostile = 4 };

namespace BirdCode {
constexpr int32_t kTouch = 4;          // touched (the avatar's action)
constexpr int32_t kAppear = 8;         // appear, flying in the direction of the segment's message value
constexpr int32_t kTouchCooldown = 143; // to the toucher: a short cooldown
constexpr int32_t kMakePattern = 167;  // request of a birds-pattern node: become its pattern bird
constexpr int32_t kTookOff = 168;      // to the home node
constexpr int32_t kLanded = 169;       // to the home node
constexpr int32_t kSetFree = 170;      // become a free bird
constexpr int32_t kDie = 32;           // to the prey
} // namespace BirdCode

constexpr const char* kBirdFlapAnimation = "data/animations/bird/flap";
constexpr const char* kBirdGlideAnimation = "data/animations/bird/flyidle";
constexpr const char* kBirdTakeoffAnimation = "data/animations/bird/takeoff";
constexpr const char* kBirdLookLeftAnimation = "data/animations/bird/groundlookleft";
constexpr const char* kBirdLookRightAnimation = "data/animations/bird/groundlookright";
constexpr const char* kBirdBurstEffect = "data/particles/circular/05";
constexpr const char* kBirdPuffEffect = "data/particles/vaporize/02";
constexpr const char* kBirdPathBush = "bushround_yellow";
constexpr const char* kBirdBlackRabbit = "rabbit_black";

constexpr uint32_t kBirdRecordSize = 96;      // bytes
constexpr size_t kBirdRecordHeading = 52;     // f32
constexpr size_t kBirdRecordMode = 56;        // i32
constexpr size_t kBirdRecordSpot = 60;        // three f32
constexpr size_t kBirdRecordColorTable = 72;  // u16 string index
constexpr size_t kBirdRecordPaletteRow = 74;  // u16
constexpr size_t kBirdRecordScale = 76;       // f32
constexpr size_t kBirdRecordPathName = 80;    // u32 string index ("" without a path)
constexpr size_t kBirdRecordPathIndex = 84;   // u16
constexpr size_t kBirdRecordPathNode = 86;    // u16
constexpr size_t kBirdRecordReserved = 88;    // u32, always 0
constexpr size_t kBirdRecordHomeNode = 92;    // u32 string index ("" without a home node)

constexpr float kBirdFlightStepLimit = 7.0f;    // the steering vector is shortened to this
constexpr float kBirdSpeedShare = 0.05f;        // of the way to the cruise speed per 1/60 s
constexpr float kBirdClimbShare = 0.05f;        // of the way to the wanted climb per 1/60 s
constexpr float kBirdClimbShareHard = 0.985f;
constexpr float kBirdGlideTurnRate = 0.05f;
constexpr float kBirdFlapTurnRate = 0.2f;
constexpr float kBirdApproachShare = 0.1f;      // of the height (and turn) gap per 1/60 s, near the goal
constexpr float kBirdPreyMarkChance = 0.3f;     // of a black mark over the prey per 1/60 s
constexpr float kBirdPatternFlight = 5.0f;      // seconds a pattern bird follows the avatar
constexpr float kBirdLookInterval = 0.25f;      // seconds between looks around
constexpr float kBirdLookRadius = 300.0f;
constexpr float kBirdLookNear = 200.0f;
constexpr float kBirdLookFast = 100.0f;
constexpr float kBirdThreatNear = 100.0f;
constexpr float kBirdBehindDot = -0.7f;
constexpr float kBirdFacingSlack = 0.4f;        // radians a resting path bird may face off its path
constexpr float kBirdAvatarFar = 400.0f;        // a path bird waits for the avatar within this
constexpr float kBirdPathReach = 500.0f;
constexpr float kBirdHuntRadius = 1000.0f;

class ABird : public AAnimal {
public:
    static constexpr int32_t kClassId = kClassIdABird;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ABird();
    ~ABird() override;

    // [SECTION] Root operations

    // The current pair's frame, upright, tinted with the palette's first four colours
    // darkened near the ground.
    void draw() override;
    void drawShadow() override;
    // 4 touched, 8 appear, 170 set free; the animal messages are not answered.
    void onMessage(int32_t code) override;
    // The root set-up, spot, scale, palette and mode; then init (the bird flies).
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // "cv_path" (a path guide, 1.4 times larger) and "cv_state" "hostile".
    void parseExtraArg(const XKKeyValueMap& args) override;
    // Looks its home node up by name, runs the state and re-files the bird.
    void update(float dt) override;
    // 167 from a birds-pattern node: the bird becomes its pattern bird.
    bool request(AGameObject* sender, int32_t code, int32_t argument = 0) override;
    void spawnEffect(int32_t /*code*/) override {}

    // [SECTION] Life

    // States, animations, effects and a new cursor; the bird takes off.
    void init();
    // A guide on the segment's path group of that name (nothing without one); with
    // bushes a yellow bush is planted at the start and at every path's end.
    void setPath(const std::string& name, bool withBushes);
    void takeOff();
    void enterRest();
    void enterLand();
    void enterAttack();
    void setPrey(AGameObject* prey);
    void releasePrey();

    // [SECTION] Record

    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // [SECTION] States

    void stateRest(float dt);
    void stateFly(float dt);
    void stateLand(float dt);
    void stateAttack(float dt);
    void stateDead(float /*dt*/) {}

    // One flight step toward m_target; hard steers with the given turn rate.
    void flyStep(float dt, bool hard, float turnRate);
    void animateWings(float dt);
    bool isState(const char* name) const;
    ABirdMode mode() const { return m_mode; }

    // [SECTION] Fields

    ABirdMode m_mode = ABirdMode::kFree;
    glm::vec3 m_spot{0.0f};
    AWorldPathCursor m_pathCursor;
    int32_t m_pathProgress = 0;
    AGameObject* m_homeNode = nullptr;   // not counted
    std::string m_homeNodeName;
    glm::vec3 m_lastPosition{0.0f};
    glm::vec3 m_lastDirection{0.0f};
    ShadowedAnimation m_flapAnimation;
    ShadowedAnimation m_glideAnimation;
    ShadowedAnimation m_takeoffAnimation;
    ShadowedAnimation m_lookLeftAnimation;
    ShadowedAnimation m_lookRightAnimation;
    XKImageAnimation* m_burstEffect = nullptr; // counted reference
    XKImageAnimation* m_puffEffect = nullptr;  // counted reference
    AGameObject* m_prey = nullptr;             // counted reference
    float m_cruiseTimer = 0.0f;
    float m_flightTime = 0.0f;
    float m_scanTimer = 0.0f;
    glm::vec2 m_flightDirection{0.0f};
    float m_glideTime = 0.0f;
    int32_t m_flapCount = 0;
    bool m_flapEdge = false;
    bool m_fastFlap = false;
    uint32_t m_lastTakeoffFrame = 0;
    bool m_lookingBack = false;
    glm::vec3 m_target{0.0f};
    float m_climbSpeed = 0.0f;

    AStateMachine m_states;
    XKAnimationCursor m_cursorStore;

private:
    // Sends the code with the bird as the segment's message sender.
    void sendAsSender(AGameObject* target, int32_t code);
    void reportHome(int32_t code);
    void playBirdSound(const char* name) const;
    void emitScatter(glm::vec2 point, float depth, const XKImageAnimation* effect, Color color, float radius,
        float scale);
    void emitScatterAround(const XKImageAnimation* effect, float radius, float scale);
    void emitPreyMark(float dt);
    void giveUpHunt();
    void turnIntoBlackRabbits();
    void restLook();
    void pathFlight(float dt, bool& done);
    void huntInFlight(float dt, bool& done);
    void startPair(ShadowedAnimation* pair, int32_t frame);
    // The spot's height above the ground, carried over to a new place.
    float spotHeightAt(glm::vec2 point, float oldHeightAboveGround) const;
    glm::vec2 cursorTarget() const;

    std::vector<AGameObject*> m_found; // reused by the looks around
};

// The direction (radians) of a named path: from its first to its last point.
float birdPathDirection(const struct ANamedPath& path);

// ATurtle: the giant turtle. It lumbers through the room on a heavy stepping gait,
// flattening the plants under its shell, and wanders along a named path or back toward
// where it was placed. With the avatar within 4000 it follows it, makes plants spring
// up around it and, within 1500, attacks: it faces the avatar, strikes the ground where
// the avatar stood and opens a death hole there; where the avatar died a cone tree
// grows. Only one turtle in the program attacks at a time. Messages 32 and 33 do not
// harm it. Its shell (ATurtleProxy) is a second, movable body behind it that passes
// every message on to the turtle.
#pragma once

#include "creatures/animal.h"
#include "creatures/animal_record.h"
#include "objects/moving_object.h"
#include "objects/object_classes.h"
#include "objects/object_helpers.h"
#include "objects/shadowed_animation.h"
#include "objects/state_machine.h"
#include "objects/steering.h"
#include "render/animation_cursor.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class ADeathHole;
class ATurtle;
class XKImageAnimation;
class XKKeyValueMap;

// [SECTION] Tunables

constexpr const char* kTurtleWalkGroup = "data/animations/turtle/walk";
constexpr const char* kTurtleBurstEffect = "data/particles/circular/05";

constexpr uint32_t kTurtleRecordSize = 80;      // bytes
constexpr size_t kTurtleRecordPathName = 72;    // u32 string index, "" without a path
constexpr size_t kTurtleRecordPathIndex = 76;   // u16
constexpr size_t kTurtleRecordNodeIndex = 78;   // u16
constexpr APathCursorFields kTurtlePathFields{kTurtleRecordPathName, kTurtleRecordPathIndex, kTurtleRecordNodeIndex};

constexpr float kTurtleFollowDistance = 4000.0f; // the avatar this near is followed
constexpr float kTurtleAttackDistance = 1500.0f; // ... and this near attacked
constexpr float kTurtlePlantDistance = 2500.0f;  // plants grow near an avatar this near
constexpr float kTurtleStrikeTime = 0.25f;       // seconds after facing the prey
constexpr float kTurtleHoleTime = 1.25f;         // ... and the hole opens
constexpr int32_t kTurtleFootfallA = 7;          // walk frames of the footfalls, in turn
constexpr int32_t kTurtleFootfallB = 19;

constexpr int32_t kTurtleProxyClassId = 1301;
constexpr uint16_t kTurtleProxyTypeId = 1300;

// The turtle's states by name.
namespace TurtleState {
constexpr const char* kWalk = "walk";
constexpr const char* kTurn = "turn";
constexpr const char* kAttack = "attack";
} // namespace TurtleState

// Message codes the turtle answers and sends besides the shared ones.
namespace TurtleCode {
constexpr int32_t kFlatten = 1;       // to soft scenery it passes over: fade out and go
constexpr int32_t kCrushed = 2;       // to small soft bodies it touches
constexpr int32_t kAppear = 8;        // to the plants it grows
constexpr int32_t kHoleEnded = 128;   // from its death hole once the ground is back
} // namespace TurtleCode

// The one attack of the program: at most one turtle holds it. Every test and change
// of the flag takes the mutex, so the loader thread (which deletes unloaded rooms and
// their turtles) and the main thread never race on it.
namespace TurtleAttack {
// Sets the flag when it is clear; true when the caller now holds the attack.
bool tryClaim();
// Clears the flag.
void release();
bool isHeld();
} // namespace TurtleAttack

// The shell: a movable body behind the turtle, never saved; whatever it is told it
// passes on to its turtle.
class ATurtleProxy : public AMovingObject {
public:
    static constexpr int32_t kClassId = kTurtleProxyClassId;
    static constexpr uint16_t kTypeId = kTurtleProxyTypeId;

    ATurtleProxy() = default;
    ~ATurtleProxy() override = default;

    // The turtle's onMessage with the same code (the sender stays as the sender set it).
    void onMessage(int32_t code) override;

    ATurtle* m_turtle = nullptr; // null once the turtle is gone
};

class ATurtle : public AAnimal {
public:
    static constexpr int32_t kClassId = kClassIdATurtle;
    static constexpr uint16_t kTypeId = objectClassTypeId(kClassId);

    ATurtle();
    // Frees the attack when it holds one, gives back its looks and takes the shell
    // out of the room.
    ~ATurtle() override;

    // [SECTION] Root operations

    // 32 and 33 ignored; the rest the animal's, then 128: the hole has ended.
    void onMessage(int32_t code) override;
    // The animal set-up, type, palette, a scale in [0.95, 1.25), a heading, then init.
    void setup(const AGameObjectDesc& desc, glm::vec2 position, AWorldSegment* segment) override;
    // "cv_path": follow that path.
    void parseExtraArg(const XKKeyValueMap& args) override;
    // 32 a large burst, 34 and 35 as every animal.
    void spawnEffect(int32_t code) override;
    // Soft scenery it walks into fades (message 1); the collision still applies.
    bool canPassSoft(AGameObject* other, float dt) override;
    // Small soft bodies it touches get message 2.
    void onTouchSmallSoft(AGameObject* other, float dt) override;

    // [SECTION] Record

    bool serialize(std::span<uint8_t> record, ASceneStringTable& strings) const;
    bool deserialize(std::span<const uint8_t> record, const ASceneStringTable& strings);

    // [SECTION] Operations

    // Looks, tuning, shell and states; walking.
    void init();
    void enterWalk();
    void setPath(const std::string& groupName);
    void chooseWanderTarget();
    // Places the shell behind the turtle and flattens what lies under it.
    void updateShell();
    // One step of turning toward m_targetHeading; true when facing it.
    bool turnStep(float dt);
    void turnTo(float heading);
    void moveWithGait(float dt);
    void updateDepthTarget(float dt);
    void growPlants(float dt);
    // Under the claimed attack: aims at the prey and makes the hole.
    void startAttack();
    void checkKill();
    // Whether this turtle holds the program's attack (it has a hole of its own).
    bool holdsAttack() const { return m_deathHole != nullptr; }

    // [SECTION] States

    void stateWalk(float dt);
    void stateTurn(float dt);
    void stateAttack(float dt);

    // [SECTION] Fields

    ATurtleProxy* m_shell = nullptr;        // owned (retained), in the room's static list
    ShadowedAnimation m_walkAnimation;
    ASteeringSeek m_seek;
    XKImageAnimation* m_burstEffect = nullptr; // counted reference
    AGameObject* m_prey = nullptr;          // the room's avatar, refreshed every walk frame
    AWorldPathCursor m_pathCursor;
    float m_targetHeading = 0.0f;
    float m_turnSpeed = 0.0f;               // radians per second
    float m_depthTarget = 0.0f;
    int32_t m_footfallFrame = kTurtleFootfallA;
    float m_plantTime = 0.0f;
    uint32_t m_aimed = 0;
    float m_attackCooldown = 0.0f;
    glm::vec3 m_attackPoint{0.0f};
    bool m_struck = false;
    ADeathHole* m_deathHole = nullptr;      // the hole of this turtle's attack; not owned
    glm::vec2 m_killPoint{0.0f};
    bool m_killed = false;

    AStateMachine m_states;
    XKAnimationCursor m_cursorStore;

private:
    void releaseLooks();
    void removeShell();
    const AVoronoiCell* cursorCell() const;
    const std::string& pathName() const;

    std::vector<AGameObject*> m_found;              // reused by the searches
    std::vector<AVoronoiCell*> m_wanderPath;        // reused by the wander walk
};
